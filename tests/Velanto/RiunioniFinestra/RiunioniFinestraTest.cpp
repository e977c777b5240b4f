// The hub's meetings section offscreen over a real archive of fixture meetings in a
// temporary folder and the real meetings controller on the virtual clock: the
// empty state, the list by folder and search, the selection, the folder dialogs
// and the recording bar. QML warnings fail the test that caused them; the
// screenshots go to "artefatti/riunioni" beside the test program.
#include <gtest/gtest.h>

#include <map>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <QQmlComponent>

#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Riunioni/RipristinoDaRiunioni.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"
#include "Velanto/RiunioniFinestra/VistaChiedi.hpp"
#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"
#include "tests/Velanto/LinkDaProvare.hpp"
#include "FinestraAssestata.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;
using cervello::Riunione;
using fondamenta::Compito;
using fondamenta::Uuid;

namespace {

// Qt calls the message handler on whichever thread logs, so the list of warnings is touched with
// this mutex held. It is not recursive: code that holds it must not do anything that could log a
// QML message on the same thread, or the handler would block on it.
std::mutex mAvvisiRiunioni;
std::vector<std::string> avvisiRiunioni;
// What qInstallMessageHandler returned when the fixture put its own handler in place. Messages are
// passed on to it, so collecting warnings does not silence them.
QtMessageHandler precedenteRiunioni = nullptr;
void raccogliRiunioni(QtMsgType tipo, const QMessageLogContext& ctx, const QString& msg) {
  // Debug and info messages are left out, and so are warnings that name no QML source: a warning
  // counts when its text holds "qrc:" or ".qml". Inline QML in a test therefore needs a qrc
  // address of its own if its warnings are to fail that test.
  if (tipo != QtDebugMsg && tipo != QtInfoMsg && (msg.contains("qrc:") || msg.contains(".qml"))) {
    std::lock_guard l(mAvvisiRiunioni);
    avvisiRiunioni.push_back(msg.toStdString());
  }
  // The lock ended with the block above, so the earlier handler runs without it and may itself log
  // or take its time.
  if (precedenteRiunioni) precedenteRiunioni(tipo, ctx, msg);
}

// A popup (dialog, popover) by name: it is no item of its own.
QObject* popup(QQuickWindow* w, const char* nome) { return w ? w->findChild<QObject*>(QLatin1String(nome)) : nullptr; }
// A null window and a popup that does not exist both count as closed. A false answer alone does
// not prove that the name is right, so the tests also expect true for the same name at some point.
bool aperto(QQuickWindow* w, const char* nome) {
  auto* p = popup(w, nome);
  return p && p->property("visible").toBool();
}

// The recorder: a recording is a meeting record in the archive.
struct RegistraInProva : nucleo::RiunioniApp::Registra {
  // Must be the same archive the controller reads, set in SetUp before the recorder is handed
  // over. The meeting created here then reaches the list the way a real recording would.
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::optional<Uuid> id;
  // The record is stored first and the id kept after it, so if crea fails no recording is left
  // open for ferma to hand back.
  Compito<void> avvia(Riunione r, nucleo::OpzioniRegistrazione) override {
    co_await archivio->crea(r);
    id = r.id;
  }
  // With false the recorder refuses to pause. The test of the paused state sets it to true before
  // it starts recording.
  bool pausaRiesce = false;
  Compito<bool> pausa() override { co_return pausaRiesce; }
  Compito<void> riprendi() override { co_return; }
  // The exchange hands the id out once and leaves nothing behind, so a second stop without a new
  // start answers with no meeting.
  Compito<std::optional<Uuid>> ferma() override { co_return std::exchange(id, std::nullopt); }
  // Zero throughout, whatever the clock says. The times the tests expect, such as 1:15 after 75
  // seconds, therefore cannot come from the recorder: they follow the virtual clock.
  Compito<double> secondi() override { co_return 0.0; }
};

// Joins the test bench, a real archive and a real controller. The callbacks given to the window
// write into the fixture's counters and lists, which is how a test sees what the interface asked
// of the outside, and they read fields such as `cliente` and `collegato` when called, so a test
// can change the answer midway.
struct FinestraRiunioni : ::testing::Test {
  // One installation serves the whole suite. Telling the tests apart is left to SetUp, which
  // empties the list, and TearDown, which checks it.
  static void SetUpTestSuite() { precedenteRiunioni = qInstallMessageHandler(raccogliRiunioni); }
  void SetUp() override {
    {
      // The block gives the lock back before the services are built: a QML warning logged while
      // building would otherwise wait for a mutex its own thread holds.
      std::lock_guard l(mAvvisiRiunioni);
      avvisiRiunioni.clear();
    }
    nucleo::RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
    // Read at each call, null until a test assigns a model. That lets one test check the interface
    // without a model and then with one, on the same controller.
    s.clienteAI = [this] { return cliente; };
    registratore->archivio = archivio;
    s.registratore = registratore;
    riunioni = nucleo::RiunioniApp::crea(std::move(s));
    riunioni->impostaCestino({.mettiCartella = [this](const cervello::CartellaTolta& c) -> std::optional<std::string> {
                                nelCestino.push_back(c);
                                return "elemento";
                              }});
    // The window gets the controller through a function and not as a pointer, so it asks for it
    // when needed. All the callbacks capture the fixture, which has to outlive the hub window:
    // TearDown closes it first.
    velanto::RiunioniFinestra::registra(
        *b.contesto, [this] { return riunioni; },
        {.scarta = [this] { ++scarti; },
         .importa = [this](std::optional<Uuid> c) { importazioni.push_back(c); },
         .conAI = [this] { return cliente != nullptr; },
         .apriFuori = [this](const std::string& u) { fuori.push_back(u); },
         .impostazioni = [this]() -> velanto::VistaImpostazioniRiunioni::Collaboratori {
           // The model files and the voiceprint live in the bench's own folder, so a test can
           // write or delete them and see the form react without touching a user's data.
           return {.impostazioni = b.impostazioni.get(),
                   .fileModelliPersonali = b.dir / "modelli.json",
                   .fileModelliTeam = b.dir / "modelli-team.json",
                   .fileImpronta = b.dir / "impronta-voce.json",
                   .inglese = false,
                   .collegato = [this] { return collegato; },
                   .apriPersonale = [this] { ++personali; },
                   .chiediCalendario = [this]() -> Compito<bool> {
                     // Counted before answering, so a refused request counts too. The answer is
                     // read at that moment, so setting `calendarioRisponde` between two clicks is
                     // enough to change it.
                     ++richiesteCalendario;
                     co_return calendarioRisponde;
                   }};
         }});
  }
  // The window is closed and one more pass is run before the list is checked, so a warning raised
  // while the page is being taken down still fails the test that caused it and does not spill into
  // the next. The lock comes after both, since the handler needs it while they run.
  void TearDown() override {
    b.finestre->chiudi("hub");
    b.disegna(nullptr);
    std::lock_guard l(mAvvisiRiunioni);
    // The streamed part is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(avvisiRiunioni.empty()) << avvisiRiunioni.front();
  }

  // Runs a coroutine on the bench's main executor and drives the virtual clock until it is done,
  // with one hour as the limit. The tests read what the task wrote as soon as this returns, which
  // is also why their coroutines may capture locals by reference.
  template <class F>
  void esegui(F f) {
    b.amb.completa(fondamenta::avvia(b.amb.principale(), f), 1h);
  }
  // A finished meeting, `minuti` minutes after a fixed morning.
  Riunione riunione(std::string titolo, int minuti, std::vector<std::pair<std::string, bool>> parlato = {}) {
    Riunione r;
    r.id = Uuid::casuale();
    r.titolo = std::move(titolo);
    // The start is 09:00 on the system clock's day, so `minuti` decides the order in the list,
    // which puts the newest first: meetings made with 0, 60 and 120 start at 9, 10 and 11 and are
    // listed in reverse.
    r.inizio = std::chrono::sys_days{std::chrono::year{2026} / 3 / 12} + 9h + std::chrono::minutes(minuti);
    r.durata = 1865.4;
    r.stato = Riunione::Stato::pronta;
    double da = 0;
    for (auto& [testo, nascosto] : parlato) {
      cervello::SegmentoRiunione s;
      s.da = da;
      // The assignment runs from right to left: `da` moves on by three seconds and the new value
      // becomes the segment's end. Two sentences thus span 0 to 3 and 3 to 6, with no gap or
      // overlap.
      s.a = da += 3;
      s.testo = testo;
      s.nascosto = nascosto;
      r.segmenti.push_back(s);
    }
    // Written straight to the archive, past the controller. A meeting made before apri() is there
    // when the page opens; one made later shows up once the controller has followed the change.
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    return r;
  }
  // Goes through the controller, which may answer with no folder, as it does for a blank name.
  // That is reported here as a failure, and an empty folder is returned so that the test can carry
  // on to its other checks.
  cervello::CartellaRiunioni cartella(std::string nome) {
    std::optional<cervello::CartellaRiunioni> c;
    esegui([&]() -> Compito<void> { c = co_await riunioni->nuovaCartella(nome); });
    EXPECT_TRUE(c) << nome;
    return c.value_or(cervello::CartellaRiunioni{});
  }
  void inCartella(const Riunione& r, const cervello::CartellaRiunioni& c) {
    esegui([&]() -> Compito<void> { co_await archivio->mettiInCartella(r.id, c.id); });
  }
  // Follows the archive as the running application does.
  QQuickWindow* apri() {
    // Null stands for a missing voice: imports are refused until a test hands over a transcriber
    // of its own.
    riunioni->preparaTrascrittore(nullptr);
    // A pass before the window exists lets the controller take in the archive, so that the page is
    // built over the meetings already there and can select the newest.
    b.disegna(nullptr);
    b.hub->impostaSezione(velanto::RiunioniFinestra::kSezione);
    auto* w = b.apri("hub");
    // Cleared first, so a page that is not found leaves null here and not the view of an earlier
    // opening. The tests check `w && vista` right after this call for that reason.
    vista = nullptr;
    if (auto* pagina = trova(w, "riunioni")) vista = pagina->property("vista").value<velanto::VistaRiunioni*>();
    return w;
  }
  // Reads the rows from the model and not from the drawn items, so rows scrolled out of sight
  // count as well. It needs the view that apri() found.
  std::vector<std::string> titoli() const {
    std::vector<std::string> t;
    for (const auto& r : vista->elenco()->righe()) t.push_back(r.titolo);
    return t;
  }
  // Keeps a picture for a person to look at; nothing is compared. It fails only when the image
  // cannot be saved, and a second picture of the same name replaces the first.
  void foto(QQuickWindow* w, const std::string& nome) {
    const auto dir = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "artefatti/riunioni";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(w->grabWindow().save(QString::fromStdString((dir / (nome + ".png")).string()))) << nome;
  }

  // Declared before the archive, whose initialiser uses `b.dir`: members are built in the order of
  // declaration, so moving this below would open the archive on a folder not yet there.
  Banco b{"offscreen"};
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(b.dir / "riunioni");
  std::shared_ptr<nucleo::RiunioniApp> riunioni;
  velanto::VistaRiunioni* vista = nullptr;
  std::vector<cervello::CartellaTolta> nelCestino;
  std::shared_ptr<cervello::ClienteLLM> cliente;
  std::shared_ptr<RegistraInProva> registratore = std::make_shared<RegistraInProva>();
  std::vector<std::string> fuori;
  bool collegato = false;
  int personali = 0;
  // The calendar's answer to the settings, and how many times they asked.
  bool calendarioRisponde = false;
  int richiesteCalendario = 0;
  int scarti = 0;
  std::vector<std::optional<Uuid>> importazioni;
};

TEST_F(FinestraRiunioni, AnEmptyLibraryShowsTheEmptyStateAndNoPage) {
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // The key is spelled out here while apri() goes through kSezione, so a change of the constant
  // shows up as a failure.
  EXPECT_EQ(b.hub->sezione(), "rorurorad");
  EXPECT_TRUE(mostrato(trova(w, "riunioni.vuoto")));
  EXPECT_FALSE(mostrato(trova(w, "riunioni.cerca")));
  EXPECT_FALSE(mostrato(trova(w, "riunioni.tutte")));
  EXPECT_TRUE(mostrato(trova(w, "riunioni.scegli")));
  EXPECT_TRUE(mostrato(trova(w, "riunioni.registra")));
  EXPECT_FALSE(mostrato(trova(w, "riunioni.errore")));
  foto(w, "vuota");

  // A folder alone is enough to leave the empty state: the list is then empty.
  cartella("Clienti");
  // The items follow the controller after a drawing pass. Looking for them straight after the
  // change could still find the previous state.
  b.disegna(w);
  EXPECT_FALSE(mostrato(trova(w, "riunioni.vuoto")));
  EXPECT_TRUE(mostrato(trova(w, "riunioni.cerca")));
  EXPECT_TRUE(mostrato(trova(w, "riunioni.cartella.0")));
  EXPECT_TRUE(titoli().empty());
}

TEST_F(FinestraRiunioni, TheHubsMeetingsSectionShowsTheMeetingsViewAfreshEachTime) {
  riunione("Kick-off", 0, {{"Ecco perché partiamo.", false}});
  b.hub->impostaSezione("statistiche");
  auto* w = b.apri("hub");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(mostrato(trova(w, "riunioni")));
  auto* pagina = apri();
  // apri() also calls the bench's open for "hub"; getting the same pointer back shows that no
  // second window was made.
  ASSERT_EQ(pagina, w) << "the section is a page of the one main window";
  ASSERT_TRUE(vista);
  EXPECT_TRUE(mostrato(trova(w, "riunioni.colonna")));
  // The guided tour finds the section and its recording bar.
  EXPECT_EQ(b.hub->marca("rorurorad"), trova(w, "riunioni.colonna"));
  EXPECT_NE(b.hub->marca("registra"), nullptr);
  vista->setProperty("cerca", QStringLiteral("budget"));
  // Another section and back: the view's state starts from its initial values.
  b.hub->impostaSezione("statistiche");
  b.disegna(w);
  EXPECT_FALSE(mostrato(trova(w, "riunioni")));
  b.hub->impostaSezione("rorurorad");
  b.disegna(w);
  // The page is looked up again and the view taken from it. `vista` still points at the view from
  // before the change of section, which may be gone together with its page, so it is not used from
  // here on.
  auto* diNuovo = trova(w, "riunioni");
  ASSERT_NE(diNuovo, nullptr);
  auto* nuova = diNuovo->property("vista").value<velanto::VistaRiunioni*>();
  ASSERT_TRUE(nuova);
  EXPECT_EQ(nuova->property("cerca").toString(), QString());
}

TEST_F(FinestraRiunioni, TheListFollowsTheOpenFolderAndTheSearch) {
  const auto bilancio = riunione("Riunione di bilancio", 0, {{"Parliamo del budget.", false}});
  const auto kickoff = riunione("Kick-off", 60, {{"Ecco perché partiamo.", false}, {"Nota segreta ananas", true}});
  const auto vendite = riunione("Vendite", 120, {{"Il riunione mensile.", false}});
  const auto clienti = cartella("Clienti");
  const auto vuota = cartella("Archivio");
  inCartella(kickoff, clienti);
  inCartella(vendite, clienti);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // Watches the model through the filter changes below and aborts at once if rows are added or
  // removed without the matching signals, which a comparison of titles alone would miss.
  QAbstractItemModelTester verifica(vista->elenco(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  b.disegna(w);
  EXPECT_EQ(titoli(), (std::vector<std::string>{"Vendite", "Kick-off", "Riunione di bilancio"}));
  // Opening the window selects the newest meeting.
  EXPECT_EQ(vista->scelta().toStdString(), vendite.id.testo());
  EXPECT_EQ(testo(w, "riunioni.titoloScelta"), "Vendite");
  foto(w, "elenco");

  struct Caso {
    QString cartella;
    QString cerca;
    std::vector<std::string> attesi;
  };
  const auto idClienti = QString::fromStdString(clienti.id.testo());
  const auto idVuota = QString::fromStdString(vuota.id.testo());
  // The search trims blanks, ignores case but not accents ("perche" finds nothing, "PERCHÉ" finds
  // Kick-off), and looks in titles and in the transcript, hidden sentences included ("ananas").
  // "riunione" finds one meeting by its title and Vendite by its text. With a folder open, both
  // conditions must hold: "budget" inside Clienti finds nothing.
  for (const auto& c : std::vector<Caso>{
           {"", "   ", {"Vendite", "Kick-off", "Riunione di bilancio"}},
           {"", "  riunione\t", {"Vendite", "Riunione di bilancio"}},
           {"", "perche", {}},
           {"", "PERCHÉ", {"Kick-off"}},
           {"", "ananas", {"Kick-off"}},
           {"", "budget", {"Riunione di bilancio"}},
           {idClienti, "", {"Vendite", "Kick-off"}},
           {idClienti, "riunione", {"Vendite"}},
           {idClienti, "budget", {}},
           {idVuota, "", {}},
       }) {
    SCOPED_TRACE(c.cerca.toStdString());
    vista->setProperty("cartellaAperta", c.cartella);
    vista->setProperty("cerca", c.cerca);
    b.disegna(w);
    EXPECT_EQ(titoli(), c.attesi);
    // A search that finds nothing says so; an empty folder is just empty.
    const auto trovata = c.cerca.trimmed();
    // Blanks are no search, so the message needs both an empty result and some text left after
    // trimming. The empty folder with no search expects no message, while "budget" inside Clienti
    // expects one.
    const bool detto = c.attesi.empty() && !trovata.isEmpty();
    EXPECT_EQ(mostrato(trova(w, "riunioni.nessuna")), detto);
    // The message quotes the trimmed text, not what was typed: a search with blanks around it is
    // shown without them.
    if (detto) EXPECT_EQ(testo(w, "riunioni.nessuna").toStdString(), "Nessuna riunione con «" + trovata.toStdString() + "».");
    // The counts ignore the search; the page stays on the chosen meeting, also
    // when the open folder is empty.
    std::map<std::string, int> numeri;
    // Inside this loop `c` is a folder's entry and hides the case of the outer loop; the checks
    // after it use the case again.
    for (const auto& c : vista->cartelle())
      numeri[c.toMap()["nome"].toString().toStdString()] = c.toMap()["numero"].toInt();
    EXPECT_EQ(numeri, (std::map<std::string, int>{{"Archivio", 0}, {"Clienti", 2}}));
    EXPECT_TRUE(vista->sceltaPresente());
    EXPECT_EQ(vista->totale(), 3);
    EXPECT_EQ(testo(w, "riunioni.titoloScelta"), "Vendite");
  }
  // Both filters are cleared so that row 2 means the third of the three meetings, Riunione di
  // bilancio. With a filter left on there might be no such row.
  vista->setProperty("cerca", QString());
  vista->setProperty("cartellaAperta", QString());
  b.disegna(w);
  clic(b, w, "riunioni.riga.2");
  EXPECT_EQ(vista->scelta().toStdString(), bilancio.id.testo());
  EXPECT_EQ(testo(w, "riunioni.titoloScelta"), "Riunione di bilancio");
}

TEST_F(FinestraRiunioni, TheFolderListGrowsToFiveRowsThenScrolls) {
  riunione("Una", 0);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // A row is 27 high: three folders give 81, five give 135, and eight stay at 135 because the list
  // scrolls from there on. The cases must go upwards, since each one adds folders to those of the
  // one before and none are removed.
  for (auto [n, altezza] : std::vector<std::pair<int, int>>{{0, 0}, {3, 81}, {5, 135}, {8, 135}}) {
    while (static_cast<int>(riunioni->cartelle().size()) < n) cartella("Cartella " + std::to_string(riunioni->cartelle().size()));
    b.disegna(w);
    EXPECT_EQ(vista->altezzaCartelle(), altezza) << n;
    // With no folders the list is hidden, not merely zero pixels high.
    EXPECT_EQ(mostrato(trova(w, "riunioni.cartelle")), n > 0) << n;
  }
}

TEST_F(FinestraRiunioni, FolderDialogsCreateRenameAndRemove) {
  const auto r = riunione("Kick-off", 0);
  auto* w = apri();
  ASSERT_TRUE(w && vista);

  // A name of blanks creates nothing and the bar's error line says why.
  clic(b, w, "riunioni.nuovaCartella");
  ASSERT_TRUE(vista->domandaAperta());
  ASSERT_TRUE(aperto(w, "riunioni.dialogoNome"));
  EXPECT_EQ(popup(w, "riunioni.dialogoNome")->property("title").toString(), "Nuova cartella");
  digita(b, w, "riunioni.nomeCartella", "   ");
  clic(b, w, "riunioni.salvaNome");
  // The dialog closes even when the name is refused. The reason is given in the bar, so that is
  // where the next check looks.
  EXPECT_FALSE(aperto(w, "riunioni.dialogoNome"));
  EXPECT_TRUE(riunioni->cartelle().empty());
  EXPECT_EQ(testo(w, "riunioni.errore"), "Scrivi un nome per la cartella.");

  // "Annulla" creates nothing either.
  clic(b, w, "riunioni.nuovaCartella");
  digita(b, w, "riunioni.nomeCartella", "Clienti");
  clic(b, w, "riunioni.annullaNome");
  EXPECT_FALSE(vista->domandaAperta());
  EXPECT_TRUE(riunioni->cartelle().empty());

  // From a meeting's menu: the new folder takes the meeting; the list stays on all meetings.
  vista->chiediNuovaCartella(QString::fromStdString(r.id.testo()));
  b.disegna(w);
  // Empty although "Clienti" was typed before the cancel above: text given up in one dialog does
  // not return in the next.
  EXPECT_EQ(testo(w, "riunioni.nomeCartella"), "");
  digita(b, w, "riunioni.nomeCartella", "Clienti");
  clic(b, w, "riunioni.salvaNome");
  ASSERT_EQ(riunioni->cartelle().size(), 1u);
  const auto clienti = riunioni->cartelle()[0];
  EXPECT_EQ(clienti.nome, "Clienti");
  // The folder exists as soon as the dialog is saved, but the meeting's move reaches the
  // controller's list by way of the archive, so it is polled with a drawing pass at each try.
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    return riunioni->elenco().size() == 1 && riunioni->elenco()[0].cartella == clienti.id;
  }));
  EXPECT_EQ(vista->cartellaAperta(), "");
  EXPECT_FALSE(mostrato(trova(w, "riunioni.errore")));  // the new attempt cleared it

  // Rename: the field starts with the current name.
  clic(b, w, "riunioni.cartella.0");
  EXPECT_EQ(vista->cartellaAperta().toStdString(), clienti.id.testo());
  EXPECT_TRUE(mostrato(trova(w, "riunioni.cartella.0.altro")));
  vista->chiediRinomina(QString::fromStdString(clienti.id.testo()));
  b.disegna(w);
  EXPECT_EQ(popup(w, "riunioni.dialogoNome")->property("title").toString(), "Rinomina la cartella");
  EXPECT_EQ(testo(w, "riunioni.nomeCartella"), "Clienti");
  // digita adds to the text already in the field, so typing " 2026" after "Clienti" gives "Clienti
  // 2026". In a field that is not empty, a test has to clear it first if it wants only its own
  // text.
  digita(b, w, "riunioni.nomeCartella", " 2026");
  clic(b, w, "riunioni.salvaNome");
  ASSERT_EQ(riunioni->cartelle().size(), 1u);
  EXPECT_EQ(riunioni->cartelle()[0].nome, "Clienti 2026");
  foto(w, "cartella");

  // Removing the open folder shows all meetings again; the meeting stays, in no folder.
  vista->chiediTogli(QString::fromStdString(clienti.id.testo()));
  b.disegna(w);
  ASSERT_TRUE(aperto(w, "riunioni.conferma"));
  EXPECT_EQ(testo(w, "riunioni.confermaTesto"),
            "Le riunioni restano. La cartella va nel cestino: la recuperi per 30 giorni, e le riunioni tornano dentro.");
  foto(w, "conferma");
  clic(b, w, "riunioni.togli");
  EXPECT_EQ(vista->cartellaAperta(), "");
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    // The list is checked for being non-empty before its first entry is read. The last condition
    // asks that the meeting has lost its folder, not just that the folder is gone from the
    // controller.
    return riunioni->cartelle().empty() && !riunioni->elenco().empty() && !riunioni->elenco()[0].cartella;
  }));
  ASSERT_EQ(nelCestino.size(), 1u);
  // The trash receives the ids of the meetings along with the folder. They are taken before the
  // meetings are released, as afterwards nothing in the meetings would tell which ones had been
  // inside.
  EXPECT_EQ(nelCestino[0].riunioni, std::vector<Uuid>{r.id});
  EXPECT_EQ(titoli(), std::vector<std::string>{"Kick-off"});
}

TEST_F(FinestraRiunioni, TheMoveMenuDisablesWhereTheMeetingAlreadyIs) {
  const auto libera = riunione("Libera", 0);
  const auto dentro = riunione("Dentro", 10);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // Turns a meeting's menu into pairs of name and enabled flag, so one comparison covers the
  // entries, their order and which of them can be chosen.
  auto abilitate = [&](const Riunione& r) {
    std::vector<std::pair<std::string, bool>> v;
    for (const auto& x : vista->vociCartella(QString::fromStdString(r.id.testo())))
      v.emplace_back(x.toMap()["nome"].toString().toStdString(), x.toMap()["abilitata"].toBool());
    return v;
  };
  using V = std::vector<std::pair<std::string, bool>>;
  // Even with no folders the menu has its "Nessuna cartella" entry. It is disabled here because
  // the meeting is already in none: the entry for the present place is the one switched off.
  EXPECT_EQ(abilitate(libera), (V{{"Nessuna cartella", false}}));
  const auto a = cartella("A");
  cartella("B");
  vista->sposta(QString::fromStdString(dentro.id.testo()), QString::fromStdString(a.id.testo()));
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    return abilitate(dentro) == V{{"Nessuna cartella", true}, {"A", false}, {"B", true}};
  }));
  EXPECT_EQ(abilitate(libera), (V{{"Nessuna cartella", false}, {"A", true}, {"B", true}}));
  // An empty folder id means no folder, and takes the meeting out of A.
  vista->sposta(QString::fromStdString(dentro.id.testo()), QString());
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    return abilitate(dentro) == V{{"Nessuna cartella", false}, {"A", true}, {"B", true}};
  }));
}

TEST_F(FinestraRiunioni, TheBarImportsIntoTheOpenFolderAndDropsOnlyLocalFiles) {
  riunione("Una", 0);
  const auto c = cartella("Clienti");
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  clic(b, w, "riunioni.importa");
  vista->setProperty("cartellaAperta", QString::fromStdString(c.id.testo()));
  b.disegna(w);
  clic(b, w, "riunioni.importa");
  // The first click came with all meetings shown and passes no folder; the second came with
  // Clienti open and passes its id. The order in the list tells the two apart.
  EXPECT_EQ(importazioni, (std::vector<std::optional<Uuid>>{std::nullopt, c.id}));
  // A web address alone is not taken: the answer is false and the error line stays empty, so a
  // drop that is not ours is turned down without a word.
  EXPECT_FALSE(vista->rilascia({QUrl("https://esempio.it/audio.m4a")}));
  EXPECT_EQ(testo(w, "riunioni.errore"), "");
}

// The calendar switch binds no setting: it shows the access, read when the
// form opens; turning it on asks again; once granted it stays on, disabled.
TEST_F(FinestraRiunioni, TheCalendarSwitchShowsTheAccessAndAsksForItWhenTurnedOn) {
  riunione("Una", 0);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  clic(b, w, "riunioni.impostazioni");
  ASSERT_TRUE(aperto(w, "riunioni.popoverImpostazioni"));
  auto* levetta = trova(w, "impostazioniRiunioni.calendario");
  ASSERT_TRUE(levetta);
  EXPECT_EQ(levetta->property("text").toString(), "Usa il calendario per titoli e partecipanti");
  // Already one before any click: opening the form asks for the access once in order to show it.
  // The later counts of 2 and 3 build on this.
  EXPECT_EQ(richiesteCalendario, 1);
  EXPECT_FALSE(levetta->property("checked").toBool());
  EXPECT_TRUE(levetta->isEnabled());
  EXPECT_TRUE(mostrato(trova(w, "impostazioniRiunioni.calendarioAssente")));
  EXPECT_TRUE(testo(w, "impostazioniRiunioni.calendarioAssente").startsWith("Il calendario del desktop non risponde"));

  clic(b, w, "impostazioniRiunioni.calendario");  // refused: back to off
  // The click did ask again, and the refusal puts the switch back to off. Checking both tells a
  // refused request apart from a click that did nothing.
  EXPECT_EQ(richiesteCalendario, 2);
  EXPECT_FALSE(levetta->property("checked").toBool());
  foto(w, "impostazioni-senza-calendario");

  calendarioRisponde = true;
  clic(b, w, "impostazioniRiunioni.calendario");
  EXPECT_EQ(richiesteCalendario, 3);
  EXPECT_TRUE(levetta->property("checked").toBool());
  // Once access is granted the switch is on and disabled, so it cannot be used to give the access
  // back.
  EXPECT_FALSE(levetta->isEnabled());
  EXPECT_FALSE(mostrato(trova(w, "impostazioniRiunioni.calendarioAssente")));
  foto(w, "impostazioni-con-calendario");
}

TEST_F(FinestraRiunioni, TheSettingsPopoverStoresEachChangeAtOnce) {
  riunione("Una", 0);
  // One sample stored before the form opens, in the same file the fixture names for the
  // voiceprint. It is what makes the form say 1 of 5 dictations further down.
  nucleo::ArchivioImpronta::aggiorna(std::vector<float>(256, 0.5f), "prova", b.dir / "impronta-voce.json");
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  clic(b, w, "riunioni.impostazioni");
  ASSERT_TRUE(aperto(w, "riunioni.popoverImpostazioni"));
  auto valore = [&](const char* k) { return b.impostazioni->valore(k); };
  for (const char* chiave : {"rilevaChiamate", "fermaAFineChiamata", "proponiTraduzione", "schemaAutomatico",
                             "cancellaAudioRiunioni"}) {
    SCOPED_TRACE(chiave);
    // The value is read before the click and expected to flip, so the check holds whichever way
    // the default of each setting goes.
    const auto prima = valore(chiave).get<bool>();
    clic(b, w, QStringLiteral("impostazioniRiunioni.") + chiave);
    EXPECT_EQ(valore(chiave).get<bool>(), !prima);
  }
  // Signed out, the notes switch and the site button are off.
  EXPECT_FALSE(trova(w, "impostazioniRiunioni.sincronizzaNote")->isEnabled());
  EXPECT_FALSE(trova(w, "impostazioniRiunioni.personale")->isEnabled());
  // A change made elsewhere shows in the form.
  b.impostazioni->assegna("durataMassimaRiunione", 240);
  b.disegna(w);
  EXPECT_EQ(trova(w, "impostazioniRiunioni.durataMassimaRiunione")->property("currentText").toString(), "4 ore");
  auto* lingua = trova(w, "impostazioniRiunioni.linguaMiaRiunioni");
  EXPECT_EQ(lingua->property("currentText").toString(), "Quella dell'interfaccia");
  EXPECT_EQ(lingua->property("count").toInt(), 53);
  EXPECT_EQ(testo(w, "impostazioniRiunioni.impronta"), "Impronta in preparazione (1 di 5 dettature)");
  foto(w, "impostazioni");
  // The credits' links open only web pages, through the application's opener.
  std::vector<std::string> aperti;
  // The opener is installed for the whole process and writes into a local list by reference, so it
  // has to be taken out again before the list goes out of scope.
  piattaforma::Apertura::installaApritore([&](const std::string& u) {
    aperti.push_back(u);
    return true;
  });
  auto* crediti = trova(w, "impostazioniRiunioni.crediti");
  ASSERT_TRUE(crediti);
  for (const auto& caso : prova_link::casi()) {
    aperti.clear();
    // The signal is raised directly, as a click on a link would do, so addresses that appear
    // nowhere in the credits can be tried too.
    ASSERT_TRUE(QMetaObject::invokeMethod(crediti, "linkActivated", Q_ARG(QString, QString::fromStdString(caso.indirizzo))));
    EXPECT_EQ(aperti, caso.apre ? std::vector<std::string>{caso.indirizzo} : std::vector<std::string>{})
        << caso.indirizzo;
  }
  piattaforma::Apertura::installaApritore(nullptr);
  clic(b, w, "impostazioniRiunioni.cancellaImpronta");
  // Deleting removes the file and the line in the form. The setting that recognises the user's
  // voice is left on, as the check below shows: the two are independent.
  EXPECT_FALSE(std::filesystem::exists(b.dir / "impronta-voce.json"));
  EXPECT_FALSE(mostrato(trova(w, "impostazioniRiunioni.impronta")));
  EXPECT_TRUE(valore("riconosciMiaVoce").get<bool>());
  QMetaObject::invokeMethod(popup(w, "riunioni.popoverImpostazioni"), "close");
  b.disegna(w);
  EXPECT_FALSE(aperto(w, "riunioni.popoverImpostazioni"));
}

TEST_F(FinestraRiunioni, ARecordingSelectsItsMeetingAndTheStopButtonCountsItsTime) {
  riunione("Vecchia", 0);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // The filter has to be set before the recording starts: the point is that selecting the new
  // meeting does not depend on its row being in the list.
  vista->setProperty("cerca", "Vecchia");  // the new meeting's row is hidden by the search
  riunioni->impostaRiquadroChiuso(true);
  clic(b, w, "riunioni.registra");
  ASSERT_TRUE(riunioni->registrando());
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    return vista->scelta().toStdString() == riunioni->registrando()->testo();
  }));
  EXPECT_EQ(vista->cerca(), "Vecchia");  // no filter changes
  EXPECT_FALSE(mostrato(trova(w, "riunioni.registra")));
  EXPECT_EQ(vista->testoFerma(), "Ferma · 0:00");
  b.amb.avanza(59s);
  EXPECT_EQ(vista->testoFerma(), "Ferma · 0:59");
  // The clock already stands at 59 seconds, which are taken off here: 3725 seconds in all, shown
  // as 1:02:05. Minutes get a second digit once there are hours, while below an hour they stand as
  // they are.
  b.amb.avanza(std::chrono::seconds(3600 + 2 * 60 + 5 - 59));
  EXPECT_EQ(vista->testoFerma(), "Ferma · 1:02:05");
  b.disegna(w);
  foto(w, "registrazione");
  // The panel kept closed: the bar brings it back, and the button goes.
  ASSERT_TRUE(mostrato(trova(w, "riunioni.riquadro")));
  clic(b, w, "riunioni.riquadro");
  EXPECT_FALSE(riunioni->riquadroChiuso());
  EXPECT_FALSE(mostrato(trova(w, "riunioni.riquadro")));
  clic(b, w, "riunioni.scarta");
  // Clicking calls the callback once and nothing more. The fixture's callback just counts, so the
  // recording is still running when the test ends.
  EXPECT_EQ(scarti, 1);  // the prompt is the panels' own
}

// While a meeting records, its row in the list and the page's header give the
// time recorded so far, as the stop button does (not the 0:00 stored until it
// ends); paused, the time stands and the page says so.
TEST_F(FinestraRiunioni, TheRecordingsRowAndPageHeaderCountItsTimeAndThePageSaysWhenPaused) {
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // Set before recording; with the default the recorder would refuse and alternaPausa below would
  // not reach the paused state.
  registratore->pausaRiesce = true;
  clic(b, w, "riunioni.registra");
  ASSERT_TRUE(riunioni->registrando());
  const auto id = QString::fromStdString(riunioni->registrando()->testo());
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    return vista->elenco()->riga(id) >= 0;
  }));
  // Looks up the row at each call, as its position may change, and reads the duration from the
  // model without needing a drawing pass.
  auto durataInElenco = [&] {
    const auto x = vista->elenco()->index(vista->elenco()->riga(id));
    return vista->elenco()->data(x, velanto::ElencoRiunioni::Durata).toString().toStdString();
  };
  // A place shared by the whole process, from which a page's model takes its services. It is
  // filled before the model is given its meeting and emptied at the end, so that it does not hold
  // this test's controller for the tests that follow.
  velanto::ServiziPaginaRiunione::attuali() = {.riunioni = riunioni};
  velanto::ModelloRiunione pagina;
  pagina.impostaIdRiunione(id);
  ASSERT_TRUE(pagina.trovata());
  EXPECT_EQ(durataInElenco(), "0:00");
  b.amb.avanza(75s);
  EXPECT_EQ(durataInElenco(), "1:15");
  EXPECT_TRUE(pagina.fatti().contains(" · 1:15")) << pagina.fatti().toStdString();
  EXPECT_FALSE(pagina.inPausa());
  // The list's row redraws at the bar's beat.
  QSignalSpy righe(vista->elenco(), &QAbstractItemModel::dataChanged);
  QSignalSpy fatti(&pagina, &velanto::ModelloRiunione::fattiCambiati);
  // QSignalSpy waits in real time with the event loop running, while the virtual clock stands
  // still: what is checked is the repeated signal, not a change of the value.
  ASSERT_TRUE(righe.wait(3000));
  // The page's signal may already have come during the wait above, and wait() counts only new
  // ones, so the count is looked at first.
  ASSERT_TRUE(fatti.count() > 0 || fatti.wait(3000));

  // The page itself, in a window of the test.
  QQmlComponent c(b.motore.get());
  // The qrc address given with this text makes its warnings recognisable to the message handler,
  // so an error in the page fails the test.
  c.setData("import QtQuick\nimport Velanto\nWindow { width: 820; height: 720; visible: true;"
            " PaginaRiunione { objectName: \"pagina\"; anchors.fill: parent } }",
            QUrl(QStringLiteral("qrc:/prova/Pagina.qml")));
  std::unique_ptr<QQuickWindow> finestraPagina(qobject_cast<QQuickWindow*>(c.create()));
  ASSERT_TRUE(finestraPagina) << c.errorString().toStdString();
  trova(finestraPagina.get(), "pagina")->setProperty("idRiunione", id);
  b.disegna(finestraPagina.get());
  EXPECT_EQ(testo(finestraPagina.get(), "rapporto.vuoto"), "Sto registrando. Il report arriva alla fine.");

  // Created just before the pause, so that the signals of the steps above do not count.
  QSignalSpy cambiata(&pagina, &velanto::ModelloRiunione::cambiata);
  esegui([&]() -> Compito<void> { co_await riunioni->alternaPausa(); });
  ASSERT_TRUE(riunioni->inPausa());
  EXPECT_TRUE(pagina.inPausa());
  EXPECT_GE(cambiata.count(), 1);
  b.disegna(finestraPagina.get());
  EXPECT_EQ(testo(finestraPagina.get(), "rapporto.vuoto"), "In pausa. Il report arriva alla fine.");
  b.amb.avanza(30s);
  // Thirty seconds went by on the virtual clock with the pause on, and the time stays at 75
  // seconds.
  EXPECT_EQ(durataInElenco(), "1:15") << "paused, the time stands";
  EXPECT_TRUE(pagina.fatti().contains(" · 1:15")) << pagina.fatti().toStdString();
  esegui([&]() -> Compito<void> { co_await riunioni->alternaPausa(); });
  EXPECT_FALSE(pagina.inPausa());
  b.disegna(finestraPagina.get());
  EXPECT_EQ(testo(finestraPagina.get(), "rapporto.vuoto"), "Sto registrando. Il report arriva alla fine.");
  // The window goes while the controller and the shared services are still in place, so its page
  // does not outlive what it reads.
  finestraPagina.reset();
  b.amb.avanza(5s);
  // 75 seconds before the pause and 5 after it make 1:20. Had the pause been counted, it would
  // read 1:50.
  EXPECT_EQ(durataInElenco(), "1:20");
  esegui([&]() -> Compito<void> { co_await riunioni->alternaRegistrazione(); });
  EXPECT_FALSE(pagina.inPausa());
  velanto::ServiziPaginaRiunione::attuali() = {};
}

// The search field's clear button and text lie inside the field's border.
TEST_F(FinestraRiunioni, TheSearchFieldsClearButtonStaysInsideTheField) {
  riunione("Budget", 0);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  vista->setProperty("cerca", "Bud");
  b.disegna(w);
  auto* campo = trova(w, "riunioni.cerca");
  auto* svuota = trova(w, "riunioni.cerca.svuota");
  auto* scritto = trova(w, "riunioni.cerca.testo");
  ASSERT_TRUE(campo && svuota && scritto);
  ASSERT_TRUE(mostrato(svuota));
  // Field, button and text sit at different levels of the item tree, so their rectangles are
  // compared in scene coordinates.
  const QRectF bordo = campo->mapRectToScene(QRectF(0, 0, campo->width(), campo->height()));
  for (auto* i : {svuota, scritto}) {
    const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    EXPECT_TRUE(bordo.contains(r)) << i->objectName().toStdString() << " " << r.top() << "–" << r.bottom()
                                   << " in " << bordo.top() << "–" << bordo.bottom();
  }
  clic(b, w, "riunioni.cerca.svuota");
  EXPECT_EQ(vista->cerca(), "");
}

// The ask tab in a window of its own, as the meeting page shows it.
struct SchedaInFinestra {
  std::unique_ptr<QQuickWindow> finestra;
  velanto::VistaChiedi* vista = nullptr;
};
// Builds the tab's view from the meetings view, then a window around it. Failures are reported
// here, but the result is returned all the same, so callers assert on the member they need before
// using it.
SchedaInFinestra schedaChiedi(Banco& b, velanto::VistaRiunioni& riunioni, const Uuid& id) {
  QQmlComponent c(b.motore.get());
  c.setData("import QtQuick\nimport Velanto\nWindow { id: radice; required property VistaChiedi vista; width: 560; height: 460;"
            " color: Marchio.sfondo; visible: true; SchedaChiedi { objectName: \"scheda\"; anchors.fill: parent;"
            " vista: radice.vista } }",
            QUrl(QStringLiteral("qrc:/prova/Scheda.qml")));
  SchedaInFinestra s;
  s.vista = qobject_cast<velanto::VistaChiedi*>(riunioni.schedaChiedi(QString::fromStdString(id.testo()), &riunioni));
  EXPECT_TRUE(s.vista);
  // `vista` is a required property of the window, so it has to be given at creation: setting it
  // afterwards would be too late and creation would fail.
  s.finestra.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties({{"vista", QVariant::fromValue(s.vista)}})));
  EXPECT_TRUE(s.finestra) << c.errorString().toStdString();
  if (s.finestra) {
    // Clicks and grabbed pictures need a window that is really exposed, so the helper waits for
    // that before it hands the window over.
    EXPECT_TRUE(prova_qt::esposta(s.finestra.get()));
  }
  return s;
}

// The language model in process: the network client's curl loop needs a real
// thread, which the virtual-time loop of these tests does not give it.
struct ModelloInProva : cervello::ClienteLLM {
  std::vector<std::string> richieste;
  std::string motore() const override { return "prova"; }
  Compito<std::string> completa(cervello::RichiestaLLM r) override {
    // The request is noted before the wait, so a test can tell that it was sent even while the
    // answer is still on its way.
    richieste.push_back(r.sistema + "\n" + r.utente);
    // One second of virtual time: the waiting state lasts until the test moves the clock, so it
    // can be checked without a race.
    co_await fondamenta::dormi(1s);
    // Blanks and a line break surround the text on purpose, as the answer is expected trimmed. It
    // holds both time forms, minutes with seconds and hours with minutes and seconds, and it is no
    // diagram, which the test of the diagram tab relies on.
    co_return "\n Decide Anna [0:45], poi ne parla [1:02:03]. ";
  }
};

TEST_F(FinestraRiunioni, AQuestionGoesToTheModelAndItsCitedTimesBecomeLinks) {
  auto modello = std::make_shared<ModelloInProva>();
  const auto& domande = modello->richieste;
  const auto r = riunione("Budget", 0, {{"Decide Anna.", false}});
  const auto muta = riunione("Muta", 5);
  auto* w = apri();
  ASSERT_TRUE(w && vista);

  // Opened while `cliente` is still null: with a question written and a transcript present, the
  // missing model is the one thing that keeps the button off.
  auto senzaAI = schedaChiedi(b, *vista, r.id);
  ASSERT_TRUE(senzaAI.finestra);
  senzaAI.vista->setProperty("domanda", "Chi decide?");
  EXPECT_FALSE(senzaAI.vista->puoChiedere());  // no language model yet
  cliente = modello;

  auto s = schedaChiedi(b, *vista, r.id);
  ASSERT_TRUE(s.finestra);
  auto* f = s.finestra.get();
  b.disegna(f);
  EXPECT_TRUE(mostrato(trova(f, "chiedi.suggerimento")));
  EXPECT_FALSE(trova(f, "chiedi.invia")->isEnabled());
  digita(b, f, "chiedi.campo", QStringLiteral(" \n "));
  EXPECT_FALSE(trova(f, "chiedi.invia")->isEnabled());  // blanks only
  // Clears the blanks typed above, since digita would add the question after them.
  s.vista->setProperty("domanda", QString());
  digita(b, f, "chiedi.campo", QStringLiteral("Chi decide?"));
  ASSERT_TRUE(trova(f, "chiedi.invia")->isEnabled());
  clic(b, f, "chiedi.invia");
  EXPECT_EQ(s.vista->domanda(), "");  // the field empties at once
  EXPECT_TRUE(s.vista->inAttesa());
  EXPECT_TRUE(mostrato(trova(f, "chiedi.attesa")));
  EXPECT_FALSE(trova(f, "chiedi.invia")->isEnabled());
  // Exactly the model's delay. The answer then still has to be stored and come back to the view,
  // hence the polling that follows.
  b.amb.avanza(1s);
  ASSERT_TRUE(attendi([&] {
    b.disegna(f);
    return s.vista->voci().size() == 1;
  }));
  ASSERT_EQ(domande.size(), 1u);
  EXPECT_NE(domande[0].find("Chi decide?"), std::string::npos);
  EXPECT_NE(domande[0].find("Decide Anna."), std::string::npos);  // the transcript went with it
  const auto voce = s.vista->voci()[0].toMap();
  EXPECT_EQ(voce["domanda"].toString(), "Chi decide?");
  // The times become seconds in the link: 0:45 is 45, and 1:02:03 is 3600 + 120 + 3 = 3723. The
  // visible text stays as the model wrote it.
  EXPECT_EQ(voce["risposta"].toString(),
            "Decide Anna [0:45](velanto-ora:45), poi ne parla [1:02:03](velanto-ora:3723).");
  EXPECT_FALSE(mostrato(trova(f, "chiedi.suggerimento")));
  EXPECT_FALSE(mostrato(trova(f, "chiedi.attesa")));
  b.disegna(f);
  auto foto = f->grabWindow();
  const auto dir = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "artefatti/riunioni";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(foto.save(QString::fromStdString((dir / "chiedi.png").string())));

  // A meeting without transcript: the button stays off, Return still asks.
  auto m = schedaChiedi(b, *vista, muta.id);
  m.vista->setProperty("domanda", "Chi c'era?");
  EXPECT_FALSE(m.vista->puoChiedere());
}

TEST_F(FinestraRiunioni, TimeLinksPlayHalfASecondEarlierOnlyWithAudio) {
  const auto r = riunione("Budget", 0, {{"Decide Anna.", false}});
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  auto s = schedaChiedi(b, *vista, r.id);
  ASSERT_TRUE(s.vista);
  QSignalSpy suona(s.vista, &velanto::VistaChiedi::suonaDa);
  struct Caso {
    QString indirizzo;
    bool conAudio;
    bool gestito;
    std::optional<double> da;
  };
  // Playback starts half a second before the cited time, 44.5 for 45, and the view does not stop
  // at zero: 0 gives -0.5. A link of our scheme counts as handled even when it plays nothing, for
  // want of audio or of a number; a web address is answered with false.
  for (const auto& c : std::vector<Caso>{{"velanto-ora:45", true, true, 44.5},
                                         {"velanto-ora:0", true, true, -0.5},
                                         {"velanto-ora:45", false, true, std::nullopt},
                                         {"velanto-ora:abc", true, true, std::nullopt},
                                         {"https://esempio.it/a", true, false, std::nullopt}}) {
    SCOPED_TRACE(c.indirizzo.toStdString());
    suona.clear();
    s.vista->setProperty("conAudio", c.conAudio);
    EXPECT_EQ(s.vista->apriOra(c.indirizzo), c.gestito);
    // Asserted before the first signal's argument is read, which would not exist if none had come.
    ASSERT_EQ(suona.count(), c.da ? 1 : 0);
    if (c.da) {
      EXPECT_DOUBLE_EQ(suona[0][0].toDouble(), *c.da);
    }
  }
  // Checked over all the cases together: the web address went out once, and none of the time links
  // did, not even the malformed one.
  EXPECT_EQ(fuori, std::vector<std::string>{"https://esempio.it/a"});
}

TEST(RispostaConLink, OnlyOneOrTwoDigitTimesInBracketsBecomeLinks) {
  // The seconds are worked out without a range check: 12:34 gives 754 and 99:99 gives 99 × 60 + 99
  // = 6039. Three digits in front, a single digit for the seconds, a fourth group or missing
  // brackets leave the text as it is. A line break gains two blanks before it, which Markdown
  // reads as a break.
  for (auto [dentro, fuori] : std::vector<std::pair<QString, QString>>{
           {"[12:34]", "[12:34](velanto-ora:754)"},
           {"[00:00]", "[00:00](velanto-ora:0)"},
           {"[99:99]", "[99:99](velanto-ora:6039)"},
           {"[123:45]", "[123:45]"},
           {"[5:7]", "[5:7]"},
           {"[1:02:03:04]", "[1:02:03:04]"},
           {"12:34", "12:34"},
           {"a\nb", "a  \nb"},
       })
    EXPECT_EQ(velanto::VistaChiedi::rispostaConLink(dentro), fuori) << dentro.toStdString();
}

TEST_F(FinestraRiunioni, TheDiagramTabFollowsTheMeetingAndTheController) {
  auto modello = std::make_shared<ModelloInProva>();
  auto r = riunione("Budget", 0, {{"Decide Anna.", false}});
  riunioni->preparaTrascrittore(nullptr);
  b.disegna(nullptr);
  velanto::VistaSchema s(riunioni, r.id, [this] { return cliente != nullptr; });
  // Without a model the button is off and the tab says why.
  EXPECT_FALSE(s.puoCreare());
  EXPECT_TRUE(s.senzaAI());
  cliente = modello;
  // No drawing pass in between: the view asks the function it was given at each call, so a model
  // that arrives later counts at once.
  EXPECT_TRUE(s.puoCreare());
  // In these three states the meeting is still being worked on, so no diagram can be asked for
  // even with a model and a transcript. The meeting is then set back to ready for the steps below.
  for (auto stato : {Riunione::Stato::registrazione, Riunione::Stato::trascrizione, Riunione::Stato::riassunto}) {
    esegui([&]() -> Compito<void> { co_await archivio->aggiorna(r.id, [stato](Riunione& m) { m.stato = stato; }); });
    b.disegna(nullptr);
    EXPECT_FALSE(s.puoCreare());
  }
  esegui([&]() -> Compito<void> {
    co_await archivio->aggiorna(r.id, [](Riunione& m) { m.stato = Riunione::Stato::pronta; });
  });
  b.disegna(nullptr);
  // The model answers no diagram: the controller's text shows.
  s.crea();
  b.disegna(nullptr);
  EXPECT_TRUE(s.inPreparazione());
  EXPECT_FALSE(s.puoCreare());
  // The model's one second. Its answer is plain prose, so the controller ends the preparation with
  // an error and stores no diagram.
  b.amb.avanza(1s);
  b.disegna(nullptr);
  EXPECT_FALSE(s.inPreparazione());
  EXPECT_EQ(s.errore(), "Schema non riuscito: riprova.");
  EXPECT_FALSE(s.conSchema());
  s.impostaErroreSalvataggio(QStringLiteral("Schema non salvato: disco pieno."));
  EXPECT_EQ(s.errore(), "Schema non salvato: disco pieno.");  // the tab's own failure first
}

TEST_F(FinestraRiunioni, AStaleDiagramIsOneMadeFromAnotherTranscriptVersion) {
  auto r = riunione("Budget", 0, {{"Decide Anna.", false}});
  riunioni->preparaTrascrittore(nullptr);
  velanto::VistaSchema s(riunioni, r.id, [] { return true; });
  struct Caso {
    std::int64_t schema;
    std::optional<std::int64_t> riunione;
    bool superato;
  };
  // A meeting without a version counts as version 0: a diagram made from 0 is up to date and one
  // made from 3 is stale. With equal versions it is up to date as well.
  for (const auto& c : std::vector<Caso>{{3, 3, false}, {0, std::nullopt, false}, {3, std::nullopt, true}}) {
    esegui([&]() -> Compito<void> {
      co_await archivio->aggiorna(r.id, [&](Riunione& m) {
        cervello::SchemaRiunione schema;
        schema.titolo = "Budget";
        schema.versioneTrascrizione = c.schema;
        m.schema = schema;
        m.versioneTrascrizione = c.riunione;
      });
    });
    b.disegna(nullptr);
    EXPECT_TRUE(s.conSchema());
    EXPECT_EQ(s.superato(), c.superato) << c.schema;
  }
  EXPECT_TRUE(s.html().contains("<html", Qt::CaseInsensitive));
}

TEST(VistaSchema, OnlyTimeLinksOfOurSchemeJumpAndFileNamesAreSafe) {
  using velanto::VistaSchema;
  EXPECT_EQ(VistaSchema::tempoDaLink(QUrl("velanto://ora/75")), 75.0);
  EXPECT_EQ(VistaSchema::tempoDaLink(QUrl("velanto://ora/1.5")), 1.5);
  // A number is not enough: the scheme and the "ora" part must match too, and what follows must be
  // a number. Anything else gives no time, so the link does not jump.
  for (const char* no : {"velanto://ora/abc", "velanto://altro/75", "https://esempio.it/75", "about:blank"})
    EXPECT_EQ(VistaSchema::tempoDaLink(QUrl(no)), std::nullopt) << no;
  Riunione r;
  r.titolo = "Q3: piano/budget";
  // The colon and the slash, which file systems may refuse or read as a folder, each become a
  // dash; blanks stay. A fixed ending follows the title.
  EXPECT_EQ(VistaSchema::nomeFile(r), "Q3- piano-budget - Schema");
}

// The transcriber as the import queue needs it: present, and doing nothing.
struct TrascriveInProva : nucleo::RiunioniApp::Trascrive {
  Compito<void> trascrivi(Uuid) override { co_return; }
  Compito<void> trascriviConRiprova(Uuid, int, fondamenta::Durata) override { co_return; }
  Compito<int> passataDefinitiva(Uuid, int, bool) override { co_return 0; }
  Compito<std::vector<nucleo::RiunioniApp::Provvisoria>> avanza(Uuid) override {
    co_return std::vector<nucleo::RiunioniApp::Provvisoria>{};
  }
  Compito<void> chiudiFlusso(Uuid) override { co_return; }
  Compito<void> fermaImportate(bool) override { co_return; }
  Compito<bool> grigioPronto() override { co_return false; }
};

TEST(RigaImportazione, ReadingShowsTheWholePercentQueuedAndTranscribingShowTheName) {
  using V = nucleo::CodaImportazioni::Voce;
  struct Caso {
    V::Fase fase;
    QString testo;
    int percentuale;
  };
  // The percentage is cut off, not rounded: 0.999 shows 99, and 100 appears only when reading is
  // complete. An entry waiting or being transcribed has no percentage, written here as -1, and
  // both show the same text.
  const std::vector<Caso> casi{
      {V::Lettura{0}, "Leggo «riunione lunga.m4a»… 0%", 0},
      {V::Lettura{0.999}, "Leggo «riunione lunga.m4a»… 99%", 99},
      {V::Lettura{1.0}, "Leggo «riunione lunga.m4a»… 100%", 100},
      {V::InCoda{}, "In coda: «riunione lunga.m4a»", -1},
      {V::Trascrizione{}, "In coda: «riunione lunga.m4a»", -1},
  };
  for (const auto& c : casi) {
    V v{Uuid::casuale(), "riunione lunga.m4a", std::nullopt, std::nullopt, c.fase, std::nullopt};
    EXPECT_EQ(velanto::VistaRiunioni::testoImportazione(v), c.testo);
    EXPECT_EQ(v.percentuale().value_or(-1), c.percentuale) << c.testo.toStdString();
  }
}

TEST_F(FinestraRiunioni, TheBarListsPendingImportsIntoTheOpenFolderAndCancelsThem) {
  riunione("Una", 0);
  const auto c = cartella("Clienti");
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // Replaces the null given by apri(); without a transcriber the drop below would be refused with
  // a message.
  riunioni->preparaTrascrittore(std::make_shared<TrascriveInProva>());
  // A recording holds the reading: the rows stay where they are.
  esegui([&]() -> Compito<void> { co_await riunioni->alternaRegistrazione(); });
  vista->setProperty("cartellaAperta", QString::fromStdString(c.id.testo()));
  const auto a = b.dir / "riunione con Anna.m4a", d = b.dir / "seconda.wav";
  // A mixed drop is taken for its local files: the web address between them is left out without an
  // error, and the order of the other two is kept.
  EXPECT_TRUE(vista->rilascia({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                               QUrl("https://esempio.it/x.mp3"),
                               QUrl::fromLocalFile(QString::fromStdString(d.string()))}));
  b.disegna(w);
  ASSERT_EQ(riunioni->coda().voci.size(), 2u) << "local files only, in their order";
  for (const auto& v : riunioni->coda().voci) EXPECT_EQ(v.cartella, c.id) << "into the open folder";
  EXPECT_EQ(testo(w, "riunioni.importazione.0.testo"), "Leggo «riunione con Anna.m4a»… 0%");
  EXPECT_TRUE(mostrato(trova(w, "riunioni.importazione.0.barra")));
  EXPECT_EQ(testo(w, "riunioni.importazione.1.testo"), "In coda: «seconda.wav»");
  EXPECT_FALSE(mostrato(trova(w, "riunioni.importazione.1.barra")));

  // The reading is held, so the progress is reported by hand, as the reader would do. 0.999 must
  // give 99 both in the text and on the bar.
  riunioni->avanzamentoImportazione(riunioni->coda().voci[0].id, 0.999);
  b.disegna(w);
  EXPECT_EQ(testo(w, "riunioni.importazione.0.testo"), "Leggo «riunione con Anna.m4a»… 99%");
  EXPECT_EQ(trova(w, "riunioni.importazione.0.barra")->property("value").toDouble(), 99);
  foto(w, "importazioni");

  // The second row goes first: cancelling the first would move the other up to index 0.
  clic(b, w, "riunioni.importazione.1.annulla");
  ASSERT_EQ(riunioni->coda().voci.size(), 1u);
  EXPECT_EQ(riunioni->coda().voci[0].nome, "riunione con Anna.m4a") << "the running one untouched";
  // The row must be gone, not just hidden, so the search for it has to find nothing.
  EXPECT_FALSE(trova(w, "riunioni.importazione.1"));
  clic(b, w, "riunioni.importazione.0.annulla");
  EXPECT_TRUE(riunioni->coda().voci.empty());
  EXPECT_FALSE(trova(w, "riunioni.importazione.0"));
  EXPECT_EQ(testo(w, "riunioni.errore"), "") << "cancelling says nothing";
  // Ends the recording that held the queue, so the test does not leave it open.
  esegui([&]() -> Compito<void> { co_await riunioni->alternaRegistrazione(); });
}

TEST_F(FinestraRiunioni, WithoutTheVoiceADropIsHandledAndTheErrorLineSaysWhy) {
  riunione("Una", 0);
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  // True although nothing is queued: a local file was dropped, so the drop is ours, and the
  // refusal is explained in the error line. A web address alone gets false and no message.
  EXPECT_TRUE(vista->rilascia({QUrl::fromLocalFile(QString::fromStdString((b.dir / "a.m4a").string()))}));
  b.disegna(w);
  EXPECT_TRUE(riunioni->coda().voci.empty());
  EXPECT_EQ(testo(w, "riunioni.errore"),
            "Per importare un audio serve la voce di Velanto: preparala dal menu, «Prepara la voce…».");
}

TEST_F(FinestraRiunioni, ARemovedQuestionGoesToTheTrashAndComesBackInItsPlace) {
  auto r = riunione("Budget", 0, {{"Decide Anna.", false}});
  const auto t0 = r.inizio + 1h;
  const cervello::DomandaRiunione prima{Uuid::casuale(), "Chi decide?", "Anna [0:45].", t0};
  const cervello::DomandaRiunione seconda{Uuid::casuale(), "Quando?", "Entro marzo.", t0 + 5min};
  esegui([&]() -> Compito<void> {
    // Both questions go in with one update, in the order they were asked, which the last checks
    // compare against.
    nucleo::ArchivioRiunioni::Cambio due = [&](Riunione& m) {
      m.aggiungiDomanda(prima);
      m.aggiungiDomanda(seconda);
    };
    co_await archivio->aggiorna(r.id, due);
  });
  auto cestino = velanto::CestinoApp::crea(
      b.dir / "cestino",
      {.dati = b.dir, .riunioni = std::make_shared<velanto::RipristinoDaRiunioni>([this] { return riunioni; })});
  auto* w = apri();
  ASSERT_TRUE(w && vista);
  auto s = schedaChiedi(b, *vista, r.id);
  ASSERT_TRUE(s.finestra);
  // Asks the archive and not the view, so it shows what is really stored even before the tab has
  // caught up.
  auto domande = [&] {
    std::vector<std::string> v;
    esegui([&]() -> Compito<void> {
      auto m = co_await archivio->riunione(r.id);
      if (m && m->domande)
        for (const auto& d : *m->domande) v.push_back(d.domanda);
    });
    return v;
  };

  // A trash that cannot take it: the question stays.
  s.vista->togli(QString::fromStdString(prima.id.testo()));
  b.disegna(s.finestra.get());
  EXPECT_EQ(domande(), (std::vector<std::string>{"Chi decide?", "Quando?"}));

  // From here on the controller has a trash that takes questions, in place of the fixture's
  // folder-only one. The same request as above now succeeds.
  velanto::RiunioniFinestra::collegaCestino(*riunioni, cestino);
  s.vista->togli(QString::fromStdString(prima.id.testo()));
  b.disegna(s.finestra.get());
  EXPECT_EQ(domande(), std::vector<std::string>{"Quando?"});
  ASSERT_TRUE(attendi([&] {
    b.disegna(s.finestra.get());
    return s.vista->voci().size() == 1;
  }));
  ASSERT_EQ(cestino->elenco().size(), 1u);
  const auto elemento = cestino->elenco()[0];
  EXPECT_EQ(elemento.tipo, cervello::ElementoCestino::Tipo::domanda);
  EXPECT_EQ(elemento.titolo, "Chi decide?");
  // The trash keeps the id of the meeting with the question, so that restoring knows where to put
  // it back.
  EXPECT_EQ(elemento.riunione, r.id);

  // The trash's file is read again as it is stored: the question comes back first, as asked.
  auto letto = velanto::CestinoApp::crea(
      b.dir / "cestino",
      {.dati = b.dir, .riunioni = std::make_shared<velanto::RipristinoDaRiunioni>([this] { return riunioni; })});
  // A second trash opened on the same folder finds the element, which shows that it was written to
  // disk and does not live only in the first object.
  ASSERT_EQ(letto->elenco().size(), 1u);
  esegui([&]() -> Compito<void> { co_await letto->ripristina(letto->elenco()[0]); });
  EXPECT_FALSE(letto->errore()) << letto->errore().value_or("");
  EXPECT_TRUE(letto->elenco().empty());
  // The restored question stands before the one that stayed, although it was put back later: it
  // returns to its place and is not added at the end.
  EXPECT_EQ(domande(), (std::vector<std::string>{"Chi decide?", "Quando?"}));
  esegui([&]() -> Compito<void> {
    auto m = co_await archivio->riunione(r.id);
    EXPECT_EQ(m->domande->front(), prima) << "answer and date as they were";
  });
}

}  // namespace
