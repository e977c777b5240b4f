// The meeting page on the harness's desktop with the speakers the real diarizer
// found: the two-voice recording is imported through the meetings controller as
// the application composes it (its speaker models from the fake hub, the
// diarizer in the speaker helper), and the page's transcript gives each line
// one of two speakers, with no second recognition offered. The page is kept as
// a picture under "artefatti/riunionivoci".
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <set>

#include "Harness.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "tests/Velanto/RiunioniVoci/BancoVoci.hpp"
#include "FinestraAssestata.hpp"

namespace prova_stato {
namespace {

struct RiunioniVociDesktop : RiunioniVoci {
  // Outside the harness there is no display to open: the test skips in SetUp.
  RiunioniVociDesktop() : RiunioniVoci(prova_harness::nelHarness() ? "xcb" : "offscreen") {}
  void SetUp() override { VELANTO_SOLO_NEL_HARNESS(); }
  void TearDown() override {
    finestra.reset();
    velanto::ServiziPaginaRiunione::attuali() = {};
  }
  std::unique_ptr<QQuickWindow> finestra;
};

// The visible items of the drawn tree (a list's rows are no object children of
// the page) whose object name starts with `prefisso` and ends with `suffisso`.
void visibili(QQuickItem* radice, const QString& prefisso, const QString& suffisso, std::vector<QQuickItem*>& r) {
  for (auto* i : radice->childItems()) {
    if (!i->isVisible()) continue;
    if (i->objectName().startsWith(prefisso) && i->objectName().endsWith(suffisso)) r.push_back(i);
    visibili(i, prefisso, suffisso, r);
  }
}

TEST_F(RiunioniVociDesktop, TheMeetingPageNamesTheTwoSpeakersTheRealDiarizerFound) {
  servi(true);
  avviaConVoce();
  ASSERT_TRUE(stato->riunioni());
  const auto r = importa();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->stato, Riunione::Stato::pronta) << r->nota.value_or("") << app().errore().value_or("");
  ASSERT_TRUE(r->voci) << r->nota.value_or("");
  ASSERT_EQ(r->voci->size(), 2u);

  // The page as the meetings window hosts it, on the transcript tab.
  velanto::ServiziPaginaRiunione::attuali() = {.riunioni = stato->riunioni()};
  QQmlComponent componente(motoreQml.get());
  componente.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Velanto\n"
                                "ApplicationWindow { visible: true; color: Marchio.sfondo\n"
                                "  PaginaRiunione { objectName: \"pagina\"; anchors.fill: parent } }"),
                     QUrl::fromLocalFile(QString::fromStdString((*cartella / "finestra.qml").string())));
  finestra.reset(qobject_cast<QQuickWindow*>(componente.create()));
  ASSERT_TRUE(finestra) << componente.errorString().toStdString();
  finestra->resize(900, 720);
  auto* pagina = finestra->findChild<QQuickItem*>("pagina");
  ASSERT_TRUE(pagina);
  pagina->setProperty("idRiunione", QString::fromStdString(r->id.testo()));
  pagina->setProperty("scheda", pagina->property("schedaTrascrizione"));
  ASSERT_TRUE(prova_qt::esposta(finestra.get()));

  // The page reads through the controller on the main executor (the virtual
  // loop) and draws on Qt's: both run until every line shows its speaker.
  std::set<QString> nomi;
  std::size_t righe = 0;
  const bool pronte = QTest::qWaitFor(
      [&] {
        amb.eseguiFinoAQuiete();
        nomi.clear();
        std::vector<QQuickItem*> etichette;
        visibili(finestra->contentItem(), "riga.", ".nome", etichette);
        righe = etichette.size();
        for (auto* e : etichette) nomi.insert(e->property("text").toString());
        return righe == turniPiantati().size() && nomi.size() == 2;
      },
      30000);
  const auto foto = std::filesystem::path(VELANTO_ARTEFATTI);
  std::filesystem::create_directories(foto);
  finestra->grabWindow().save(QString::fromStdString((foto / "pagina-due-voci.png").string()));
  ASSERT_TRUE(pronte) << righe << " righe, " << nomi.size() << " nomi";
  EXPECT_EQ(nomi, (std::set<QString>{"Persona 1", "Persona 2"}));
  EXPECT_EQ(righe, turniPiantati().size()) << "one line per planted turn";
  // The speakers are there already: the page offers no second recognition.
  auto* riconosci = finestra->findChild<QQuickItem*>("pagina.voci");
  ASSERT_TRUE(riconosci);
  EXPECT_FALSE(riconosci->isVisible());
}

}  // namespace
}  // namespace prova_stato
