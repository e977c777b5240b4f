// The settings window offscreen: the tabs build without QML errors, rows show
// and hide with the models, and controls write the settings.
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QQmlEngine>

#include <cstdlib>

#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/ModuloQml.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

VELANTO_SOPPRESSIONI_FONTCONFIG

namespace {

struct Finestra : prova_impostazioni::FinestraProva {
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    FinestraProva::SetUp();
  }
};

// The window is made in the app's one engine; closed by the user it goes, and
// the next opening makes it again.
TEST_F(Finestra, ClosedItIsReleasedAndTheNextOpeningMakesItAgainInTheSharedEngine) {
  EXPECT_EQ(qmlEngine(w->contentItem()), velanto::motoreCondiviso().get());
  QPointer<QQuickWindow> prima = w;
  w->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return prima.isNull(); }, 5000)) << "the closed window was kept";
  EXPECT_EQ(finestra->finestra(), nullptr);
  w = finestra->mostra();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(prova_qt::esposta(w));
  apriScheda("generale");
  EXPECT_NE(trova("generale.silenziaMusica"), nullptr);
}

TEST_F(Finestra, TabsBuildAndControlsWriteTheSettings) {
  apriScheda("generale");
  ASSERT_NE(trova("generale.silenziaMusica"), nullptr);
  EXPECT_EQ(trova("generale.tasto.casella")->property("currentText").toString(), "Ctrl destro da solo");
  EXPECT_EQ(trova("generale.lingua.casella")->property("currentText").toString(), "Italiano");
  EXPECT_EQ(trova("generale.tastoPrompt.combinazione")->property("text").toString(), "Ctrl destro+P");
  EXPECT_EQ(trova("generale.notaComando")->isVisible(), false);
  EXPECT_TRUE(trova("generale.silenziaApp")->isEnabled());
  // The mode-key menu: modifiers, the divider, then letters; the other mode's key is not offered.
  clic(trova("generale.tastoPrompt.menu"));
  auto* ctrl = trova("generale.tastoPrompt.voce.ctrl");
  auto* divisore = trova("generale.tastoPrompt.divisore");
  auto* b = trova("generale.tastoPrompt.voce.B");
  ASSERT_TRUE(ctrl && divisore && b);
  EXPECT_EQ(trova("generale.tastoPrompt.voce.shift"), nullptr);
  EXPECT_LT(ctrl->mapToScene({0, 0}).y(), divisore->mapToScene({0, 0}).y());
  EXPECT_LT(divisore->mapToScene({0, 0}).y(), b->mapToScene({0, 0}).y());
  clic(trova("generale.tastoPrompt.voce.alt"));
  EXPECT_EQ(salvato()["tastoPrompt"], "alt");
  EXPECT_EQ(trova("generale.tastoPrompt.combinazione")->property("text").toString(), "Ctrl destro+Alt");
  // The other mode key's menu, whose choices this one changed: still the
  // modifiers, the divider, then the letters.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !trova("generale.tastoPrompt.divisore"); }, 5000)) << "the menu stays open";
  clic(trova("generale.tastoPunteggiatura.menu"));
  QQuickItem* divisoreAltro = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (divisoreAltro = trova("generale.tastoPunteggiatura.divisore")); }, 5000))
      << "the menu did not open";
  std::vector<QQuickItem*> voci;
  std::function<void(QQuickItem*)> raccogli = [&](QQuickItem* i) {
    if (i->objectName().startsWith("generale.tastoPunteggiatura.voce.") && i->isVisible()) voci.push_back(i);
    for (auto* c : i->childItems()) raccogli(c);
  };
  raccogli(w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem());
  ASSERT_GT(voci.size(), 10u);
  for (auto* v : voci) {
    const auto valore = v->objectName().mid(QString("generale.tastoPunteggiatura.voce.").size());
    const bool modificatore = valore == "ctrl" || valore == "shift" || valore == "alt";
    EXPECT_EQ(v->mapToScene({0, 0}).y() < divisoreAltro->mapToScene({0, 0}).y(), modificatore) << valore.toStdString();
  }
  EXPECT_EQ(trova("generale.tastoPunteggiatura.voce.alt"), nullptr) << "the Prompt's key is offered";
  clic(trova("generale.tastoPunteggiatura.voce.ctrl"));
  EXPECT_EQ(salvato()["tastoPunteggiatura"], "ctrl");

  clic(trova("generale.silenziaMusica"));
  EXPECT_EQ(salvato()["silenziaMusica"], false);
  EXPECT_FALSE(trova("generale.silenziaApp")->isEnabled());
  clic(trova("generale.avvioAllAccesso"));
  EXPECT_TRUE(std::filesystem::exists(dir / "autostart" / "velanto.desktop"));
  auto* aiutoAggiornamenti = trova("generale.aiutoAggiornamenti");
  ASSERT_NE(aiutoAggiornamenti, nullptr);
  EXPECT_EQ(aiutoAggiornamenti->property("text").toString(),
            "Velanto controlla le versioni nuove su GitHub (con gh) e si aggiorna quando non detti da qualche "
            "minuto. Spento, dal menu: «Aggiorna adesso».");

  apriScheda("formattazione");
  EXPECT_TRUE(trova("formattazione.chiFormatta")->isVisible());
  EXPECT_TRUE(trova("formattazione.riserva")->isVisible());
  // The keychain answers from its own queue: the rows show it when it comes.
  const auto presenza = [&](const char* nome) { return trova(nome)->property("text").toString(); };
  const auto mostra = [&](const char* nome, const char* testo) {
    return QTest::qWaitFor([&] { return presenza(nome) == testo; }, 5000);
  };
  EXPECT_TRUE(mostra("chiave.velanto-groq.presenza", "Nel portachiavi del desktop"))
      << presenza("chiave.velanto-groq.presenza").toStdString();
  // Each row asks on its own: "Manca" once the keyring's answer for it is here.
  EXPECT_TRUE(mostra("chiave.velanto-openai.presenza", "Manca"))
      << presenza("chiave.velanto-openai.presenza").toStdString();
  EXPECT_FALSE(trova("chiave.velanto-openai.togli")->isVisible());
  EXPECT_FALSE(trova("chiave.velanto-openai.prova")->isEnabled());
  // A pasted key saved with Return: stored trimmed, never shown, and "Chi formatta" follows.
  clic(trova("chiave.velanto-openai.campo"));
  for (char c : std::string("sk-openai-prova ")) QTest::keyClick(w, c);
  EXPECT_TRUE(trova("chiave.velanto-openai.salva")->isEnabled());
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return memoria->leggi("velanto-openai", "velanto", false) == "sk-openai-prova"; }, 5000));
  ASSERT_TRUE(prova_qt::assesta(w));
  EXPECT_TRUE(mostra("chiave.velanto-openai.presenza", "Nel portachiavi del desktop"))
      << presenza("chiave.velanto-openai.presenza").toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return trova("formattazione.riserva.casella")->property("count").toInt() == 2; }, 5000));
  ASSERT_TRUE(prova_qt::assesta(w));
  EXPECT_EQ(trova("chiave.velanto-openai.campo")->property("text").toString(), "");
  EXPECT_TRUE(trova("chiave.velanto-openai.togli")->isVisible());

  nucleo::VoceStorico voce;
  voce.grezzo = voce.finale = "ciao";
  storico->aggiungiSubito(voce, std::nullopt);
  apriScheda("storico");
  EXPECT_EQ(trova("storico.quante")->property("text").toString(), "1");
  // Cancelling the dialog changes nothing; confirming clears and recounts.
  clic(trova("storico.cancella"));
  auto* messaggio = trova("storico.messaggioConferma");
  ASSERT_NE(messaggio, nullptr);
  ASSERT_TRUE(messaggio->isVisible());
  clic(trova("storico.annulla"));
  EXPECT_EQ(storico->conta(), 1);
  clic(trova("storico.cancella"));
  clic(trova("storico.confermaCancella"));
  EXPECT_EQ(storico->conta(), 0);
  EXPECT_EQ(trova("storico.quante")->property("text").toString(), "0");
  EXPECT_FALSE(trova("storico.giorniAudio")->isEnabled());
  EXPECT_EQ(trova("storico.giorniTesto")->property("text").toString(), "Per 14 giorni");
  clic(trova("storico.teniAudio"));
  EXPECT_EQ(salvato()["teniAudio"], true);
  EXPECT_TRUE(trova("storico.giorniAudio")->isEnabled());
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

// Types into the field after a click on it.
void scrivi(prova_impostazioni::FinestraProva& f, const char* campo, const std::string& testo) {
  f.clic(f.trova(campo));
  for (char c : testo) QTest::keyClick(f.w, c);
}

// The glossary and snippets tabs are the hub's own pages: the glossary's with
// the in-prompt switch, the learning switch, the learnt words and its folder;
// what is typed is stored, listed and removed through the trash; a tab shown
// again starts afresh.
TEST_F(Finestra, TheGlossaryAndSnippetTabsAreThePersonalPagesAndRemoveThroughTheTrash) {
  const auto fileGlossario = dir / "dati" / "glossario" / "glossario-personale.json";
  const auto fileSnippet = dir / "dati" / "snippet.json";
  apriScheda("glossario");
  ASSERT_NE(trova("glossario"), nullptr);
  for (const char* nome : {"glossario.nelPrompt", "glossario.impara", "imparate", "glossario.importa", "glossario.cartella"})
    EXPECT_TRUE(trova(nome) && trova(nome)->isVisible()) << nome;
  EXPECT_EQ(trova("glossario.cartella")->property("text").toString(), "Mostra la cartella del glossario");
  EXPECT_FALSE(trova("glossario.aggiungi")->isEnabled());
  scrivi(*this, "glossario.termine", "Velanto");
  scrivi(*this, "glossario.varianti", "vela nto, vel anto");
  clic(trova("glossario.nelPrompt"));
  clic(trova("glossario.aggiungi"));
  const auto voci = nucleo::GlossarioPersonale::carica(fileGlossario);
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0].varianti, (std::vector<std::string>{"vela nto", "vel anto"}));
  EXPECT_TRUE(voci[0].nelPrompt);
  EXPECT_EQ(glossarioCambiato, 1);
  EXPECT_EQ(trova("glossario.termine")->property("text").toString(), "");
  EXPECT_EQ(trova("glossario.termine.0")->property("text").toString(), "Velanto");
  // The learning switch is the setting's.
  ASSERT_TRUE(trova("glossario.impara")->property("checked").toBool());
  clic(trova("glossario.impara"));
  EXPECT_EQ(salvato()["imparaDalleCorrezioni"], false);
  // Typed and not added: gone once the tab is shown again.
  scrivi(*this, "glossario.termine", "Mezzo");

  apriScheda("snippet");
  ASSERT_NE(trova("snippet"), nullptr);
  EXPECT_TRUE(trova("snippet.mostraFile")->isVisible());
  scrivi(*this, "snippet.frase", "la mia firma");
  EXPECT_FALSE(trova("snippet.salva")->isEnabled());  // no text yet
  scrivi(*this, "snippet.testo", "Anna Rossi");
  clic(trova("snippet.salva"));
  EXPECT_EQ(nucleo::Snippet::carica(fileSnippet), (std::vector<cervello::VoceSnippet>{{"la mia firma", "Anna Rossi"}}));
  EXPECT_EQ(snippetCambiati, 1);
  clic(trova("snippet.togli.0"));
  EXPECT_TRUE(nucleo::Snippet::carica(fileSnippet).empty());
  EXPECT_EQ(trova("snippet.togli.0"), nullptr);
  EXPECT_EQ(snippetCambiati, 2);

  apriScheda("glossario");
  EXPECT_EQ(trova("glossario.termine")->property("text").toString(), "");
  EXPECT_FALSE(trova("glossario.impara")->property("checked").toBool());
  clic(trova("glossario.togli.0"));
  EXPECT_TRUE(nucleo::GlossarioPersonale::carica(fileGlossario).empty());
  EXPECT_EQ(glossarioCambiato, 2);
  // Both went into the trash first.
  ASSERT_EQ(cestino->elenco().size(), 2u);
  EXPECT_EQ(cestino->elenco()[0].titolo, "Velanto");
  EXPECT_EQ(cestino->elenco()[1].titolo, "la mia firma");
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

// The glossary tab's import: the desktop's file dialog with Qt's own title and
// the four kinds of text; cancelled it changes nothing, a chosen file is imported.
TEST_F(Finestra, AFileChosenInTheChooserIsImportedAndCancellingChangesNothing) {
  const auto csv = dir / "termini.csv";
  fondamenta::FileAtomico::scrivi(csv, "Velanto,vela nto\nKubernetes\n");
  const auto dialogo = [] {
    for (auto* x : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(x); d && d->isVisible()) return d;
    return static_cast<QFileDialog*>(nullptr);
  };
  apriScheda("glossario");
  clic(trova("glossario.importa"));
  ASSERT_NE(dialogo(), nullptr);
  // No title of its own: the one Qt gives a dialog made without one.
  EXPECT_EQ(dialogo()->windowTitle().toStdString(), QFileDialog().windowTitle().toStdString());
  EXPECT_EQ(dialogo()->nameFilters(), QStringList{"Testo, CSV, TSV o JSON (*.txt *.csv *.tsv *.json)"});
  EXPECT_EQ(dialogo()->windowHandle()->transientParent(), w);
  dialogo()->reject();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialogo() == nullptr; }, 5000));
  EXPECT_FALSE(trova("glossario.importati")->isVisible());
  EXPECT_EQ(glossarioCambiato, 0);
  clic(trova("glossario.importa"));
  ASSERT_NE(dialogo(), nullptr);
  // The user types the file's path in the chooser and presses Return.
  auto* nome = dialogo()->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(nome, nullptr);
  nome->setText(QString::fromStdString(csv.string()));
  QTest::keyClick(nome, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return trova("glossario.importati")->property("text").toString() == "Importati 2 termini."; }, 5000))
      << trova("glossario.importati")->property("text").toString().toStdString();
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(dir / "dati" / "glossario" / "glossario-personale.json").size(), 2u);
  EXPECT_EQ(glossarioCambiato, 1);
}

}  // namespace

// Where the desktop has no tray area and Velanto's window was closed, a second
// launch and the settings are what is left: the settings can quit.
TEST_F(Finestra, TheSettingsCanQuitVelanto) {
  int uscite = 0;
  finestra.reset();
  finestra = std::make_unique<velanto::FinestraImpostazioni>(velanto::FinestraImpostazioni::Dipendenze{
      .impostazioni = *impostazioni,
      .avvio = *avvio,
      .storico = [this] { return storico.get(); },
      .collegato = [] { return false; },
      .esci = [&uscite] { ++uscite; }});
  w = finestra->mostra();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(prova_qt::esposta(w));
  for (const char* scheda : {"generale", "account", "privacy"}) {
    apriScheda(scheda);
    auto* esci = trova("impostazioni.esci");
    ASSERT_NE(esci, nullptr) << scheda;
    EXPECT_TRUE(esci->isVisible()) << scheda;
    EXPECT_EQ(esci->property("text").toString(), "Esci da Velanto");
  }
  clic(trova("impostazioni.esci"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return uscite == 1; }, 2000));
}
