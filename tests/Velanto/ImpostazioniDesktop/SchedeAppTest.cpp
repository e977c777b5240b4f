// The settings window's glossary and snippets tabs in the application's own
// composition, on a real X server: the app state over its tests' substitutes
// (virtual clock, scripted recorder and speech engine, the real paste machinery
// over a clipboard in memory, the real trash), the hub built over it and the
// settings window given what the application gives it. What is done in the tabs
// reaches the hub's pages, which are other instances of the same pages, and the
// next dictation; a snippet removed there is in the trash. With both pages open
// over one file, each change is made to what the file holds, the other page
// shows it at once, and a removal trashes the entry as the file holds it.
#include "tests/Velanto/ImpostazioniDesktop/SchedeApp.hpp"

namespace {

using namespace std::chrono_literals;
using prova_impostazioni::FinestraProva;
using cervello::ElementoCestino;

using prova_schede::SchedeApp;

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

// The glossary tab and the hub's glossary section open together over one file.
// Each case is one change in one window; after it the file and both pages hold
// the same terms, and the trash the terms removed.
TEST_F(SchedeApp, TwoGlossaryPagesOverOneFileLoseNoTermAndShowWhatTheFileHolds) {
  const auto file = stato->fileGlossarioPersonale();
  auto termini = [](const std::vector<cervello::VoceGlossario>& voci) {
    std::vector<std::string> r;
    for (const auto& v : voci) r.push_back(v.termine);
    return r;
  };
  nucleo::GlossarioPersonale::salva({{"Alfa", {}}, {"Beta", {}}, {"Gamma", {}}}, file);
  const auto elenco = *cartella / "termini.txt";
  fondamenta::FileAtomico::scrivi(elenco, "Kappa\nLambda\nMu\n");
  scheda("glossario");
  QQuickWindow* h = nullptr;
  auto aggiungi = [&](QQuickWindow* f, const char* termine) {
    trova(f, "glossario.termine")->setProperty("text", termine);
    clic(f, "glossario.aggiungi");
  };
  auto importa = [&] {
    auto* dialogo = h->findChild<QObject*>("glossario.dialogo");
    ASSERT_NE(dialogo, nullptr);
    dialogo->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(elenco.string())));
    QMetaObject::invokeMethod(dialogo, "accepted");
    assesta(h);
    EXPECT_EQ(trova(h, "glossario.importati")->property("text").toString().toStdString(), "Importati 3 termini.");
  };
  using V = std::vector<std::string>;
  const struct {
    const char* caso;
    std::function<void()> fai;
    V file, cestino;
  } casi[] = {
      {"the hub adds Xenon", [&] { aggiungi(h, "Xenon"); }, {"Alfa", "Beta", "Gamma", "Xenon"}, {}},
      {"the settings add Yttrio", [&] { aggiungi(w, "Yttrio"); }, {"Alfa", "Beta", "Gamma", "Xenon", "Yttrio"}, {}},
      {"the hub removes Beta", [&] { togli(h, "glossario", "Beta"); }, {"Alfa", "Gamma", "Xenon", "Yttrio"}, {"Beta"}},
      {"the settings remove Gamma",
       [&] { togli(w, "glossario", "Gamma"); },
       {"Alfa", "Xenon", "Yttrio"},
       {"Beta", "Gamma"}},
      {"the hub imports three", importa, {"Alfa", "Xenon", "Yttrio", "Kappa", "Lambda", "Mu"}, {"Beta", "Gamma"}},
      {"the settings add Omega",
       [&] { aggiungi(w, "Omega"); },
       {"Alfa", "Xenon", "Yttrio", "Kappa", "Lambda", "Mu", "Omega"},
       {"Beta", "Gamma"}},
      {"the hub's trash restores Gamma",
       [&] { ripristina("Gamma"); },
       {"Alfa", "Xenon", "Yttrio", "Kappa", "Lambda", "Mu", "Omega", "Gamma"},
       {"Beta"}},
      {"the settings add Zeta",
       [&] { aggiungi(w, "Zeta"); },
       {"Alfa", "Xenon", "Yttrio", "Kappa", "Lambda", "Mu", "Omega", "Gamma", "Zeta"},
       {"Beta"}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    h = hub("glossario");
    c.fai();
    h = hub("glossario");
    assestaEntrambe(h);
    EXPECT_EQ(termini(nucleo::GlossarioPersonale::carica(file)), c.file);
    EXPECT_EQ(righe(w, "glossario.termine."), c.file) << "the settings' tab";
    EXPECT_EQ(righe(h, "glossario.termine."), c.file) << "the hub's section";
    EXPECT_EQ(nelCestino(ElementoCestino::Tipo::voceGlossario), c.cestino);
    EXPECT_EQ(trova(w, "glossario.introduzione")->property("text"),
              trova(h, "glossario.introduzione")->property("text"));
  }

  // Changed behind both pages' backs, as another program may: an add keeps what
  // the file holds, and a row whose term the file no longer has puts nothing away.
  nucleo::GlossarioPersonale::salva({{"Sigma", {}}, {"Xenon", {}}}, file);
  aggiungi(w, "Tau");
  EXPECT_EQ(termini(nucleo::GlossarioPersonale::carica(file)), (V{"Sigma", "Xenon", "Tau"}));
  nucleo::GlossarioPersonale::salva({{"Sigma", {}}}, file);
  togli(h, "glossario", "Tau");
  assestaEntrambe(h);
  EXPECT_EQ(termini(nucleo::GlossarioPersonale::carica(file)), V{"Sigma"});
  EXPECT_EQ(righe(h, "glossario.termine."), V{"Sigma"});
  EXPECT_EQ(nelCestino(ElementoCestino::Tipo::voceGlossario), V{"Beta"});
}

// The snippets tab and the hub's snippets section open together over one file.
TEST_F(SchedeApp, TwoSnippetsPagesOverOneFileRemoveWhatTheFileHoldsAndSayWhatWouldBeReplaced) {
  const auto file = stato->fileSnippet();
  nucleo::Snippet::salva({{"firma", "Mario Rossi"}}, file);
  scheda("snippet");
  auto* h = hub("snippet");
  auto* nelHub = vista<velanto::VistaSnippetHub>(h, "snippet");
  auto* nelleImpostazioni = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_TRUE(nelHub && nelleImpostazioni);
  auto testi = [](const std::vector<cervello::VoceSnippet>& voci) {
    std::vector<std::string> r;
    for (const auto& v : voci) r.push_back(v.frase + "=" + v.testo);
    return r;
  };
  auto cestinati = [&] {
    std::vector<std::string> r;
    for (const auto& e : stato->cestino()->elenco())
      if (auto v = e.valore<cervello::VoceSnippet>(); v && e.tipo == ElementoCestino::Tipo::snippet)
        r.push_back(v->frase + "=" + v->testo);
    return r;
  };
  using V = std::vector<std::string>;

  // The hub edits the text; the tab shows it, and removes it as edited.
  clic(h, "snippet.modifica.0");
  nelHub->impostaTesto("Mario Rossi, PhD");
  assesta(h);
  EXPECT_EQ(trova(h, "snippet.salva")->property("text").toString().toStdString(), "Sostituisci");
  clic(h, "snippet.salva");
  assestaEntrambe(h);
  EXPECT_EQ(testi(nelleImpostazioni->elenco()), V{"firma=Mario Rossi, PhD"});
  clic(w, "snippet.togli.0");
  assestaEntrambe(h);
  EXPECT_EQ(cestinati(), V{"firma=Mario Rossi, PhD"});
  EXPECT_TRUE(nucleo::Snippet::carica(file).empty());
  EXPECT_TRUE(trova(h, "snippet.nessuno")->isVisible());

  // A phrase just added in the hub is one the tab would replace, and says so.
  nelHub->impostaFrase("saluti");
  nelHub->impostaTesto("Ciao a tutti");
  assesta(h);
  clic(h, "snippet.salva");
  nelleImpostazioni->impostaFrase("Saluti");
  assesta(w);
  EXPECT_EQ(trova(w, "snippet.salva")->property("text").toString().toStdString(), "Sostituisci");
  EXPECT_EQ(righe(w, "snippet.frase."), V{"«saluti»"});

  // Restored from the hub's trash: the tab lists it.
  ripristina("firma");
  assesta(w);
  EXPECT_EQ(righe(w, "snippet.frase."), (V{"«saluti»", "«firma»"}));
  EXPECT_TRUE(cestinati().empty());

  // Changed behind both pages' backs: the removal trashes the file's text, and
  // a snippet the file no longer holds puts nothing away.
  nucleo::Snippet::salva({{"saluti", "Ciao a tutti"}, {"firma", "Mario Rossi, Milano"}}, file);
  clic(w, "snippet.togli.1");
  EXPECT_EQ(cestinati(), V{"firma=Mario Rossi, Milano"});
  nucleo::Snippet::salva({}, file);
  clic(w, "snippet.togli.0");
  EXPECT_EQ(cestinati(), V{"firma=Mario Rossi, Milano"});
  EXPECT_TRUE(trova(w, "snippet.nessuno")->isVisible());
}

// The learnt words, shown in both glossary pages at once.
TEST_F(SchedeApp, TwoPagesOfLearntWordsRemoveThePairAsTheFileHoldsIt) {
  const auto file = stato->fileAppreso();
  dueImparate();
  scheda("glossario");
  auto* h = hub("glossario");
  using V = std::vector<std::string>;
  auto correzioni = [&] { return nelCestino(ElementoCestino::Tipo::correzione); };
  ASSERT_EQ(righe(w, "imparate.titolo."), (V{"jon → Johnny", "Qlify → Coolify"}));

  // The hub writes "John" for "jon" (the pair keeps its id); the tab shows it,
  // and removes it as edited.
  clic(h, "imparate.modifica.0");
  trova(h, "imparate.editor.a")->setProperty("text", "John");
  assesta(h);
  clic(h, "imparate.editor.salva");
  assestaEntrambe(h);
  EXPECT_EQ(righe(w, "imparate.titolo."), (V{"jon → John", "Qlify → Coolify"}));
  clic(w, "imparate.togli.0");
  assestaEntrambe(h);
  EXPECT_EQ(correzioni(), V{"jon → John"});
  EXPECT_EQ(righe(h, "imparate.titolo."), V{"Qlify → Coolify"});

  // Restored from the hub's trash: the tab lists it again.
  ripristina("jon → John");
  assesta(w);
  EXPECT_EQ(righe(w, "imparate.titolo."), (V{"jon → John", "Qlify → Coolify"}));

  // Gone from the file behind both pages' backs: nothing goes to the trash.
  auto senza = nucleo::GlossarioAppreso::carica(file);
  std::erase_if(senza.voci, [](const auto& v) { return v.da == "Qlify"; });
  nucleo::GlossarioAppreso::salva(senza, file);
  clic(w, "imparate.togli.1");
  EXPECT_TRUE(correzioni().empty());
  EXPECT_EQ(righe(w, "imparate.titolo."), V{"jon → John"});
}

}  // namespace
