// The transforms page, the glossary section (own terms, learnt words, team
// terms) and the team snippets on the harness's desktop, over real files, a real
// trash and a recording account server.
#include <QUrl>

#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/VistaGlossarioHub.hpp"
#include "Velanto/Hub/VistaTrasformazioni.hpp"
#include "tests/Velanto/HubDesktop/PaginaProva.hpp"

using namespace std::chrono;
namespace fs = std::filesystem;
using cervello::ElementoCestino;
using Tipo = ElementoCestino::Tipo;

namespace {

// Holds what the models' callbacks read and write. The lambdas from team() capture this fixture,
// so a test changes the sign-in state, the rights or the server's answer by setting a field, even
// after the page is open.
struct PagineGlossario : prova_hub::PaginaProva {
  std::shared_ptr<velanto::CestinoApp> cestino;
  // Raised by two sources, the personal glossary's own callback and the team's dopoIlCambio, so an
  // exact count only means something before the team section is used.
  int glossarioRicaricato = 0;
  // One entry per request in order, as method, path and, when there is one, the JSON body,
  // separated by single spaces.
  std::vector<std::string> chiamate;
  bool collegato = true, admin = false;
  // While set, each request fails with this text; it stays in force until the test resets it.
  std::optional<std::string> rifiuto;

  void SetUp() override {
    PaginaProva::SetUp();
    // A skip raised in the base SetUp only leaves that function, so without this check the trash
    // would still be built for a skipped test.
    if (IsSkipped()) return;
    velanto::CestinoApp::Collaboratori c;
    c.dati = dati;
    cestino = velanto::CestinoApp::crea(dati / "cestino", c);
  }
  velanto::VistaCondivisi::Collaboratori team() {
    velanto::VistaCondivisi::Collaboratori t;
    t.dati = dati;
    t.cestino = cestino;
    t.collegato = [this] { return collegato; };
    t.admin = [this] { return admin; };
    // The arguments are taken by value because this is a coroutine: its frame keeps its own
    // copies, while references could dangle after a suspension.
    t.chiamata = [this](std::string metodo, std::string percorso,
                        std::optional<nlohmann::json> corpo) -> fondamenta::Compito<nlohmann::json> {
      // Recorded before the refusal below, so a refused request counts in chiamate too.
      chiamate.push_back(metodo + " " + percorso + (corpo ? " " + corpo->dump() : ""));
      if (rifiuto) throw fondamenta::Errore(*rifiuto);
      co_return metodo == "POST" ? nlohmann::json{{"id", "nuovo"}} : nlohmann::json{{"ok", true}};
    };
    // Completes at once and fetches nothing, so the team files hold what the test wrote into them.
    t.scaricaCondivisi = []() -> fondamenta::Compito<bool> { co_return false; };
    t.dopoIlCambio = [this] { ++glossarioRicaricato; };
    return t;
  }
};

}  // namespace

TEST_F(PagineGlossario, TransformsCreaModificaTogliERipristina) {
  const auto file = dati / "trasformazioni.json";
  velanto::VistaTrasformazioni vista({file, cestino, nullptr});
  apri("Hub/TransformsVista.qml", &vista, {820, 900});
  EXPECT_TRUE(mostrato("transforms.senzaAI"));
  ASSERT_TRUE(mostrato("transforms.tasto.polish"));
  EXPECT_EQ(trova("transforms.tasto.polish")->property("testo").toString(), "Ctrl+Alt+1");
  // No file was written, so the list starts with the built-in transforms, which hold digits 1 and
  // 2.
  EXPECT_EQ(vista.primaCifraLibera(), 3);
  foto("transforms");
  allaMisuraDelHub("sezione-transforms");

  // "Crea la tua" proposes the first free digit; "Salva" waits for a name and instructions.
  clic("transforms.crea");
  ASSERT_TRUE(aspetta([&] { return mostrato("transforms.editor.salva"); }));
  EXPECT_FALSE(mostrato("transforms.editor.togli"));
  EXPECT_FALSE(abilitato("transforms.editor.salva"));
  // Entry 0 of the digit list means no digit, so the index equals the digit: 3 here is Ctrl+Alt+3,
  // the free one found above.
  EXPECT_EQ(trova("transforms.editor.cifra")->property("currentIndex").toInt(), 3);
  EXPECT_EQ(vista.cifre("nuova").at(1), "Ctrl+Alt+1 (occupata)");
  trova("transforms.editor.nome")->setProperty("text", "Formale");
  trova("transforms.editor.istruzioni")->setProperty("text", "Rendi il testo formale.");
  ASSERT_TRUE(aspetta([&] { return abilitato("transforms.editor.salva"); }));
  trova("transforms.editor.cifra")->setProperty("currentIndex", 1);  // held by Polish
  ASSERT_TRUE(aspetta([&] { return !abilitato("transforms.editor.salva"); }));
  trova("transforms.editor.cifra")->setProperty("currentIndex", 0);
  ASSERT_TRUE(aspetta([&] { return abilitato("transforms.editor.salva"); }));
  foto("transforms-editor");
  clic("transforms.editor.salva");
  ASSERT_TRUE(aspetta([&] { return vista.elenco().size() == 3; }));
  EXPECT_EQ(vista.elenco().back().nome, "Formale");  // without a digit: last
  // Read back from disk, so the new transform is proved stored and not just listed by the model.
  EXPECT_EQ(nucleo::Trasformazioni::carica(file).size(), 3u);

  // "Togli" in the editor puts the stored transform into the trash first.
  const auto id = QString::fromStdString(vista.elenco().back().id);
  // The card's name is built from the transform's id, and the page may create the card a little
  // after the model's list changes.
  ASSERT_TRUE(aspetta([&] { return trova("transforms.scheda." + id) != nullptr; }));
  clic("transforms.scheda." + id);
  ASSERT_TRUE(aspetta([&] { return mostrato("transforms.editor.togli"); }));
  // Left unsaved on purpose: the title found in the trash below is still "Formale", so the stored
  // record went there and not the editor's fields.
  trova("transforms.editor.nome")->setProperty("text", "Cambiata ma non salvata");
  clic("transforms.editor.togli");
  ASSERT_TRUE(aspetta([&] { return vista.elenco().size() == 2; }));
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(cestino->elenco()[0].tipo, Tipo::trasformazione);
  EXPECT_EQ(cestino->elenco()[0].titolo, "Formale");

  // The built-in set again, at once; nothing of the dropped goes to the trash.
  vista.salva("x", "Mia", "", "fai", 5);
  clic("transforms.ripristina");
  ASSERT_TRUE(aspetta([&] { return vista.elenco() == nucleo::Trasformazioni::predefinite(); }));
  // The one element is still "Formale" from the step before.
  EXPECT_EQ(cestino->elenco().size(), 1u);
  // The model is a local and dies when the test body ends, before TearDown would close the page;
  // the QML would then be bound to a destroyed object.
  pagina.reset();  // the window goes before its model
}

TEST_F(PagineGlossario, GlossarioTuoiImparateEDelTeam) {
  const auto filePersonale = nucleo::GlossarioPersonale::file(dati);
  const auto fileAppreso = nucleo::GlossarioAppreso::file(dati);
  cervello::GlossarioAppreso appreso;
  const auto quando = sys_days{year{2026} / 2 / 3} + 10h;
  // Seen once, so its detail line carries no count, unlike the next entry's "vista 3 volte".
  appreso.voci.push_back({"Qlify", "Coolify", std::nullopt, 1, quando, quando, quando, std::nullopt});
  // The optional third value wins over the second in the title, giving "jon → Johnny". This entry
  // has the higher count and the later time, and is listed at 0 although added second; "Qlify" is
  // therefore row 1.
  appreso.voci.push_back({"jon", "John", std::string("Johnny"), 3, quando, quando, quando + 1h, std::nullopt});
  nucleo::GlossarioAppreso::salva(appreso, fileAppreso);
  fs::create_directories(nucleo::InvioStatistiche::fileGlossarioTeam(dati).parent_path());
  // The two terms differ in "mio": t1 at row 0 belongs to someone else and t2 at row 1 to the
  // user, which decides the remove buttons checked later.
  fondamenta::FileAtomico::scrivi(nucleo::InvioStatistiche::fileGlossarioTeam(dati),
                                  R"([{"id":"t1","termine":"Velanto","varianti":["vela nto"],"nelPrompt":true,"mio":false},
                                      {"id":"t2","termine":"Morvale","varianti":[],"nelPrompt":true,"mio":true}])");
  // The fixed 42 is the number the introduction shows; it is not worked out from the files written
  // here.
  velanto::VistaGlossarioHub vista(
      {filePersonale, cestino, nullptr, [this] { ++glossarioRicaricato; }, [] { return 42; },
       [](const std::string&, std::function<void(int)>) { return true; }, fileAppreso},
      team());
  // Tall because clicks go to scene coordinates and mostrato() wants the item to meet the window:
  // a row below the edge would be missed.
  apri("Hub/GlossarioHubVista.qml", &vista, {760, 1100});
  EXPECT_TRUE(testo("glossario.introduzione").endsWith("Ne conosce 42, compresi i tuoi."));
  EXPECT_EQ(testo("glossario.vuoto"), "Ancora nessuno");
  EXPECT_EQ(testo("imparate.titolo.0"), "jon → Johnny");
  EXPECT_TRUE(testo("imparate.dettaglio.0").startsWith("vista 3 volte, imparata il "));
  EXPECT_TRUE(testo("imparate.dettaglio.1").startsWith("imparata il "));

  // Adding the placeholders' own example keeps only the variant that differs.
  trova("glossario.termine")->setProperty("text", "Fattoria Sole");
  // "fattoria sole" equals the term except for capitals and is dropped; "fatoria sole" lacks a
  // letter and stays.
  trova("glossario.varianti")->setProperty("text", "fattoria sole, fatoria sole");
  clic("glossario.aggiungi");
  ASSERT_TRUE(aspetta([&] { return vista.vistaPersonale().personali().size() == 1; }));
  EXPECT_EQ(vista.vistaPersonale().personali()[0].varianti, std::vector<std::string>{"fatoria sole"});
  EXPECT_EQ(trova("glossario.termine")->property("text").toString(), "");
  EXPECT_EQ(glossarioRicaricato, 1);
  foto("glossario-tuoi");
  allaMisuraDelHub("sezione-glossario");

  // Removing goes through the trash.
  clic("glossario.togli.0");
  ASSERT_TRUE(aspetta([&] { return vista.vistaPersonale().personali().empty(); }));
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(cestino->elenco()[0].titolo, "Fattoria Sole");
  clic("imparate.togli.1");
  ASSERT_TRUE(aspetta([&] { return cestino->elenco().size() == 2; }));
  // The trash lists the newest element first, so index 0 is the word just removed and the term
  // removed earlier moves to 1.
  EXPECT_EQ(cestino->elenco()[0].titolo, "Qlify → Coolify");
  // The removal is also written to the learnt words' file, under tolte.
  EXPECT_EQ(nucleo::GlossarioAppreso::carica(fileAppreso).tolte.size(), 1u);

  // A file without usable terms, and one with some.
  fondamenta::FileAtomico::scrivi(dati / "vuoto.txt", "\n\n");
  vista.vistaPersonale().importa(QString::fromStdString((dati / "vuoto.txt").string()));
  EXPECT_EQ(testo("glossario.importati"), "Nel file non ho trovato termini da importare.");
  fondamenta::FileAtomico::scrivi(dati / "termini.csv", "Kubernetes,cuba netis\nCoolify\n");
  // Passed as a file URL, where the import above got a plain path: both forms are accepted. Two
  // lines make two terms, since "cuba netis" after the comma is not counted as a term.
  vista.vistaPersonale().importa(QUrl::fromLocalFile(QString::fromStdString((dati / "termini.csv").string())).toString());
  ASSERT_TRUE(aspetta([&] { return testo("glossario.importati") == "Importati 2 termini."; }));

  // The team's terms: only the user's own can be removed unless an admin.
  clic("glossarioHub.team");
  ASSERT_TRUE(aspetta([&] { return mostrato("condivisi.titolo.1"); }));
  EXPECT_EQ(testo("condivisi.introduzione").contains("tutti i computer del team"), true);
  EXPECT_FALSE(mostrato("condivisi.togli.0"));
  EXPECT_TRUE(mostrato("condivisi.togli.1"));
  foto("glossario-team");
  trova("condivisi.primo")->setProperty("text", " Ponte ");
  // Variants are split at commas, trimmed and rid of empty pieces, leaving "ponte" and "ponti",
  // whereas the term is sent with its blanks as typed.
  trova("condivisi.varianti")->setProperty("text", "ponte , , ponti,");
  clic("condivisi.aggiungi");
  ASSERT_TRUE(aspetta([&] { return !chiamate.empty(); }));
  // Comparing text is stable because nlohmann::json keeps object keys in alphabetical order,
  // whatever order they were set in.
  EXPECT_EQ(chiamate[0],
            R"(POST /v1/condivisi/glossario {"nelPrompt":true,"termine":" Ponte ","varianti":["ponte","ponti"]})");
  rifiuto = "Non sei collegato.";
  trova("condivisi.primo")->setProperty("text", "Altro");
  clic("condivisi.aggiungi");
  ASSERT_TRUE(aspetta([&] { return mostrato("condivisi.errore"); }));
  EXPECT_EQ(testo("condivisi.errore"), "Non aggiunto: Non sei collegato.");
  // Cleared before the removal, whose DELETE would otherwise be refused as well.
  rifiuto.reset();
  clic("condivisi.togli.1");
  // Three requests: the accepted POST, the refused one and this DELETE. Row 1 is still t2, as the
  // additions did not change the rows.
  ASSERT_TRUE(aspetta([&] { return chiamate.size() == 3; }));
  EXPECT_EQ(chiamate[2], "DELETE /v1/condivisi/glossario/t2");
  EXPECT_EQ(cestino->elenco()[0].tipo, Tipo::glossarioTeam);
  pagina.reset();  // the window goes before its model
}

TEST_F(PagineGlossario, SnippetDelTeamSenzaAccessoEConTrashCheRifiuta) {
  // Set before the model is built, so the page opens in its signed-out form with the invitation to
  // sign in.
  collegato = false;
  velanto::VistaCondivisi vista(velanto::VistaCondivisi::Tipo::snippet, team());
  apri("Hub/CondivisiVista.qml", &vista);
  EXPECT_EQ(testo("condivisi.accedi"), "Accedi (Impostazioni › Account) per condividere snippet con il tuo team.");
  EXPECT_FALSE(mostrato("condivisi.aggiungi"));
  collegato = true;
  fs::create_directories(nucleo::InvioStatistiche::fileSnippetTeam(dati).parent_path());
  fondamenta::FileAtomico::scrivi(nucleo::InvioStatistiche::fileSnippetTeam(dati),
                                  R"([{"id":"s1","innesco":"firma","testo":"Saluti","mio":true}])");
  // The sign-in flag and the team file both changed behind the open page, so the model is told to
  // load again.
  vista.carica();
  ASSERT_TRUE(aspetta([&] { return mostrato("condivisi.togli.0"); }));
  EXPECT_EQ(testo("condivisi.titolo.0"), "«firma»");
  // A trigger needs at least two characters and the text must not be empty; a single blank is
  // enough as text, so it is not trimmed first.
  EXPECT_FALSE(vista.puoAggiungere("a", "testo"));
  EXPECT_FALSE(vista.puoAggiungere("ab", ""));
  EXPECT_TRUE(vista.puoAggiungere("ab", " "));
  // A trash that cannot be written: nothing reaches the server.
  fs::remove_all(dati / "cestino");
  // A plain file now stands where the trash had its folder, so nothing can be created under that
  // path. The removal must stop there, because the copy in the trash comes before the DELETE.
  fondamenta::FileAtomico::scrivi(dati / "cestino", "un file");
  clic("condivisi.togli.0");
  // Nothing is expected to change, so there is no condition to wait for; the window is left to
  // settle before the checks.
  ASSERT_TRUE(prova_qt::assesta(w));
  EXPECT_TRUE(chiamate.empty());
  EXPECT_TRUE(mostrato("condivisi.togli.0"));  // still listed
  pagina.reset();  // the window goes before its model
}
