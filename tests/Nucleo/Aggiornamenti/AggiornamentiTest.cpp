// The self-update on the virtual clock, with a `gh` on PATH serving releases made
// at test time and the real tar, digest and signature checks.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"
#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"
#include "tests/Nucleo/Aggiornamenti/Rilasci.hpp"

namespace nucleo {
namespace {

namespace fs = std::filesystem;
namespace rp = Aggiornamento::prova;
using Caso = Aggiornamenti::Stato::Caso;
using namespace std::chrono_literals;

// Each test gets a temporary home with version 1.0.0 installed, a fake gh that serves the release
// folder, and a key pair to sign with. crea() builds the updater for one executable path.
// Relaunching and quitting are replaced by callbacks that record the call, so a test can follow an
// update to its end without ending the test process.
struct AggiornamentiTest : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  // The process id and test name keep runs apart when tests execute in parallel. The three paths
  // below are built from this one, so it must stay declared before them.
  fs::path radice = fs::temp_directory_path() / ("velanto-agg-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path home = radice / "home";
  fs::path rilascio = radice / "rilascio";
  fs::path bin = radice / "bin";
  // creaRilascio signs with this pair and contesto() hands its public half to the updater, so an
  // undamaged release passes the signature check.
  rp::Chiavi chiavi;
  int terminata = 0, chiusa = 0;
  // The executable and the process id passed to each relaunch, in order of the calls.
  std::vector<std::pair<fs::path, int>> rilanci;
  std::unique_ptr<Aggiornamenti> agg;

  void SetUp() override {
    fs::create_directories(home);
    rp::creaGhFinto(bin, rilascio);
    rp::creaAlbero(radice / "vecchia", "1.0.0");
    // nullopt means the install succeeded. If this assertion fails, GoogleTest skips the test
    // body, so no test runs on a half-made home.
    ASSERT_EQ(PostoInstallazione::installaPerUtente(home, radice / "vecchia", "1.0.0"), std::nullopt);
  }
  void TearDown() override {
    // The updater goes first, so it no longer exists when its install root is deleted.
    agg.reset();
    fs::remove_all(radice);
  }

  Aggiornamenti::Contesto contesto(fs::path eseguibile) {
    Aggiornamenti::Contesto c;
    c.home = home;
    c.eseguibile = std::move(eseguibile);
    c.attuale = "1.0.0";
    // The search path holds just the fake's folder, so a real gh on the machine is not picked up.
    c.path = bin.string();
    c.chiave = chiavi.pubblica();
    // Records the call and returns true, which tells the updater that the relaunch worked; the
    // arguments are ignored.
    c.rilancia = [this](const fs::path& e, int pid, const std::vector<std::string>&) {
      rilanci.emplace_back(e, pid);
      return true;
    };
    c.termina = [this] { ++terminata; };
    return c;
  }
  void crea(fs::path eseguibile = {}) {
    // The executable's location decides how the updater behaves: under the user's install root it
    // can replace itself, under /usr/bin it just gives notice, and in a build folder it is
    // switched off. An empty path selects the first case.
    if (eseguibile.empty()) eseguibile = PostoInstallazione::radicePerUtente(home) / "1.0.0/bin/velanto";
    // The new updater is built before the assignment destroys the previous one.
    agg = std::make_unique<Aggiornamenti>(contesto(eseguibile));
  }
  void controllaAdesso() {
    amb.completa(fondamenta::avvia(amb.principale(), [this] { return agg->controllaAdesso(); }));
  }
  // Returns the link's own target, such as "1.0.0", without resolving it, and throws if the link
  // is missing.
  fs::path corrente() { return fs::read_symlink(PostoInstallazione::radicePerUtente(home) / "current"); }
  // Counts the logged gh calls that start with the given text. The log is shared by every updater
  // a test creates, and a missing file counts as 0.
  int chiamate(const std::string& inizio) {
    std::ifstream in(rilascio / "chiamate");
    int n = 0;
    for (std::string r; std::getline(in, r);) n += r.starts_with(inizio);
    return n;
  }
  // The download folders left in the install root.
  std::vector<std::string> scarichi() {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(PostoInstallazione::radicePerUtente(home)))
      if (e.path().filename().string().starts_with(".scarico-")) r.push_back(e.path().filename().string());
    return r;
  }
  // The closing step handed to avvia; the count shows whether the updater ran it before quitting.
  fondamenta::Compito<void> chiudi() {
    ++chiusa;
    co_return;
  }
};

TEST_F(AggiornamentiTest, OgniArchivioGuastoRifiutatoNienteSostituito) {
  struct Voce {
    rp::Guasto guasto;
    const char* testo;
  };
  // A truncated archive is reported as a checksum failure, so the digest is compared before the
  // archive is opened. A missing signature file already fails at the download.
  const Voce casi[] = {
      {rp::Guasto::checksum, "il checksum non torna"},
      {rp::Guasto::firma, "la firma non torna"},
      {rp::Guasto::troncato, "il checksum non torna"},
      {rp::Guasto::fuoriPrefisso, "l'archivio esce dalla cartella di installazione"},
      {rp::Guasto::collegamentoFuori, "l'archivio esce dalla cartella di installazione"},
      {rp::Guasto::altraVersione, "nell'archivio non c'è Velanto 2.0.0"},
      {rp::Guasto::gonfio, "l'archivio aperto occuperebbe 5 MB, troppi per un aggiornamento"},
      {rp::Guasto::senzaFirmaFile, "download non riuscito"},
  };
  for (const auto& c : casi) {
    // Rewrites the same release folder with one fault per round, and crea() then starts a new
    // updater, so no state carries over from the round before.
    rp::creaRilascio(rilascio, "2.0.0", chiavi, c.guasto);
    crea();
    controllaAdesso();
    EXPECT_EQ(agg->stato.valore(), (Aggiornamenti::Stato{Caso::errore, c.testo})) << c.testo;
    EXPECT_EQ(agg->rigaMenu(), std::string("Aggiornamenti: ") + c.testo);
    // A refused release must leave no trace: the link still names 1.0.0, there is no 2.0.0 folder,
    // nothing is waiting to be installed, and the download folder is gone.
    EXPECT_EQ(corrente(), "1.0.0") << c.testo;
    EXPECT_FALSE(fs::exists(PostoInstallazione::radicePerUtente(home) / "2.0.0")) << c.testo;
    EXPECT_FALSE(agg->nuova());
    EXPECT_TRUE(rilanci.empty());
    EXPECT_EQ(terminata, 0);
    EXPECT_TRUE(scarichi().empty()) << c.testo;
  }
  // A second refusal leaves no more than the first.
  controllaAdesso();
  EXPECT_TRUE(scarichi().empty());
  // Nothing was unpacked beside the install root.
  EXPECT_FALSE(fs::exists(home / ".local/lib/fuori"));
  // The path above lies beside the install root, this one directly inside it; an entry escaping
  // from a download folder could land in either.
  EXPECT_FALSE(fs::exists(home / ".local/lib/velanto/fuori"));
}

TEST_F(AggiornamentiTest, ControlloManualeScaricaVerificaESostituisce) {
  rp::creaRilascio(rilascio, "2.0.0", chiavi, rp::Guasto::nessuno);
  crea();
  std::vector<Caso> visti;
  auto s = agg->stato.osserva([&](const Aggiornamenti::Stato& x) { visti.push_back(x.caso); });
  // The quiet check answers false throughout, so this also shows that a manual check installs
  // without waiting for a quiet moment.
  agg->avvia([] { return false; }, [this] { return chiudi(); });
  // Real time, for the printed figure alone; no expectation depends on it.
  const auto inizio = std::chrono::steady_clock::now();
  controllaAdesso();
  std::printf("controllo, scaricamento, verifiche e scambio con il gh finto: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - inizio)
                                         .count()));
  // The first aggiornata is the state before the check. The others follow the steps in order, and
  // pronta passes straight on to installa.
  EXPECT_EQ(visti, (std::vector<Caso>{Caso::aggiornata, Caso::controllo, Caso::scarica, Caso::pronta, Caso::installa}));
  EXPECT_EQ(corrente(), "2.0.0");
  // The command's link goes through "current" and is relative. Moving "current" is therefore
  // enough to switch versions, and this link never needs to change.
  EXPECT_EQ(fs::read_symlink(home / ".local/bin/velanto"), "../lib/velanto/current/bin/velanto");
  ASSERT_EQ(rilanci.size(), 1u);
  EXPECT_EQ(rilanci[0].first, PostoInstallazione::eseguibileCorrente(home));
  // No pid was set in the context, so the relaunch waits for the running process itself.
  EXPECT_EQ(rilanci[0].second, ::getpid());
  EXPECT_EQ(chiusa, 1);
  EXPECT_EQ(terminata, 1);
  // The prefix stops at --dir because the folder name after it differs from run to run.
  EXPECT_EQ(chiamate("release download v2.0.0 --repo morvalesolutionssrl/velanto --dir"), 1);
  EXPECT_TRUE(scarichi().empty());
}

TEST_F(AggiornamentiTest, GliScaricamentiDiUnaVoltaSiTolgonoAllAvvio) {
  const auto radiceUtente = PostoInstallazione::radicePerUtente(home);
  // Two kinds of leftover: an archive already unpacked and one half downloaded. The .altro folder
  // does not have the download prefix and must survive.
  rp::creaAlbero(radiceUtente / ".scarico-a1B2c3/estratto", "2.0.0");
  fs::create_directories(radiceUtente / ".scarico-Z9y8x7");
  std::ofstream(radiceUtente / ".scarico-Z9y8x7" / rp::nomeArchivio("2.0.0")) << "mezzo archivio";
  fs::create_directories(radiceUtente / ".altro");
  // A package manager's copy has no install root of its own: nothing is touched.
  crea("/usr/bin/velanto");
  EXPECT_EQ(scarichi().size(), 2u);
  // The cleaning happens in the constructor: avvia is never called here.
  crea();
  EXPECT_TRUE(scarichi().empty());
  EXPECT_TRUE(fs::exists(radiceUtente / ".altro"));
  EXPECT_TRUE(fs::exists(radiceUtente / "1.0.0/bin/velanto"));
  EXPECT_EQ(corrente(), "1.0.0");
}

TEST_F(AggiornamentiTest, GiroSulTempoVirtuale) {
  rp::creaRilascio(rilascio, "2.0.0", chiavi, rp::Guasto::nessuno);
  crea();
  bool quiete = false;
  // quiete is captured by reference, so changing the variable later changes what the running loop
  // sees.
  agg->avvia([&] { return quiete; }, [this] { return chiudi(); });
  // Twice: one loop only.
  agg->avvia([&] { return quiete; }, [this] { return chiudi(); });
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(agg->stato.valore().caso, Caso::aggiornata);
  // The first check falls exactly 60 virtual seconds after the start: none after 59, one after 60.
  amb.avanza(59s);
  EXPECT_EQ(chiamate("release view"), 0);
  amb.avanza(1s);
  EXPECT_EQ(chiamate("release view"), 1);
  EXPECT_EQ(agg->stato.valore(), (Aggiornamenti::Stato{Caso::pronta, "2.0.0"}));
  // Only the verified tree waits, in the one download folder.
  ASSERT_EQ(scarichi().size(), 1u);
  ASSERT_TRUE(agg->nuova());
  std::vector<std::string> tenuti;
  // nuova() is the unpacked tree, so its parent is the download folder. The archive and its
  // signature are already deleted, and "estratto" is all that remains.
  for (const auto& e : fs::directory_iterator(agg->nuova()->parent_path())) tenuti.push_back(e.path().filename());
  EXPECT_EQ(tenuti, std::vector<std::string>{"estratto"});
  EXPECT_EQ(agg->rigaMenu(), "Aggiornamento 2.0.0 pronto: si installa quando non detti");
  EXPECT_EQ(agg->titoloControlla(), "Controlla gli aggiornamenti (ce n'è già uno pronto)");
  // The next hour's check finds the same version: ready again, nothing downloaded.
  amb.avanza(3600s);
  EXPECT_EQ(chiamate("release view"), 2);
  EXPECT_EQ(chiamate("release download"), 1);
  EXPECT_EQ(agg->stato.valore().caso, Caso::pronta);
  // With automatico off, the ready version stays where it is even through 60 quiet seconds, and
  // the menu line no longer promises an install.
  agg->automatico = false;
  EXPECT_EQ(agg->rigaMenu(), "Aggiornamento 2.0.0 pronto");
  quiete = true;
  amb.avanza(60s);
  EXPECT_EQ(terminata, 0);
  agg->automatico = true;
  // Once automatico is on again, the install does not happen at once, although quiete was already
  // true: nothing after 29 seconds, and it is done after 30.
  amb.avanza(29s);
  EXPECT_EQ(terminata, 0);
  amb.avanza(1s);
  EXPECT_EQ(terminata, 1);
  EXPECT_EQ(corrente(), "2.0.0");
  EXPECT_TRUE(scarichi().empty());
}

TEST_F(AggiornamentiTest, RisposteDiGhEVersioni) {
  rp::creaRilascio(rilascio, "2.0.0", chiavi, rp::Guasto::nessuno);
  struct Voce {
    std::string errore;  // gh's standard error; empty: it answers
    std::string tag;
    Aggiornamenti::Stato atteso;
  };
  // The first two cases make gh fail and match a part of its error text to a message. The others
  // change the tag: the same version, an older one and a pre-release all count as up to date, even
  // 2.0.0-beta over 1.0.0.
  const Voce casi[] = {
      {"error: not logged in, run gh auth login", "", {Caso::errore, "gh non è collegato (gh auth login)"}},
      {"error connecting to api.github.com", "", {Caso::errore, "GitHub non risponde"}},
      {"", "1.0.0", {Caso::aggiornata, ""}},
      {"", "0.9.9", {Caso::aggiornata, ""}},
      {"", "2.0.0-beta", {Caso::aggiornata, ""}},
  };
  for (const auto& c : casi) {
    // Removes the error left by the previous round, or gh would go on failing; removing a file
    // that is not there is not an error.
    fs::remove(rilascio / "errore");
    if (!c.errore.empty()) std::ofstream(rilascio / "errore") << c.errore;
    // Replaces the release's answer: for the tag 1.0.0 the file holds
    // {"tagName":"1.0.0","assets":[]}. An empty tag leaves the existing file in place.
    if (!c.tag.empty())
      std::ofstream(rilascio / "view.json") << R"({"tagName":")" << c.tag << R"(","assets":[]})";
    crea();
    const auto inizio = std::chrono::steady_clock::now();
    controllaAdesso();
    std::printf("controllo con il gh finto: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - inizio)
                                           .count()));
    EXPECT_EQ(agg->stato.valore(), c.atteso) << c.errore << c.tag;
  }
  EXPECT_EQ(chiamate("release download"), 0);
  auto c = contesto(PostoInstallazione::radicePerUtente(home) / "1.0.0/bin/velanto");
  // An explicit list of gh locations takes the place of the search: the fake is still on c.path
  // but is not found.
  c.percorsiGh = std::vector<fs::path>{bin / "assente"};
  agg = std::make_unique<Aggiornamenti>(c);
  controllaAdesso();
  EXPECT_EQ(agg->stato.valore(), (Aggiornamenti::Stato{Caso::errore, "manca gh (sudo apt install gh, poi gh auth login)"}));
  // A package manager's copy without gh: no notice, no error.
  c.eseguibile = "/usr/bin/velanto";
  agg = std::make_unique<Aggiornamenti>(c);
  // The same missing gh is an error for a copy that updates itself, but is passed over for a
  // packaged copy, which the package manager looks after.
  controllaAdesso();
  EXPECT_EQ(agg->stato.valore(), (Aggiornamenti::Stato{Caso::aggiornata, ""}));
}

TEST_F(AggiornamentiTest, CopiaDiPacchettoSoloAvvisoCopiaDiProvaSpenta) {
  rp::creaRilascio(rilascio, "2.0.0", chiavi, rp::Guasto::nessuno);
  crea("/usr/bin/velanto");
  agg->avvia([] { return true; }, [this] { return chiudi(); });
  // One second past the first check. The quiet check answers true, yet a packaged copy stops at
  // the notice and downloads nothing.
  amb.avanza(61s);
  EXPECT_EQ(agg->stato.valore(), (Aggiornamenti::Stato{Caso::disponibile, "2.0.0"}));
  EXPECT_EQ(agg->rigaMenu(), "Velanto 2.0.0 è disponibile: aggiornala con il gestore dei pacchetti");
  EXPECT_EQ(chiamate("release download"), 0);
  controllaAdesso();
  EXPECT_EQ(terminata, 0);

  crea(radice / "build/Velanto/velanto");
  agg->avvia([] { return true; }, [this] { return chiudi(); });
  // Two hours would be enough for several checks; a copy run from a build folder makes none,
  // neither at the start nor later.
  amb.avanza(2h);
  EXPECT_EQ(agg->stato.valore().caso, Caso::spento);
  EXPECT_EQ(agg->titoloControlla(), "Controlla gli aggiornamenti (spento in questa copia di prova)");
  EXPECT_EQ(agg->rigaMenu(), std::nullopt);
  EXPECT_EQ(chiamate("release view"), 2);  // the package copy's two checks only
}

TEST(AggiornamentiTesti, RigheETitoli) {
  fondamenta::prova::Ambiente amb;
  // Neither avvia nor a check is called on this object, so the invented paths are enough: the test
  // sets states by hand and reads the texts back.
  Aggiornamenti a(Aggiornamenti::Contesto{.home = "/h", .eseguibile = "/x"});
  struct Voce {
    Aggiornamenti::Stato s;
    std::optional<std::string> riga;
    std::string titolo;
  };
  // An empty riga means that the menu shows no update line, while the title of the check command
  // is present in every state.
  const Voce casi[] = {
      {{Caso::scarica, "2.0.0"}, "Aggiornamento: scarico Velanto 2.0.0", "Controlla gli aggiornamenti (sto scaricando)"},
      {{Caso::installa, "2.0.0"}, "Aggiornamento: installo Velanto 2.0.0", "Controlla gli aggiornamenti (sto installando)"},
      {{Caso::errore, "x"}, "Aggiornamenti: x", "Controlla gli aggiornamenti…"},
      {{Caso::aggiornata, ""}, std::nullopt, "Controlla gli aggiornamenti…"},
      {{Caso::controllo, ""}, std::nullopt, "Controllo gli aggiornamenti…"},
  };
  for (const auto& c : casi) {
    a.stato.imposta(c.s);
    EXPECT_EQ(a.rigaMenu(), c.riga);
    EXPECT_EQ(a.titoloControlla(), c.titolo);
  }
}

// The real swap into a temporary home and the real relaunch of the tiny program
// the new version carries, once the process it waits for has ended.
TEST(AggiornamentiReale, SostituzioneERilancio) {
  fondamenta::prova::Ambiente amb;
  const auto radice = fs::temp_directory_path() / ("velanto-agg-reale-" + std::to_string(::getpid()));
  const auto home = radice / "home";
  const auto segnale = radice / "segnale";
  rp::Chiavi chiavi;
  rp::creaGhFinto(radice / "bin", radice / "rilascio");
  // The last argument gives the new version's program the file to write once it starts; that file
  // is the evidence of the relaunch.
  rp::creaRilascio(radice / "rilascio", "2.0.0", chiavi, rp::Guasto::nessuno, segnale);
  rp::creaAlbero(radice / "vecchia", "1.0.0");
  ASSERT_EQ(PostoInstallazione::installaPerUtente(home, radice / "vecchia", "1.0.0"), std::nullopt);
  // The process the relaunch waits for: already ended and reaped.
  const pid_t figlio = ::fork();
  // _exit leaves the child without running the exit handlers or flushing the buffers it copied
  // from the test process.
  if (figlio == 0) ::_exit(0);
  ::waitpid(figlio, nullptr, 0);
  Aggiornamenti::Contesto c;
  c.home = home;
  c.eseguibile = PostoInstallazione::radicePerUtente(home) / "1.0.0/bin/velanto";
  c.attuale = "1.0.0";
  c.path = (radice / "bin").string();
  c.chiave = chiavi.pubblica();
  // The relaunch waits for this process to end. With the default, the test's own pid, the new
  // program could not start while the test is still waiting for it. c.rilancia is left unset, so
  // the real relaunch runs.
  c.pid = figlio;
  int terminata = 0;
  c.termina = [&] { ++terminata; };
  Aggiornamenti agg(c);
  amb.completa(fondamenta::avvia(amb.principale(), [&] { return agg.controllaAdesso(); }));
  EXPECT_EQ(terminata, 1);
  EXPECT_EQ(fs::read_symlink(PostoInstallazione::radicePerUtente(home) / "current"), "2.0.0");
  // The old version's folder stays on disk after the swap; just the "current" link has moved.
  EXPECT_TRUE(fs::exists(PostoInstallazione::radicePerUtente(home) / "1.0.0/bin/velanto"));
  std::string letto;
  // The relaunched program is a separate process that the virtual clock does not control, so the
  // wait uses real time, for 20 seconds at most.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limite) {
    std::ifstream in(segnale);
    // The file may be missing or still empty when it is first read, so the loop goes on until
    // there is a line with text. If time runs out, letto stays empty and the check below fails.
    if (std::getline(in, letto) && !letto.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(letto, "avviato 2.0.0");
  const auto voce = home / ".local/share/applications/velanto.desktop";
  std::ifstream in(voce);
  std::string desktop((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The desktop entry starts the program through the path of the current version, so it remains
  // right after later updates. A missing entry reads as an empty string and fails here.
  EXPECT_NE(desktop.find("Exec=\"" + PostoInstallazione::eseguibileCorrente(home).string() + "\""), std::string::npos);
  fs::remove_all(radice);
}

}  // namespace
}  // namespace nucleo
