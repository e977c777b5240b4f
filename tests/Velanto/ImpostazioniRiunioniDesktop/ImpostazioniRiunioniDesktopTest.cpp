// The meetings settings popover of the hub's meetings section on the harness's X
// server: Esc closes it, the scroll bar leaves its paragraphs whole, and a switch
// that cannot be turned here shows what is really so, with the reason beside it.
// The pictures go to "artefatti/impostazioni-riunioni" beside the test programs.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <cmath>
#include <filesystem>
#include <map>

#include "FinestraAssestata.hpp"
#include "Harness.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;
using fondamenta::Compito;

namespace {

// Every item under `i` whose type is (or derives from) `classe`.
void tuttiDi(QQuickItem* i, const char* classe, std::vector<QQuickItem*>& l) {
  if (i->inherits(classe)) l.push_back(i);
  for (auto* c : i->childItems()) tuttiDi(c, classe, l);
}

struct ImpostazioniRiunioniDesktop : ::testing::Test {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    b = std::make_unique<Banco>("xcb");
    archivio = nucleo::ArchivioRiunioni::apri(b->dir / "riunioni");
    nucleo::RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
    riunioni = nucleo::RiunioniApp::crea(std::move(s));
    velanto::RiunioniFinestra::registra(
        *b->contesto, [this] { return riunioni; },
        {.impostazioni = [this]() -> velanto::VistaImpostazioniRiunioni::Collaboratori {
          return {.impostazioni = b->impostazioni.get(),
                  .fileModelliPersonali = b->dir / "modelli.json",
                  .fileModelliTeam = b->dir / "modelli-team.json",
                  .fileImpronta = b->dir / "impronta-voce.json",
                  .collegato = [this] { return collegato; },
                  .vociNonDisponibili = [this] { return senzaVoci; },
                  .chiediCalendario = [this]() -> Compito<bool> { co_return calendarioRisponde; }};
        }});
  }
  void TearDown() override {
    if (!b) return;
    b->finestre->chiudi("hub");
    b->disegna(nullptr);
  }

  // The meetings section with its settings popover open, the keyboard in the window.
  QQuickWindow* apriPopover() {
    riunioni->preparaTrascrittore(nullptr);
    b->hub->impostaSezione(velanto::RiunioniFinestra::kSezione);
    auto* w = b->apri("hub");
    if (!w) return nullptr;
    w->requestActivate();
    EXPECT_TRUE(attendi([&] {
      b->disegna(w);
      return w->isActive();
    }));
    clic(*b, w, "riunioni.impostazioni");
    EXPECT_TRUE(aperto(w));
    return w;
  }
  QObject* popover(QQuickWindow* w) const { return w->findChild<QObject*>("riunioni.popoverImpostazioni"); }
  bool aperto(QQuickWindow* w) const {
    auto* p = popover(w);
    return p && p->property("visible").toBool();
  }
  QQuickItem* modulo(QQuickWindow* w) const {
    auto* p = popover(w);
    return p ? p->property("contentItem").value<QQuickItem*>() : nullptr;
  }
  void foto(QQuickWindow* w, const std::string& nome) {
    b->disegna(w);
    const auto dir =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "artefatti" /
        "impostazioni-riunioni";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(w->grabWindow().save(QString::fromStdString((dir / (nome + ".png")).string()))) << nome;
  }

  std::unique_ptr<Banco> b;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::shared_ptr<nucleo::RiunioniApp> riunioni;
  bool collegato = true;
  bool calendarioRisponde = false;
  std::optional<std::string> senzaVoci;
};

TEST_F(ImpostazioniRiunioniDesktop, EscClosesThePopover) {
  auto* w = apriPopover();
  ASSERT_TRUE(w && aperto(w));
  foto(w, "aperto");
  QTest::keyClick(w, Qt::Key_Escape);
  b->disegna(w);
  EXPECT_FALSE(aperto(w)) << "Esc left the settings open";
  EXPECT_TRUE(w->isVisible()) << "only the popover closes";
}

// The popover is shorter than its form, so its scroll bar shows: every text of
// the form ends before it, at the top of the form and scrolled to its end.
TEST_F(ImpostazioniRiunioniDesktop, TheScrollBarCoversNoText) {
  auto* w = apriPopover();
  ASSERT_TRUE(w && aperto(w));
  auto* radice = modulo(w);
  ASSERT_TRUE(radice);
  std::vector<QQuickItem*> barre, testi, scorrevoli;
  tuttiDi(radice, "QQuickScrollBar", barre);
  tuttiDi(radice, "QQuickText", testi);
  tuttiDi(radice, "QQuickFlickable", scorrevoli);
  QQuickItem* barra = nullptr;
  for (auto* s : barre)
    if (s->isVisible() && s->property("orientation").toInt() == Qt::Vertical) barra = s;
  ASSERT_TRUE(barra) << "the form fits: no scroll bar to test";
  ASSERT_FALSE(scorrevoli.empty());
  ASSERT_GT(testi.size(), 10u);
  for (const char* dove : {"inizio", "fine"}) {
    SCOPED_TRACE(dove);
    if (std::string(dove) == "fine") {
      auto* f = scorrevoli.front();
      f->setProperty("contentY", std::max(0.0, f->property("contentHeight").toDouble() - f->height()));
    }
    b->disegna(w);
    const double bordo = barra->mapToScene(QPointF(0, 0)).x();
    for (auto* t : testi) {
      if (!t->isVisible() || t->property("text").toString().isEmpty()) continue;
      // The glyphs' own extent, not the item's.
      const double fine = t->property("leftPadding").toDouble() + t->property("contentWidth").toDouble();
      const double destra = t->mapToScene(QPointF(std::min(t->width(), fine), 0)).x();
      EXPECT_LE(destra, bordo + 0.5) << t->property("text").toString().left(60).toStdString();
    }
    foto(w, std::string("scorrimento-") + dove);
  }
}

// Each switch of the form that cannot be turned here: signed out, the notes
// switch shows the stored choice, which holds again at the next sign-in; the
// calendar, once it answers, is read and has no permission to take back; without
// the speaker models the voice is not recognised. Each shows that state and says
// why just under it; no disabled switch goes without a reason.
TEST_F(ImpostazioniRiunioniDesktop, ADisabledSwitchShowsWhatIsSoAndSaysWhy) {
  collegato = false;
  calendarioRisponde = true;
  senzaVoci = "I modelli delle voci non sono su questo computer.";
  b->impostazioni->assegna("sincronizzaNote", true);
  b->impostazioni->assegna("riconosciMiaVoce", true);
  auto* w = apriPopover();
  ASSERT_TRUE(w && aperto(w));
  auto* radice = modulo(w);
  ASSERT_TRUE(radice);
  const std::map<QString, std::pair<QString, bool>> attesi{
      {"impostazioniRiunioni.sincronizzaNote", {"impostazioniRiunioni.sincronizzaNote.motivo", true}},
      {"impostazioniRiunioni.calendario", {"impostazioniRiunioni.calendario.motivo", true}},
      {"impostazioniRiunioni.riconosciMiaVoce", {"impostazioniRiunioni.vociNonDisponibili", false}}};
  std::vector<QQuickItem*> levette;
  tuttiDi(radice, "QQuickSwitch", levette);
  ASSERT_GT(levette.size(), 5u);
  std::set<QString> spente;
  for (auto* l : levette) {
    if (l->isEnabled()) continue;
    const auto nome = l->objectName();
    SCOPED_TRACE(nome.toStdString());
    spente.insert(nome);
    const auto a = attesi.find(nome);
    ASSERT_NE(a, attesi.end()) << "a disabled switch nobody explains";
    EXPECT_EQ(l->property("checked").toBool(), a->second.second);
    auto* motivo = trova(w, a->second.first);
    ASSERT_TRUE(motivo && motivo->isVisible()) << "no reason shown";
    EXPECT_FALSE(motivo->property("text").toString().isEmpty());
    scorriFino(*b, l);
    // The picture once the knob has come to rest where the state puts it.
    auto* indicatore = l->property("indicator").value<QQuickItem*>();
    ASSERT_TRUE(indicatore && !indicatore->childItems().isEmpty());
    auto* manopola = indicatore->childItems().front();
    const double riposo = a->second.second ? indicatore->width() - manopola->width() : 0;
    EXPECT_TRUE(attendi([&] {
      b->disegna(w);
      return std::abs(manopola->x() - riposo) < 1;
    })) << "the knob at " << manopola->x() << ", not " << riposo;
    const auto sotto = motivo->mapToScene(QPointF(0, 0)).y() - l->mapToScene(QPointF(0, l->height())).y();
    EXPECT_GE(sotto, -0.5);
    EXPECT_LT(sotto, 24) << "the reason is just under its switch";
    foto(w, "spenta-" + nome.mid(nome.indexOf('.') + 1).toStdString());
  }
  EXPECT_EQ(spente.size(), attesi.size());
  EXPECT_TRUE(b->impostazioni->vero("sincronizzaNote")) << "the stored choice is kept";
  EXPECT_TRUE(b->impostazioni->vero("riconosciMiaVoce"));
}

// The language list opened with a real click lies over the pointer, which rests
// on some other row: Down (or Up) and Return, through the X server, choose the
// row shown below (or above) the chosen one, never the one next to the row under
// a pointer that did not move.
TEST_F(ImpostazioniRiunioniDesktop, TheKeysStepFromTheChosenRowNotFromTheRowUnderAStillPointer) {
  const struct {
    const char* tasto;
    const char* atteso;
  } casi[] = {{"Down", "uk"}, {"Up", "pl"}};  // Rumeno's neighbours as listed: Ucraino below, Polacco above
  for (const auto& c : casi) {
    SCOPED_TRACE(c.tasto);
    b->impostazioni->assegna("linguaMiaRiunioni", "ro");
    auto* w = apriPopover();
    ASSERT_TRUE(w && aperto(w));
    auto* casella = trova(w, "impostazioniRiunioni.linguaMiaRiunioni");
    ASSERT_TRUE(casella);
    scorriFino(*b, casella);
    ASSERT_EQ(casella->property("currentText").toString().toStdString(), "Rumeno");
    auto* lista = casella->property("popup").value<QObject*>();
    ASSERT_TRUE(lista);
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "windowfocus", "--sync", std::to_string(w->winId())}));
    const auto p = casella->mapToScene(QPointF(casella->width() / 2, casella->height() / 2)).toPoint();
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "mousemove", "--window", std::to_string(w->winId()),
                                       std::to_string(p.x()), std::to_string(p.y()), "click", "1"}));
    ASSERT_TRUE(attendi([&] {
      b->disegna(w);
      return lista->property("opened").toBool();
    })) << "the list did not open";
    // The row the pointer rests on, not the chosen one: else the keys' start shows nothing.
    auto* righe = lista->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(righe);
    int sotto = -1;
    QMetaObject::invokeMethod(righe, "indexAt", Q_RETURN_ARG(int, sotto),
                              Q_ARG(qreal, righe->mapFromScene(p).x() + righe->property("contentX").toReal()),
                              Q_ARG(qreal, righe->mapFromScene(p).y() + righe->property("contentY").toReal()));
    ASSERT_GE(sotto, 0) << "the list does not lie under the pointer";
    ASSERT_NE(sotto, casella->property("currentIndex").toInt()) << "the pointer rests on the chosen row";
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "key", c.tasto}));
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "key", "Return"}));
    EXPECT_TRUE(attendi([&] {
      b->disegna(w);
      return !lista->property("visible").toBool();
    }));
    EXPECT_EQ(b->impostazioni->testo("linguaMiaRiunioni").value_or(""), c.atteso)
        << "the pointer rested on row " << sotto;
    QTest::keyClick(w, Qt::Key_Escape);
    b->disegna(w);
  }
}

}  // namespace
