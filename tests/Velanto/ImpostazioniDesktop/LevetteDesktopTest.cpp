// The switches of the General tab that refine another one, on a real X server:
// while what they refine is off they cannot be turned, show off, and a line just
// under them says what turns them on; the stored choice comes back with it.
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "Harness.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

namespace {

struct LevetteGenerali : prova_impostazioni::FinestraProva {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    FinestraProva::SetUp();
  }
  static void levetteSotto(QQuickItem* i, std::vector<QQuickItem*>& l) {
    if (i->inherits("QQuickSwitch")) l.push_back(i);
    for (auto* c : i->childItems()) levetteSotto(c, l);
  }
};

TEST_F(LevetteGenerali, ADisabledSwitchShowsOffAndSaysWhatTurnsItOn) {
  for (const char* k : {"silenziaApp", "pausaAltrove", "tagFile"}) impostazioni->assegna(k, true);
  impostazioni->assegna("silenziaMusica", false);
  impostazioni->assegna("vibeCoding", false);
  apriScheda("generale");
  const std::map<QString, QString> motivi{{"generale.silenziaApp", "generale.silenziaApp.motivo"},
                                          {"generale.pausaAltrove", "generale.silenziaApp.motivo"},
                                          {"generale.tagFile", "generale.tagFile.motivo"}};
  std::vector<QQuickItem*> levette;
  levetteSotto(w->contentItem(), levette);
  ASSERT_GT(levette.size(), 10u);
  std::set<QString> spente;
  for (auto* l : levette) {
    if (!l->isVisible() || l->isEnabled()) continue;
    const auto nome = l->objectName();
    SCOPED_TRACE(nome.toStdString());
    spente.insert(nome);
    const auto m = motivi.find(nome);
    ASSERT_NE(m, motivi.end()) << "a disabled switch nobody explains";
    EXPECT_FALSE(l->property("checked").toBool()) << "drawn on while it cannot act";
    auto* motivo = trova(m->second);
    ASSERT_TRUE(motivo && motivo->isVisible()) << "no reason shown";
    const double sotto = motivo->mapToScene(QPointF(0, 0)).y() - l->mapToScene(QPointF(0, l->height())).y();
    EXPECT_GE(sotto, -0.5);
    EXPECT_LT(sotto, 60) << "the reason is under its switches";
  }
  EXPECT_EQ(spente.size(), motivi.size());
  scorriFino(trova("generale.silenziaApp"));
  const auto cartella = std::filesystem::path(VELANTO_ARTEFATTI);
  std::filesystem::create_directories(cartella);
  EXPECT_TRUE(w->grabWindow().save(QString::fromStdString((cartella / "generale-levette-spente.png").string())));

  // Turned on, what it refines shows the stored choice again and the reason goes.
  clic(trova("generale.silenziaMusica"));
  EXPECT_TRUE(trova("generale.silenziaApp")->isEnabled());
  EXPECT_TRUE(trova("generale.silenziaApp")->property("checked").toBool());
  EXPECT_FALSE(trova("generale.silenziaApp.motivo")->isVisible());
  EXPECT_TRUE(trova("generale.tagFile.motivo")->isVisible());
}

}  // namespace
