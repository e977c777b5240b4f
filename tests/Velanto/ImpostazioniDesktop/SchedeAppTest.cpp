// The settings window's glossary and snippets tabs in the application's own
// composition, on a real X server: the app state over its tests' substitutes
// (virtual clock, scripted recorder and speech engine, the real paste machinery
// over a clipboard in memory, the real trash), the hub built over it and the
// settings window given what the application gives it. What is done in the tabs
// reaches the hub's pages, which are other instances of the same pages, and the
// next dictation; a snippet removed there is in the trash.
#include "Harness.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/HubApp.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"
#include "tests/Velanto/StatoApp/BancoStato.hpp"

namespace {

using namespace std::chrono_literals;
using prova_impostazioni::FinestraProva;
using cervello::ElementoCestino;

struct SchedeApp : prova_stato::BancoStato {
  std::shared_ptr<QQmlEngine> qml;  // the app's one engine
  std::unique_ptr<velanto::FinestreApp> finestre;
  std::unique_ptr<velanto::FinestraImpostazioni> impostazioni;
  QQuickWindow* w = nullptr;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    prova_impostazioni::applicazione();
    avvia();
    qml = velanto::motoreCondiviso();
    finestre = std::make_unique<velanto::FinestreApp>(*qml, difetti, stato, [this] { impostazioni->mostra(); });
    impostazioni = std::make_unique<velanto::FinestraImpostazioni>(finestre->dipendenzeImpostazioni([] {}));
    w = impostazioni->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }
  void TearDown() override {
    impostazioni.reset();
    finestre.reset();
    assesta(nullptr);
  }

  // The app state's work on the virtual clock and the windows' on Qt's loop.
  void assesta(QQuickWindow* f) {
    for (int i = 0; i < 3; ++i) {
      amb.eseguiFinoAQuiete();
      prova_qt::svuota();
    }
    if (f) ASSERT_TRUE(prova_qt::assesta(f));
  }
  static QQuickItem* trova(QQuickWindow* f, const char* nome) {
    return FinestraProva::cerca(f->contentItem()->parentItem() ? f->contentItem()->parentItem() : f->contentItem(),
                                nome);
  }
  // A real click at the item's centre, scrolled into view first.
  void clic(QQuickWindow* f, const char* nome) {
    auto* i = trova(f, nome);
    ASSERT_TRUE(i && i->isVisible()) << nome;
    FinestraProva::scorriFino(i);
    QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, i->mapToScene({i->width() / 2, i->height() / 2}).toPoint());
    assesta(f);
  }
  void scrivi(QQuickWindow* f, const char* campo, const std::string& testo) {
    clic(f, campo);
    for (char c : testo) QTest::keyClick(f, c);
    assesta(f);
  }
  void scheda(const char* nome) { clic(w, (std::string("impostazioni.scheda.") + nome).c_str()); }
  QQuickWindow* hub(const char* sezione) {
    auto* h = finestre->registro().apri("hub");
    EXPECT_TRUE(prova_qt::esposta(h));
    finestre->hub().impostaSezione(sezione);
    assesta(h);
    return h;
  }
  // The text the last dictation delivered, as the history keeps it.
  std::string detto(const std::string& sentito) {
    motore->testo = sentito;
    detta();
    return stato->ultime().empty() ? std::string()
                                   : std::string(fondamenta::testo::rifila(stato->ultime().front().finale));
  }
};

TEST_F(SchedeApp, TheGlossaryTabsLearningSwitchAndATermAddedThereReachTheHubsPageAndTheNextDictation) {
  scheda("glossario");
  auto* impara = trova(w, "glossario.impara");
  ASSERT_TRUE(impara);
  EXPECT_TRUE(impara->property("checked").toBool());
  // Learning on: the dictation's field is watched after the paste.
  EXPECT_EQ(detto("Prima prova."), "Prima prova.");
  amb.avanza(1s);
  EXPECT_TRUE(log->contiene("osservazione"));

  clic(w, "glossario.impara");
  EXPECT_FALSE(stato->impostazioni().vero("imparaDalleCorrezioni"));
  EXPECT_FALSE(stato->osservatore()->attiva);
  scrivi(w, "glossario.termine", "Fattoria Sole");
  scrivi(w, "glossario.varianti", "fatoria sole");
  clic(w, "glossario.aggiungi");
  ASSERT_TRUE(std::ranges::any_of(stato->glossario(), [](const auto& v) { return v.termine == "Fattoria Sole"; }));

  // The hub's page, an instance of its own, shows both.
  auto* h = hub("glossario");
  ASSERT_TRUE(trova(h, "glossario"));
  EXPECT_NE(trova(h, "glossario")->property("vista").value<QObject*>(),
            trova(w, "glossario")->property("vista").value<QObject*>());
  EXPECT_FALSE(trova(h, "glossario.impara")->property("checked").toBool());
  ASSERT_TRUE(trova(h, "glossario.termine.0"));
  EXPECT_EQ(trova(h, "glossario.termine.0")->property("text").toString(), "Fattoria Sole");
  // What is typed on one page stays on it.
  scrivi(h, "glossario.termine", "Solo nel hub");
  EXPECT_EQ(trova(w, "glossario.termine")->property("text").toString(), "");

  // The next dictation writes the term, and its field is not watched.
  log->svuota();
  EXPECT_EQ(detto("Ho visto la fatoria sole."), "Ho visto la Fattoria Sole.");
  amb.avanza(1s);
  EXPECT_FALSE(log->contiene("osservazione"));
}

// Both pages open at once, each its own instance: the switch turned in either
// shows on the other, both ways, as the setting has it.
TEST_F(SchedeApp, TheLearningSwitchFollowsTheSettingOnBothPagesOpenTogether) {
  scheda("glossario");
  auto* h = hub("glossario");
  auto acceso = [&](QQuickWindow* f) { return trova(f, "glossario.impara")->property("checked").toBool(); };
  ASSERT_TRUE(trova(h, "glossario.impara") && trova(w, "glossario.impara"));
  EXPECT_TRUE(acceso(h) && acceso(w));

  clic(h, "glossario.impara");
  EXPECT_FALSE(stato->impostazioni().vero("imparaDalleCorrezioni"));
  EXPECT_FALSE(acceso(h));
  EXPECT_FALSE(acceso(w)) << "l'interruttore delle impostazioni non segue quello del hub";

  clic(w, "glossario.impara");
  EXPECT_TRUE(stato->impostazioni().vero("imparaDalleCorrezioni"));
  EXPECT_TRUE(acceso(w));
  EXPECT_TRUE(acceso(h)) << "l'interruttore del hub non segue quello delle impostazioni";
  EXPECT_TRUE(stato->osservatore()->attiva);
}

TEST_F(SchedeApp, ASnippetAddedInTheSnippetsTabIsDictatedAndRemovedThereGoesToTheTrash) {
  scheda("snippet");
  scrivi(w, "snippet.frase", "la mia firma");
  scrivi(w, "snippet.testo", "Anna Rossi");
  clic(w, "snippet.salva");
  EXPECT_EQ(detto("La mia firma."), "Anna Rossi");

  clic(w, "snippet.togli.0");
  ASSERT_EQ(stato->cestino()->elenco().size(), 1u);
  EXPECT_EQ(stato->cestino()->elenco()[0].tipo, ElementoCestino::Tipo::snippet);
  EXPECT_EQ(stato->cestino()->elenco()[0].titolo, "la mia firma");
  EXPECT_EQ(trova(w, "snippet.togli.0"), nullptr);
  EXPECT_NE(detto("La mia firma."), "Anna Rossi");
  // The hub's snippets page reads the file again: nothing left there.
  auto* h = hub("snippet");
  ASSERT_TRUE(trova(h, "snippet.nessuno"));
  EXPECT_TRUE(trova(h, "snippet.nessuno")->isVisible());
}

}  // namespace
