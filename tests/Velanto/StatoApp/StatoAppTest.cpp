// The app state on the virtual clock: its start-up, the history store and the
// resource files that cannot be read, suspension, the combined dictation status,
// the recent dictations, the shortcuts and the shutdown once per process.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "BancoStato.hpp"
#include "Cervello/Cestino/ElementoCestino.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/VistaScratchpad.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "sostituti/Nucleo/RiscrittoreProva.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"

namespace prova_stato {
namespace {

using velanto::StatoApp;
using velanto::StatoDettatura;
using C = StatoDettatura::Caso;
using Fase = nucleo::Orchestratore::Fase;

// Replaces whatever the file held, so the tests also use it to swap a damaged file for a good one.
// The parent folders come first because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the whole text is in the file on return.
void scriviStatoApp(const std::filesystem::path& file, const std::string& testo) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << testo;
}

// Entries stored before the application starts, the newest last.
void giaDettate(const std::filesystem::path& cartella, int quante) {
  // The store lives only inside this function: it is closed on return, before the application
  // opens the same folder.
  nucleo::StoricoSQLite s(cartella);
  const auto inizio = std::chrono::sys_days{std::chrono::year{2026} / 1 / 10};
  for (int i = 0; i < quante; ++i) {
    nucleo::VoceStorico v;
    // One minute apart, so the order by date leaves no ties: entry 0 is at midnight of 10 January
    // and entry 11 at 00:11.
    v.data = inizio + std::chrono::minutes(i);
    v.finale = "dettatura " + std::to_string(i);
    v.motoreTrascrizione = "prova";
    s.aggiungiSubito(v, std::nullopt);
  }
}

using StatoAppTest = BancoStato;

TEST_F(StatoAppTest, StartUpOpensTheStoreLoadsTheRecentOnesStartsTheOrchestratorAndArmsTheKey) {
  // Two more than the list holds: of entries 0 to 11 the list keeps 11 down to 2, so both ends are
  // checked below.
  giaDettate(dati, 12);
  auto& s = avvia();
  ASSERT_TRUE(s.storico());
  ASSERT_EQ(s.ultime().size(), 10u);
  EXPECT_EQ(s.ultime().front().finale, "dettatura 11");
  EXPECT_EQ(s.ultime().back().finale, "dettatura 2");
  ASSERT_TRUE(s.orchestratore());
  EXPECT_TRUE(s.problemi().empty());
  EXPECT_TRUE(s.tastoAttivo());
  EXPECT_TRUE(tasto->salute().tapVivo);
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::pronta));
  EXPECT_TRUE(registratore->opzioni.has_value());  // the microphone is opened ahead
  // The orchestrator consumes the key: a press records.
  premi();
  EXPECT_TRUE(registratore->registra);
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::registra(false));
}

TEST_F(StatoAppTest, WithoutAHistoryStoreOneNoticeAndDictationStillDelivers) {
  // A regular file at the folder's own path means that nothing can be created or opened beneath
  // it, the history database included.
  scriviStatoApp(dati, "non una cartella");  // the data folder is a file
  auto& s = avvia();
  EXPECT_FALSE(s.storico());
  EXPECT_EQ(s.problemi(), std::vector<std::string>{"Storico non disponibile"});
  EXPECT_TRUE(s.ultime().empty());
  std::vector<std::string> consegnate;
  // The observer may also be handed an empty value, which is no delivery and is not counted.
  sottoscrizioni.push_back(s.orchestratore()->osservaUltima([&](const std::optional<nucleo::VoceStorico>& v) {
    if (v) consegnate.push_back(v->finale);
  }));
  // Only the growth over this count matters, so writes made during the start cannot pass for the
  // paste.
  const int scrittePrima = lavagna->scritture;
  detta();
  EXPECT_EQ(motore->ordine, std::vector<std::string>{"ciao mondo"});
  EXPECT_EQ(consegnate.size(), 1u);
  EXPECT_GT(lavagna->scritture, scrittePrima);  // pasted through the clipboard
  EXPECT_TRUE(s.ultime().empty());
  // A refresh asked for explicitly must also complete without a store, and leave the list empty.
  completa(s.aggiornaUltime());
  EXPECT_TRUE(s.ultime().empty());
}

// Random bytes in place of the history: the start moves the file aside under a
// dated name, says so once, and the dictations are stored in a new history.
TEST_F(StatoAppTest, ADamagedHistoryIsMovedAsideOnceAndDictationsAreStoredInANewOne) {
  std::string rovina(64 * 1024, '\0');
  // The fixed seed gives the same bytes at every run, so a failure can be repeated.
  std::mt19937 caso(7);
  for (auto& c : rovina) c = static_cast<char>(caso());
  scriviStatoApp(dati / "storico.sqlite", rovina);
  const std::string detto =
      "Lo storico delle dettature era danneggiato: l'ho messo da parte e ne ho iniziato uno nuovo.";
  auto& s = avvia();
  ASSERT_TRUE(s.storico());
  // The recovery is announced as a passing notice and not kept among the problems, since a working
  // store is open again.
  EXPECT_TRUE(s.problemi().empty());
  EXPECT_THAT(avvisi(), ::testing::Contains(detto).Times(1));
  std::vector<std::filesystem::path> messi;
  for (const auto& f : std::filesystem::directory_iterator(dati))
    if (f.path().filename().string().starts_with("storico.sqlite.corrotto-")) messi.push_back(f.path());
  ASSERT_EQ(messi.size(), 1u);
  // Byte for byte the original: the damaged history is renamed, not repaired or cut.
  EXPECT_EQ(fondamenta::FileAtomico::leggi(messi[0]), rovina);
  detta();
  // A count of one shows that the new history started empty and took the dictation.
  EXPECT_EQ(s.storico()->conta(), 1);
  completa(s.aggiornaUltime());
  EXPECT_EQ(s.ultime().size(), 1u);
  // The next start finds the new history: nothing more to say or move.
  auto& di = riavvia();
  ASSERT_TRUE(di.storico());
  EXPECT_EQ(di.ultime().size(), 1u);
  // The notice of the first start is still in this list, so one means that the second start added
  // none.
  EXPECT_THAT(avvisi(), ::testing::Contains(detto).Times(1));
}

// A process killed while writing one of the user's files leaves its temporary
// beside it: the next start removes it, and only what is ours.
TEST_F(StatoAppTest, TheStartRemovesTheTemporariesOfWritesCutShort) {
  // Each name is a dot, the name of the file being written, eight hexadecimal digits and ".tmp".
  // The list covers the data folder and two of its subfolders, so a clean-up that looks at the top
  // level alone fails.
  const std::filesystem::path lasciati[] = {
      dati / ".snippet.json.0A1B2C3D.tmp", dati / ".trasformazioni.json.DEADBEEF.tmp",
      dati / "riassunti" / ".modelli.json.12345678.tmp", dati / "glossario" / ".glossario-personale.json.ABCDEF01.tmp",
      dati / "glossario" / ".appreso.json.00FF00FF.tmp", dati / ".scratchpad.json.C0FFEE00.tmp"};
  // The same shape, but with "bozza" where the eight hexadecimal digits would be: a match on the
  // prefix and the ".tmp" ending alone would delete a stranger's file.
  const auto altrui = dati / ".snippet.json.bozza.tmp";
  for (const auto& f : lasciati) scriviStatoApp(f, "[mezzo");
  scriviStatoApp(altrui, "di qualcun altro");
  avvia();
  for (const auto& f : lasciati) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  EXPECT_TRUE(std::filesystem::exists(altrui));
}

// Quick notes a full disk kept from their file get one more try at quit; when
// that fails too the loss is logged as a warning.
TEST_F(StatoAppTest, NotesAFullDiskKeptFromTheirFileAreTriedOnceMoreAtQuit) {
  // The two rounds take the same steps and differ only in whether room returns before the quit.
  for (const bool liberato : {true, false}) {
    SCOPED_TRACE(liberato ? "room again before quitting" : "still full at quit");
    prova_basi::DiscoPiccolo disco(4 * 1024 * 1024);
    if (!disco.montato()) GTEST_SKIP() << disco.perche();
    // Set before the start, so that this round's state keeps its files on the small disk.
    dati = disco / "dati";
    log->svuota();
    auto& s = avvia();
    disco.riempi();
    const auto adesso = fondamenta::orologioParete().adesso();
    // The caller learns of the failure at once through the exception, while the notebook still
    // holds the note; that is what the try at quit writes.
    EXPECT_THROW(completa(s.taccuino()->salva({fondamenta::Uuid::casuale(), "da non perdere", adesso, adesso})),
                 fondamenta::ErroreFile);
    if (liberato) disco.libera();
    // The shutdown has to complete in both rounds: a second failure is logged and must not hold up
    // the quit.
    completa(s.chiudi());
    EXPECT_TRUE(s.chiusa());
    // The existence check comes first because in the full-disk round the file may be absent, and
    // then it is not read.
    const bool salvata = std::filesystem::exists(dati / "scratchpad.json") &&
                         fondamenta::FileAtomico::leggi(dati / "scratchpad.json").find("da non perdere") != std::string::npos;
    EXPECT_EQ(salvata, liberato);
    const auto righe = log->righe();
    const bool avvertito = std::any_of(righe.begin(), righe.end(), [](const auto& r) {
      return r.livello == fondamenta::Livello::avviso && r.messaggio.starts_with("note rapide perse all'uscita");
    });
    EXPECT_EQ(avvertito, !liberato);
    // The disk belongs to this round and goes away with it. The observers, then the state, are
    // released before that, and the loop is drained so that no pending work still refers to them.
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
  }
}

// A quick note typed less than the autosave's pause before the quit: the quit
// writes it, since the loop ends before the delayed save would run.
TEST_F(StatoAppTest, ANoteTypedJustBeforeTheQuitIsWrittenByIt) {
  auto& s = avvia();
  velanto::VistaScratchpad finestra(s.taccuino(), nullptr);
  finestra.carica();
  amb.eseguiFinoAQuiete();
  finestra.impostaTesto(QStringLiteral("Comprare il pane"));
  // Half the pause passes and the text changes again, so the autosave has not come due for the
  // last edit when the quit begins.
  amb.avanza(velanto::VistaScratchpad::kRitardo / 2);
  finestra.impostaTesto(QStringLiteral("Comprare il pane e il latte"));
  completa(s.chiudi());
  ASSERT_TRUE(std::filesystem::exists(dati / "scratchpad.json"));
  const auto salvate = nucleo::Taccuino::decodifica(fondamenta::FileAtomico::leggi(dati / "scratchpad.json"));
  // One note, not two: the second text is an edit of the first, and the last text is the one
  // written.
  ASSERT_EQ(salvate.size(), 1u);
  EXPECT_EQ(salvate[0].testo, "Comprare il pane e il latte");
}

// Settings changed while the disk is full: said among the problems while the
// file lacks them, written again on the virtual clock once there is room.
TEST_F(StatoAppTest, SettingsThatCannotBeWrittenAreSaidAndWrittenOnceThereIsRoom) {
  prova_basi::DiscoPiccolo disco(4 * 1024 * 1024);
  if (!disco.montato()) GTEST_SKIP() << disco.perche();
  dati = disco / "dati";
  fondamenta::DifettiFile suFile(disco / "impostazioni.json");
  // The settings are put on the small disk as well, and before the start, so that filling it makes
  // their write fail too.
  difettiSuFile = &suFile;
  auto& s = avvia();
  EXPECT_TRUE(s.problemi().empty());
  disco.riempi();
  s.impostazioni().assegna("giorniAudio", 3);
  // The outcome of the write is looked at after the loop has drained, not straight after the
  // assignment.
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(s.problemi().size(), 1u);
  EXPECT_TRUE(s.problemi()[0].starts_with("Impostazioni non salvate: ")) << s.problemi()[0];
  EXPECT_NE(s.problemi()[0].find("spazio su disco esaurito"), std::string::npos) << s.problemi()[0];
  // A retry against a disk that is still full must leave the one notice in place and not add a
  // second.
  amb.avanza(StatoApp::riprovaImpostazioni);
  EXPECT_EQ(s.problemi().size(), 1u);
  disco.libera();
  amb.avanza(StatoApp::riprovaImpostazioni);
  EXPECT_TRUE(s.problemi().empty());
  // A new object reads the file from the disk with 0 as its default, so the 3 can only come from
  // what was written.
  EXPECT_EQ(fondamenta::DifettiFile(disco / "impostazioni.json").valore(fondamenta::Chiave<std::int64_t>{"giorniAudio", 0}),
            3);
  sottoscrizioni.clear();
  stato.reset();
  amb.eseguiFinoAQuiete();
  // The pointer refers to a local of this test, so it is cleared before that local goes, and after
  // the state that used it has been released.
  difettiSuFile = nullptr;
}

// The glossary's notice outlives the fix, unlike that of the snippets, which a good load removes.
TEST_F(StatoAppTest, AnUnreadableGlossaryIsSaidOnceAndTheNoticeStaysAfterAFix) {
  scriviStatoApp(dati / "glossario" / "glossario-personale.json", "{ non json");
  auto& s = avvia();
  // With the load at the start this makes four failed reads, and still one notice.
  for (int i = 0; i < 3; ++i) s.caricaGlossario();
  EXPECT_TRUE(s.glossario().empty());
  EXPECT_EQ(s.problemi(), std::vector<std::string>{"Glossario locale illeggibile"});
  scriviStatoApp(
      dati / "glossario" / "glossario-personale.json",
      R"([{"termine": "Velanto", "varianti": ["velanto"], "categoria": "nome", "fonte": "utente", "nelPrompt": true}])");
  s.caricaGlossario();
  ASSERT_EQ(s.glossario().size(), 1u);
  EXPECT_EQ(s.glossario()[0].termine, "Velanto");
  EXPECT_EQ(s.problemi(), std::vector<std::string>{"Glossario locale illeggibile"});
}

TEST_F(StatoAppTest, TheGlossaryJoinsLocalTeamAndPersonalEntriesAndADamagedLocalFileFallsBackToTheBuiltInList) {
  // The second argument is spliced in just before the closing brace, so it must be empty or begin
  // with a comma.
  const auto voce = [](const std::string& termine, const std::string& altro) {
    return R"({"termine": ")" + termine + R"(", "varianti": [], "categoria": "c", "fonte": "f")" + altro + "}";
  };
  scriviStatoApp(dati / "glossario" / "glossario-locale.json", "[" + voce("Velanto", R"(, "nelPrompt": false)") + "]");
  scriviStatoApp(dati / "glossario" / "glossario-team.json",
         R"([{"id": "1", "termine": "velanto", "varianti": ["vela"], "nelPrompt": true, "mio": false}])");
  scriviStatoApp(dati / "glossario" / "glossario-personale.json", "[" + voce("Anna", R"(, "nelPrompt": false)") + "]");
  auto& s = avvia();
  // Three entries in three files give two: the team's "velanto" joins the local "Velanto" whatever
  // the case. The joined entry keeps the local spelling, takes the variant "vela" from the team
  // and is in the prompt because the team's entry asks for it, although the local one says false.
  ASSERT_EQ(s.glossario().size(), 2u);
  EXPECT_EQ(s.glossario()[0].termine, "Velanto");
  EXPECT_EQ(s.glossario()[0].varianti, std::vector<std::string>{"vela"});
  EXPECT_TRUE(s.glossario()[0].nelPrompt);
  EXPECT_EQ(s.glossario()[1].termine, "Anna");
  // The orchestrator has its own glossary field, which each load must bring up to date; otherwise
  // dictations would go on with the old terms.
  EXPECT_EQ(s.orchestratore()->glossario, s.glossario());
  EXPECT_TRUE(s.problemi().empty());
  // An entry without "nelPrompt" spoils the whole local file.
  scriviStatoApp(dati / "glossario" / "glossario-locale.json", "[" + voce("Velanto", "") + "]");
  // The team and personal files are still good, yet their entries go too: a damaged local file
  // empties the joined list, and the second load adds no second notice.
  s.caricaGlossario();
  s.caricaGlossario();
  EXPECT_TRUE(s.glossario().empty());  // the built-in list alone
  EXPECT_TRUE(s.orchestratore()->glossario.empty());
  EXPECT_EQ(s.problemi(), std::vector<std::string>{"Glossario locale illeggibile"});
}

TEST_F(StatoAppTest, TheTeamsSnippetsJoinThePersonalOnesWhichWin) {
  scriviStatoApp(dati / "glossario" / "snippet-team.json",
         R"([{"id": "1", "innesco": "Firma", "testo": "del team", "mio": false},)"
         R"( {"id": "2", "innesco": "saluto", "testo": "Ciao", "mio": true}])");
  scriviStatoApp(dati / "snippet.json", R"([{"frase": "firma", "testo": "Anna"}])");
  auto& s = avvia();
  // The triggers are compared without case and stored in lower case: "Firma" and "firma" share one
  // key, where the personal "Anna" replaces "del team".
  EXPECT_EQ(s.snippet(), (std::map<std::string, std::string>{{"firma", "Anna"}, {"saluto", "Ciao"}}));
}

TEST_F(StatoAppTest, UnreadableSnippetsEmptyTheListWithANoticeAFixRestoresThemAndRemovesIt) {
  scriviStatoApp(dati / "snippet.json", R"([{"frase": "firma", "testo": "Anna"}])");
  auto& s = avvia();
  EXPECT_EQ(s.snippet(), (std::map<std::string, std::string>{{"firma", "Anna"}}));
  // The damaged file takes the place of a good one already loaded, so the test also shows that the
  // earlier snippets are dropped and not kept in use.
  scriviStatoApp(dati / "snippet.json", "[rotto");
  s.caricaSnippet();
  s.caricaSnippet();
  EXPECT_TRUE(s.snippet().empty());
  EXPECT_EQ(s.problemi(), std::vector<std::string>{"Snippet illeggibili"});
  scriviStatoApp(dati / "snippet.json", R"([{"frase": "firma", "testo": "Anna Rossi"}])");
  s.caricaSnippet();
  EXPECT_EQ(s.snippet(), (std::map<std::string, std::string>{{"firma", "Anna Rossi"}}));
  EXPECT_TRUE(s.problemi().empty());
}

TEST_F(StatoAppTest, AnUnreadableTrashItemIsSaidKeptAndCostsNoTrashedFileAtStartOrInTheDailyCleanUp) {
  using cervello::ElementoCestino;
  using Tipo = ElementoCestino::Tipo;
  const auto cestino = dati / "cestino";
  // A fixed identifier, because the trashed meeting's folder is named after it and its path is
  // needed before the start.
  const auto riunione = *fondamenta::Uuid::da("00000000-0000-4000-8000-000000000101");
  const auto cartellaRiunione = cestino / "riunioni" / riunione.testo();
  // Two ways of being unreadable: a kind that is not known, and a known kind whose meeting
  // reference is not a valid identifier.
  const char* rotti[] = {
      // A kind a newer version wrote, read after a roll-back.
      R"({"id":"00000000-0000-4000-8000-000000000002","tipo":"lavagna","titolo":"x","toltoIl":"2026-01-14T09:00:00Z"})",
      R"({"id":"00000000-0000-4000-8000-000000000003","riunione":"R-7","tipo":"riunione","titolo":"x","toltoIl":"2026-01-14T09:00:00Z"})",
  };
  for (const auto* rotto : rotti) {
    // The state of the round before is released first, so that it no longer works on the trash
    // folder being deleted.
    sottoscrizioni.clear();
    stato.reset();
    std::filesystem::remove_all(cestino);
    // Read again in each round, since the round before moved the clock on by a day. The note's
    // date puts its expiry 12 hours from now, inside the 24 hours that pass below, while the
    // meeting is two days old by then and stays.
    const auto oggi = amb.adessoParete();
    // A meeting with its folder, and a note that expires within the first day.
    const std::vector<ElementoCestino> buoni{
        {fondamenta::Uuid::casuale(), Tipo::riunione, "Riunione", oggi - std::chrono::hours(24), riunione,
         std::nullopt},
        {fondamenta::Uuid::casuale(), Tipo::nota, "Nota", oggi + 12h - cervello::Cestino::durata, std::nullopt, "{}"},
    };
    scriviStatoApp(cartellaRiunione / "nota.json", "{}");
    // The unreadable item sits between the two good ones, so a reader that stopped at it would
    // lose the note and fail the count.
    scriviStatoApp(cestino / "cestino.json", "[" + cervello::Cestino::codifica(buoni[0]) + "," + rotto + "," +
                                                 cervello::Cestino::codifica(buoni[1]) + "]");
    auto& s = avvia();
    ASSERT_TRUE(s.cestino());
    // The list holds the readable items alone; the unreadable one is told through its own message.
    EXPECT_EQ(s.cestino()->elenco().size(), 2u) << rotto;
    EXPECT_EQ(s.cestino()->illeggibili(),
              "Alcuni elementi del cestino non si leggono, forse perché li ha scritti una versione più recente di "
              "Velanto: restano nel cestino così come sono.")
        << rotto;
    // If one bad item made the whole index count as empty, this folder would seem to belong to
    // nothing and be removed.
    EXPECT_TRUE(std::filesystem::exists(cartellaRiunione / "nota.json")) << rotto;
    amb.avanza(std::chrono::hours(24));  // the day's clean-up takes the note and writes the index again
    ASSERT_EQ(s.cestino()->elenco().size(), 1u) << rotto;
    EXPECT_TRUE(std::filesystem::exists(cartellaRiunione / "nota.json")) << rotto;
    const auto indice = nlohmann::json::parse(fondamenta::FileAtomico::leggi(cestino / "cestino.json"));
    // Compared as parsed JSON, so spacing and key order do not matter. The unreadable item must
    // come back from the rewrite with its fields unchanged and in its place after the meeting.
    EXPECT_EQ(indice, nlohmann::json::array({buoni[0], nlohmann::json::parse(rotto)})) << rotto;
    EXPECT_FALSE(log->contiene("file senza elemento")) << rotto;
  }
}

TEST_F(StatoAppTest, SuspendingTheSameValueAgainChangesAndAnnouncesNothing) {
  auto& s = avvia();
  std::vector<bool> sospensioni;
  sottoscrizioni.push_back(s.orchestratore()->osservaSospesa([&](const bool& b) { sospensioni.push_back(b); }));
  // Collected from here on, so the announcements of the start are not among them.
  auto nomi = annunci();
  s.impostaSospesa(false);
  EXPECT_TRUE(nomi->empty());
  EXPECT_TRUE(sospensioni.empty());
  EXPECT_TRUE(tasto->salute().tapVivo);
  s.impostaSospesa(true);
  // A copy, because the list behind the pointer goes on growing with later announcements.
  const auto dopoLaPrima = *nomi;
  s.impostaSospesa(true);
  EXPECT_EQ(*nomi, dopoLaPrima);
  // One event for three calls: the first false matched the state already in force, and so did the
  // second true.
  EXPECT_EQ(sospensioni, std::vector<bool>{true});
}

TEST_F(StatoAppTest, SuspendingStopsTheKeyAndTheOrchestratorAbandonsTheRecordingResumingArmsAgain) {
  auto& s = avvia();
  std::vector<bool> sospensioni;
  sottoscrizioni.push_back(s.orchestratore()->osservaSospesa([&](const bool& b) { sospensioni.push_back(b); }));
  // The key is pressed and not released, so the suspension arrives in the middle of a recording.
  premi();
  ASSERT_TRUE(s.orchestratore()->fase().e<Fase::Registra>());
  s.impostaSospesa(true);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(sospensioni, std::vector<bool>{true});
  EXPECT_FALSE(tasto->salute().tapVivo);
  EXPECT_FALSE(s.tastoAttivo());
  EXPECT_FALSE(s.orchestratore()->fase().e<Fase::Registra>());
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::sospesa));
  // The periodic check leaves a suspended key alone.
  amb.avanza(10s);
  EXPECT_FALSE(tasto->salute().tapVivo);
  EXPECT_FALSE(s.tastoAttivo());
  s.impostaSospesa(false);
  EXPECT_EQ(sospensioni, (std::vector<bool>{true, false}));
  EXPECT_TRUE(tasto->salute().tapVivo);
  EXPECT_TRUE(s.tastoAttivo());
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::pronta));
}

TEST_F(StatoAppTest, TheDictationStatusAndBusinessFollowTheOrchestratorTheSuspensionAndTheKey) {
  // Each row starts a fresh state and then runs its action on it. The actions go through the
  // fixture's members and hold no reference to a state, since the restart replaces it.
  struct Caso {
    const char* nome;
    bool tapApre;
    std::function<void()> azione;
    std::optional<StatoDettatura> atteso;  // none: the orchestrator's error
    bool occupata;
  };
  // The last row has both a tap that does not open and a suspension: the status must be the
  // suspended one, not the key's error.
  const std::vector<Caso> casi = {
      {"ready", true, [] {}, StatoDettatura::di(C::pronta), false},
      {"the tap does not run", false, [] {}, StatoDettatura::errore("Il tasto non risponde"), false},
      {"recording", true, [this] { premi(); }, StatoDettatura::registra(false), true},
      {"processing", true,
       [this] {
         // Long enough for the transcription to be still running when the status is read.
         motore->ritardo = 30s;
         parla();
       },
       StatoDettatura::di(C::elabora), true},
      {"error", true,
       [this] {
         motore->errore = "guasto";
         parla();
         // Gives the failure time to reach the orchestrator; the error phase passes by itself, so
         // the wait is kept short.
         amb.avanza(1s);
       },
       std::nullopt, false},
      {"suspended", false, [this] { stato->impostaSospesa(true); }, StatoDettatura::di(C::sospesa), false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    *tapApre = c.tapApre;
    // The engine is shared by the rows, so the delay and the error set by one are undone before
    // the next.
    motore->ritardo = {};
    motore->errore.reset();
    riavvia();
    c.azione();
    if (c.atteso) {
      EXPECT_EQ(stato->statoDettatura(), *c.atteso);
    } else {
      // The error's wording is the orchestrator's own, so the expected status is built from the
      // phase. The pointer is null in another phase, and the assertion stops the test before it is
      // used.
      auto* e = stato->orchestratore()->fase().come<Fase::Errore>();
      ASSERT_TRUE(e);
      EXPECT_EQ(stato->statoDettatura(), StatoDettatura::errore(e->testo));
    }
    EXPECT_EQ(stato->occupata(), c.occupata);
  }
}

TEST_F(StatoAppTest, TheRecentListKeepsTenAfterADictationTheNewestFirst) {
  giaDettate(dati, 10);
  auto& s = avvia();
  ASSERT_EQ(s.ultime().size(), 10u);
  detta();
  ASSERT_EQ(s.ultime().size(), 10u);
  EXPECT_EQ(s.ultime().front().finale, "Ciao mondo ");
  // The list was already full, so the new dictation pushes out the oldest, "dettatura 0".
  EXPECT_EQ(s.ultime().back().finale, "dettatura 1");
}

TEST_F(StatoAppTest, ShortcutsDoNothingWhileSuspended) {
  auto& s = avvia();
  ASSERT_TRUE(tasti->pressione);
  s.impostaSospesa(true);
  // Emptied after the suspension, so lines from the start or from suspending cannot satisfy or
  // spoil the search below.
  log->svuota();
  tasti->pressione(101);
  tasti->pressione(100);
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(log->contiene("scorciatoia"));
  EXPECT_TRUE(s.orchestratore()->fase().e<Fase::Pronta>());
  s.impostaSospesa(false);
  tasti->pressione(101);
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(log->contiene("scorciatoia"));
  // Without an AI key the command chord says so at once, before any recording.
  tasti->pressione(100);
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(s.orchestratore()->fase().e<Fase::Registra>());
  EXPECT_EQ(s.orchestratore()->fase(), Fase{Fase::Errore{"Serve una chiave AI (Impostazioni › Formattazione)"}});
  // Lets the error phase pass before the chord is tried again.
  amb.avanza(3s);
  // With one it records the instruction hands-free, and ends it.
  s.orchestratore()->fornitori.riscrittore = [] { return std::make_shared<nucleo::prova::RiscrittoreProva>(); };
  tasti->pressione(100);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(s.orchestratore()->fase(), Fase{Fase::Registra{true}});
  // The same chord ends the recording it began: there is no key to release in a hands-free one.
  tasti->pressione(100);
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(s.orchestratore()->fase().e<Fase::Registra>());
}

TEST_F(StatoAppTest, AChordAnotherProgramHoldsIsSaidInThePill) {
  // Set before the start, which is when the chords are claimed; two refusals give a single notice
  // that names both.
  tasti->occupati = {3, 100};
  avvia();
  EXPECT_EQ(avvisi(), std::vector<std::string>{"Già usate da un'altra applicazione: Ctrl+Alt+3, Ctrl+Alt+K"});
}

TEST_F(StatoAppTest, TwoShutdownsAtOnceRunItOnceAndBothReturn) {
  auto& s = avvia();
  // Neither call is waited for before the other begins, so the second can find the shutdown under
  // way; it must then wait for the end and not run the steps again.
  auto prima = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<> { co_await s.chiudi(); });
  auto seconda = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<> { co_await s.chiudi(); });
  amb.attendiFine(prima);
  amb.attendiFine(seconda);
  EXPECT_TRUE(prima.finito());
  EXPECT_TRUE(seconda.finito());
  EXPECT_TRUE(s.chiusa());
  EXPECT_FALSE(tasto->salute().tapVivo);
  int chiusure = 0;
  // Each comparison adds 0 or 1, so the sum is the number of times the shutdown was logged.
  for (const auto& r : log->righe()) chiusure += r.messaggio == "app: chiusura";
  EXPECT_EQ(chiusure, 1);
  // A later call returns at once.
  completa(s.chiudi(), 0s);
}

TEST_F(StatoAppTest, QuitWhileIdleShutsDownAtOnce) {
  auto& s = avvia();
  const auto inizio = amb.adesso();
  // The limit of zero leaves no room for even one waiting step when nothing is being dictated.
  completa(s.chiudiAllUscita(), 0s);
  EXPECT_TRUE(s.chiusa());
  EXPECT_EQ(amb.adesso(), inizio);
}

TEST_F(StatoAppTest, QuitWhileRecordingWaitsInQuarterSecondsAndGivesUpAfterFortyFiveSeconds) {
  auto& s = avvia();
  premi();
  auto uscita = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<> { co_await s.chiudiAllUscita(); });
  // Brings the quit to its first wait before the clock moves, so its steps fall on whole quarters
  // of a second: 45 s is the 180th.
  amb.eseguiFinoAQuiete();
  // The step at 44.75 s has gone by with the key still held, and the next is at 45 s, so the
  // shutdown must not have begun.
  amb.avanza(44900ms);
  EXPECT_FALSE(s.chiusa());
  EXPECT_TRUE(tasto->salute().tapVivo);
  amb.avanza(100ms);
  EXPECT_FALSE(tasto->salute().tapVivo);  // the shutdown began with the key
  amb.attendiFine(uscita);
  EXPECT_TRUE(s.chiusa());
}

TEST_F(StatoAppTest, QuitWhileRecordingStartsAtTheFirstStepAfterTheKeyIsReleased) {
  auto& s = avvia();
  // Keeps the processing going well past the step that notices the release, so that the two
  // moments can be told apart.
  motore->ritardo = 2s;
  premi();
  auto uscita = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<> { co_await s.chiudiAllUscita(); });
  amb.eseguiFinoAQuiete();
  // Twelve steps go by while recording, the last at 3 s exactly; the release comes just after it,
  // so the following step is the first to see it.
  amb.avanza(3s);
  rilascia();
  ASSERT_TRUE(s.orchestratore()->fase().e<Fase::Elabora>());
  amb.avanza(240ms);
  EXPECT_TRUE(tasto->salute().tapVivo);  // the next step is at 3.25 s
  amb.avanza(10ms);
  EXPECT_FALSE(tasto->salute().tapVivo);
  EXPECT_FALSE(s.chiusa());  // the dictation's processing completes first
  amb.attendiFine(uscita);
  EXPECT_TRUE(s.chiusa());
  EXPECT_EQ(motore->ordine, std::vector<std::string>{"ciao mondo"});
  // The dictation under way at the quit is not lost: it reaches the recent list before the state
  // closes.
  EXPECT_EQ(s.ultime().front().finale, "Ciao mondo ");
}

TEST_F(StatoAppTest, ACancelledQuitStopsWaitingAndShutsDown) {
  auto& s = avvia();
  premi();
  auto uscita = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<> { co_await s.chiudiAllUscita(); });
  amb.avanza(1s);
  // Cancelling cuts the wait short but not the shutdown: the key is still held, and the state must
  // close all the same.
  uscita.annulla();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(uscita.finito());
  EXPECT_TRUE(s.chiusa());
}

TEST_F(StatoAppTest, TheKeysWarningIsPublishedOnceWhileNothingChanges) {
  *tapApre = false;
  // The tap fails during this start, so the first warning is already out when the announcements
  // begin to be collected below.
  auto& s = avvia();
  EXPECT_FALSE(s.tastoAttivo());
  EXPECT_EQ(s.problemaTasto(), "Manca una sessione X11: Velanto non sente il tasto.");
  auto nomi = annunci();
  s.verificaTasto();
  amb.avanza(4s);  // two more periodic checks
  EXPECT_EQ(conta(*nomi, "problemaTasto"), 0);
  EXPECT_EQ(conta(*nomi, "tastoAttivo"), 0);
  // Suspended, the check leaves the key's state alone.
  s.impostaSospesa(true);
  nomi->clear();
  amb.avanza(10s);
  EXPECT_EQ(conta(*nomi, "problemaTasto"), 0);
  EXPECT_EQ(conta(*nomi, "tastoAttivo"), 0);
}

TEST_F(StatoAppTest, OldAudioIsPrunedAfterAnHourOfRunningWhileAudioIsKept) {
  // Half an hour short of the kept seven days when the application starts.
  const auto epoca = std::chrono::sys_days{std::chrono::year{2026} / 1 / 15};
  std::filesystem::path fileAudio;
  {
    nucleo::StoricoSQLite st(dati);
    nucleo::VoceStorico v;
    // That is 8 January at 00:30. After one hour of running the audio is seven days and thirty
    // minutes old, past the limit, yet still there, because the clean-up has not had its turn.
    v.data = epoca - std::chrono::days(7) + std::chrono::minutes(30);
    v.finale = "quasi vecchia";
    v.motoreTrascrizione = "prova";
    auto salvata = st.aggiungiSubito(v, std::vector<float>(1600, 0.1F));
    fileAudio = *st.fileAudioDi(salvata);
  }
  difetti.imposta(fondamenta::Chiave<bool>{"teniAudio", false}, true);
  difetti.imposta(fondamenta::Chiave<std::int64_t>{"giorniAudio", 7}, std::int64_t{7});
  avvia();
  ASSERT_TRUE(std::filesystem::exists(fileAudio));
  amb.avanza(std::chrono::seconds(3600));
  EXPECT_TRUE(std::filesystem::exists(fileAudio)) << "nothing is pruned before an hour has passed";
  amb.avanza(std::chrono::seconds(6));
  EXPECT_FALSE(std::filesystem::exists(fileAudio));
}

TEST_F(StatoAppTest, TurningAudioKeepingOffRemovesTheAudioAlreadyKept) {
  const auto epoca = std::chrono::sys_days{std::chrono::year{2026} / 1 / 15};
  std::filesystem::path fileAudio;
  {
    // The block closes this store before the application opens its own on the same folder.
    nucleo::StoricoSQLite st(dati);
    nucleo::VoceStorico v;
    v.data = epoca - std::chrono::days(1);
    v.finale = "recente";
    v.motoreTrascrizione = "prova";
    auto salvata = st.aggiungiSubito(v, std::vector<float>(1600, 0.1F));
    fileAudio = *st.fileAudioDi(salvata);
  }
  difetti.imposta(fondamenta::Chiave<bool>{"teniAudio", false}, true);
  auto& s = avvia();
  ASSERT_TRUE(std::filesystem::exists(fileAudio));
  // Assigning the value already in force must not be taken for a change that removes audio.
  s.impostazioni().assegna("teniAudio", true);  // on again: nothing changes
  EXPECT_TRUE(std::filesystem::exists(fileAudio));
  s.impostazioni().assegna("teniAudio", false);
  // The removal is looked for once the loop has drained, not straight after the assignment.
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(std::filesystem::exists(fileAudio)) << "the setting turned off left the audio on disk";
}

}  // namespace
}  // namespace prova_stato

namespace prova_stato {
namespace {

// Ctrl+Alt+N asks the shell for the quick-notes window; nothing while suspended.
TEST_F(BancoStato, TheQuickNotesChordOpensItsWindow) {
  auto& s = avvia();
  std::vector<std::string> aperte;
  s.apriFinestra = [&](const std::string& id) { aperte.push_back(id); };
  s.eseguiScorciatoia(velanto::Scorciatoie::Azione::scratchpad());
  s.eseguiScorciatoia(velanto::Scorciatoie::Azione::riunione());
  // The meeting chord does not go through this callback, so the quick notes' identifier stands
  // alone.
  EXPECT_EQ(aperte, (std::vector<std::string>{"scratchpad"}));
  s.impostaSospesa(true);
  s.eseguiScorciatoia(velanto::Scorciatoie::Azione::scratchpad());
  EXPECT_EQ(aperte.size(), 1u);
  // The callback refers to a local list, while the state belongs to the fixture and outlives this
  // body, so it is taken away before the list goes.
  s.apriFinestra = nullptr;
}

}  // namespace
}  // namespace prova_stato
