// The real Secret Service (gnome-keyring unlocked in the desktop harness).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "Piattaforma/Processi/Comando.hpp"
#include "tests/BusDiProva.hpp"
#include "tests/Harness.hpp"

using namespace piattaforma;
using namespace std::chrono_literals;

namespace {

std::string secretTool(const std::string& argomenti) {
  std::string r;
  if (FILE* f = popen(("secret-tool " + argomenti + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::size_t n = fread(buf, 1, sizeof buf, f)) r.append(buf, n);
    pclose(f);
  }
  return r;
}

// Item names of the tests' own: never the ones the application stores keys under.
const std::string kServizio = "velanto-prova-chiave", kAccount = "velanto-prova";

TEST(SecretService, StoresReadsReplacesAndDeletesAKeyUnderTheGivenNames) {
  VELANTO_SOLO_NEL_HARNESS();
  auto p = creaPortachiaviSegreti();
  const std::string servizio = kServizio, account = kAccount;
  p->cancella(servizio, account);
  EXPECT_FALSE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), std::nullopt);

  p->salva(servizio, account, "sk-ant-prova-1");
  EXPECT_TRUE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), "sk-ant-prova-1");
  // Other tools find it by the same attributes.
  EXPECT_EQ(secretTool("lookup service " + kServizio + " account " + kAccount), "sk-ant-prova-1");

  p->salva(servizio, account, "sk-ant-prova-2");
  EXPECT_EQ(p->leggi(servizio, account, false), "sk-ant-prova-2");
  EXPECT_EQ(p->leggi(kServizio + "-altro", account, false), std::nullopt);

  EXPECT_TRUE(p->cancella(servizio, account));
  EXPECT_FALSE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), std::nullopt);
  EXPECT_FALSE(p->cancella(servizio, account));
}

// A keyring whose password was wrong at login: its collection stays locked. The
// test starts a private session bus with such a keyring and runs itself inside it,
// with a bus monitor that records every unlock request. A read that may not ask
// must send none; the interactive read that follows must send one (the prompter
// cannot start there, so it fails at once), which shows the monitor sees them.
constexpr const char* kScriptBloccato = R"sh(set -u
ha() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "$1"; }
attendi() { for i in $(seq 200); do "$@" && return 0; sleep 0.05; done; echo "segreti: attesa di $* scaduta"; exit 1; }
printf %s giusta | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & K=$!
attendi ha true
printf %s sk-ant-chiusa | secret-tool store --label=velanto-prova-chiave service velanto-prova-chiave account velanto-prova || exit 1
kill $K; wait $K 2>/dev/null; attendi ha false
printf %s sbagliata | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & K=$!
attendi ha true
dbus-monitor --session "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'" >monitor.log 2>&1 & M=$!
attendi grep -q NameAcquired monitor.log
VELANTO_PROVA_BLOCCATO=muto "$1" --gtest_filter=SecretService.ALockedCollectionShowsItsItemsButNotTheirSecrets; R=$?
VELANTO_PROVA_BLOCCATO=chiede "$1" --gtest_filter=SecretService.ALockedCollectionShowsItsItemsButNotTheirSecrets || R=1
attendi grep -q member=Unlock monitor.log
SBLOCCHI=$(grep -c member=Unlock monitor.log)
kill $M $K; wait $K 2>/dev/null
[ "$SBLOCCHI" = 1 ] || { echo "richieste di sblocco: $SBLOCCHI (attesa 1, quella interattiva)"; R=1; }
exit $R
)sh";

TEST(SecretService, ALockedCollectionShowsItsItemsButNotTheirSecrets) {
  if (const char* modo = std::getenv("VELANTO_PROVA_BLOCCATO")) {
    auto p = creaPortachiaviSegreti();
    EXPECT_TRUE(p->esiste(kServizio, kAccount));
    EXPECT_EQ(p->leggi(kServizio, kAccount, std::string(modo) == "chiede"), std::nullopt);
    return;
  }
  VELANTO_SOLO_NEL_HARNESS();
  namespace fs = std::filesystem;
  fs::path radice = fs::temp_directory_path() / ("velanto-bloccato-" + std::to_string(::getpid()));
  fs::create_directories(radice / "run");
  fs::permissions(radice / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(radice / "bloccato.sh") << kScriptBloccato;
  char io[4096];
  ssize_t n = ::readlink("/proc/self/exe", io, sizeof io - 1);
  ASSERT_GT(n, 0);
  io[n] = 0;
  std::string r = radice.string();
  std::string comando = "cd '" + r + "' && env -i PATH=/usr/bin:/bin HOME='" + r + "' XDG_RUNTIME_DIR='" + r +
                        "/run' XDG_DATA_HOME='" + r + "/dati' XDG_CONFIG_HOME='" + r + "/config' XDG_CACHE_HOME='" + r +
                        "/cache' dbus-run-session -- bash '" + r + "/bloccato.sh' '" + io + "' 2>&1";
  std::string uscita;
  int stato = -1;
  if (FILE* f = popen(comando.c_str(), "r")) {
    char buf[512];
    while (std::size_t k = fread(buf, 1, sizeof buf, f)) uscita.append(buf, k);
    stato = pclose(f);
  }
  fs::remove_all(radice);
  EXPECT_EQ(stato, 0) << uscita;
  EXPECT_EQ(uscita.find("FAILED"), std::string::npos) << uscita;
  EXPECT_NE(uscita.find("[  PASSED  ] 1 test"), std::string::npos) << uscita;
}

// The small keyrings of the tests, started by a bus of the test's own.
const std::string kCartellaFinti = std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/PortachiaviDesktop/";

// The test's own run of this program on another bus, with `ambiente` added;
// true when the one test named passed there.
bool passaSulBus(const prova_bus::BusDiProva& bus, const std::string& prova, const std::string& variabile,
                 std::string& uscita) {
  char io[4096];
  ssize_t n = ::readlink("/proc/self/exe", io, sizeof io - 1);
  if (n <= 0) return false;
  io[n] = 0;
  auto r = piattaforma::eseguiComando(io, {"--gtest_filter=" + prova}, std::chrono::seconds(120),
                                      {.conErrori = true,
                                       .ambiente = {{"DBUS_SESSION_BUS_ADDRESS", bus.indirizzo()}, {variabile, "1"}}});
  uscita = r.uscita + r.errori;
  return r.stato == 0 && uscita.find("[  PASSED  ] 1 test") != std::string::npos;
}

// Starts the test bus's keyring before the calls, so that its start is not one of
// their round trips: the bus answers once the keyring owns its name.
::testing::AssertionResult avviaPortachiavi(const prova_bus::BusDiProva& bus) {
  auto avvio = piattaforma::eseguiComando(
      "/usr/bin/dbus-send",
      {"--bus=" + bus.indirizzo(), "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
       "org.freedesktop.DBus.StartServiceByName", "string:org.freedesktop.secrets", "uint32:0"},
      std::chrono::seconds(60), {.conErrori = true});
  if (avvio.stato == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "il portachiavi non è partito: " << avvio.uscita << avvio.errori;
}

// The test under way, run again on a bus of its own whose keyring is the slow
// one started with `argomenti`, with `variabile` set: the run's half on that bus.
void passaSulPortachiaviLento(const std::string& argomenti, const std::string& variabile) {
  prova_bus::BusDiProva bus(false, [&](const std::filesystem::path& servizi) {
    prova_bus::servizioPython(servizi, "org.freedesktop.secrets", kCartellaFinti + "portachiavi_lento.py", argomenti);
  });
  ASSERT_FALSE(bus.indirizzo().empty()) << "il bus di prova non è partito";
  ASSERT_TRUE(avviaPortachiavi(bus));
  const auto* prova = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string uscita;
  EXPECT_TRUE(passaSulBus(bus, std::string(prova->test_suite_name()) + "." + prova->name(), variabile, uscita))
      << uscita;
}

// A desktop with no default keyring (a minimal one): storing a key makes the
// keyring ask for the new keyring's password in a window of its own. The call
// waits for the user, well past its bound, says so to its caller while the
// window is open, and stores the key once it is answered; when the user cancels
// the window instead, the call fails as cancelled, stores nothing and says so in
// one log line, without the key; a window answered and then a failure of the
// keyring's is that failure, not a cancel. The keyring is a small one of the
// test's, started by the test's own bus; the user answers it, or cancels it,
// three seconds later.
enum class Finestra { risposta, annullata, rispostaPoiGuasto };
const char* nome(Finestra f) {
  return f == Finestra::risposta ? "Risposta" : f == Finestra::annullata ? "Annullata" : "RispostaPoiGuasto";
}
void PrintTo(Finestra f, std::ostream* o) { *o << nome(f); }
class NuovoPortachiavi : public ::testing::TestWithParam<Finestra> {};

TEST_P(NuovoPortachiavi, WhileTheKeyringAsksForThePasswordOfANewKeyringTheCallWaitsForTheUser) {
  const bool annulla = GetParam() == Finestra::annullata;
  const bool guasto = GetParam() == Finestra::rispostaPoiGuasto;
  if (std::getenv("VELANTO_PROVA_CHIEDE")) {
    std::vector<bool> avvisi;
    AvvisoRichiesta avviso([&](bool chiede) { avvisi.push_back(chiede); });
    auto p = creaPortachiaviSegreti({.limite = 1000ms, .riposo = 0ms});
    if (!annulla && !guasto) {
      EXPECT_NO_THROW(p->salva(kServizio, kAccount, "sk-dopo-la-password"));
    } else {
      try {
        p->salva(kServizio, kAccount, "sk-dopo-la-password");
        ADD_FAILURE() << "doveva fallire";
      } catch (const ErroreSegreto& e) {
        // The keyring's failure is the one a failed call to it gives.
        EXPECT_EQ(e.codice(), annulla ? ErroreSegreto::kAnnullata : ErroreSegreto::kNonDisponibile) << e.messaggio();
      }
    }
    EXPECT_EQ(avvisi, (std::vector<bool>{true, false}));
    return;
  }
  VELANTO_SOLO_NEL_HARNESS();
  std::filesystem::path segreto;
  prova_bus::BusDiProva bus(false, [&](const std::filesystem::path& servizi) {
    segreto = servizi.parent_path() / "segreto";
    prova_bus::servizioPython(servizi, "org.freedesktop.secrets", kCartellaFinti + "portachiavi_chiede.py",
                              "3 " + segreto.string() + (annulla ? " annulla" : guasto ? " guasto" : ""));
  });
  ASSERT_FALSE(bus.indirizzo().empty()) << "il bus di prova non è partito";
  const auto* prova = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string uscita;
  EXPECT_TRUE(
      passaSulBus(bus, std::string(prova->test_suite_name()) + "." + prova->name(), "VELANTO_PROVA_CHIEDE", uscita))
      << uscita;
  std::ifstream f(segreto, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), annulla || guasto ? "" : "sk-dopo-la-password");
  const std::string riga =
      "salvataggio di " + kServizio + ": la richiesta del portachiavi del desktop è stata annullata";
  std::size_t righe = 0;
  for (auto i = uscita.find(riga); i != std::string::npos; i = uscita.find(riga, i + 1)) ++righe;
  EXPECT_EQ(righe, annulla ? 1u : 0u) << uscita;
  EXPECT_EQ(uscita.find("sk-dopo-la-password"), std::string::npos) << uscita;
}

INSTANTIATE_TEST_SUITE_P(Richiesta, NuovoPortachiavi,
                         ::testing::Values(Finestra::risposta, Finestra::annullata, Finestra::rispostaPoiGuasto),
                         [](const auto& i) { return std::string(nome(i.param)); });

// A slow keyring, answering each call 0.3 s after it came: one read is some seven
// round trips, longer all together than the bound, each well within it. The read
// is not taken for silence and brings the key. The keyring is a small one of the
// test's, started by the test's own bus before the read, so that its start is not
// one of the round trips.
TEST(SecretService, ASlowKeyringIsReadInFullWhenEachAnswerIsWithinTheBound) {
  if (std::getenv("VELANTO_PROVA_LENTO")) {
    auto p = creaPortachiaviSegreti({.limite = 1500ms, .riposo = 3600s});
    const auto inizio = std::chrono::steady_clock::now();
    const auto passati = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inizio);
    };
    try {
      EXPECT_EQ(p->leggi(kServizio, kAccount, true), "sk-lento");
    } catch (const ErroreSegreto& e) {
      ADD_FAILURE() << "lettura fallita dopo " << passati().count() << " ms: " << e.messaggio();
    }
    // Longer than the bound: otherwise the test shows nothing.
    EXPECT_GT(passati(), 1500ms);
    return;
  }
  VELANTO_SOLO_NEL_HARNESS();
  passaSulPortachiaviLento("0.3 " + kServizio + "/" + kAccount + "=sk-lento", "VELANTO_PROVA_LENTO");
}

// A keyring that answers the call's first step (the service's properties) and then
// only sends signals, every 0.2 s: signals are no answer to the call, which fails at
// its bound as one that does not answer, not at D-Bus's own 25 s as a keyring
// that is not there (a present key would then read as missing, and nothing would
// ask again). The keyring is a small one of the test's, started by its own bus.
TEST(SecretService, AKeyringThatOnlySendsSignalsFailsTheCallAtItsBound) {
  if (std::getenv("VELANTO_PROVA_SEGNALI")) {
    auto p = creaPortachiaviSegreti({.limite = 1000ms, .riposo = 3600s});
    const auto inizio = std::chrono::steady_clock::now();
    try {
      p->leggi(kServizio, kAccount, true);
      ADD_FAILURE() << "doveva non rispondere";
    } catch (const ErroreSegreto& e) {
      EXPECT_EQ(e.codice(), ErroreSegreto::kNonRisponde) << e.messaggio();
    }
    const auto passati =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inizio);
    std::printf("portachiavi che manda solo segnali: non risponde dopo %lld ms\n",
                static_cast<long long>(passati.count()));
    // Well short of D-Bus's 25 s, with room for a loaded machine.
    EXPECT_LT(passati, 20s);
    return;
  }
  VELANTO_SOLO_NEL_HARNESS();
  passaSulPortachiaviLento("0.1 " + kServizio + "/" + kAccount + "=sk-mai --segnali", "VELANTO_PROVA_SEGNALI");
}

// A keyring that owns its name but never answers (it is started on demand by the
// test's own bus): a call fails at its bound as one that does not answer, and
// the next ones fail at once, without waiting for it again.
TEST(SecretService, AKeyringThatNeverAnswersFailsTheCallAtItsBoundAndTheNextAtOnce) {
  if (std::getenv("VELANTO_PROVA_MUTO")) {
    auto p = creaPortachiaviSegreti({.limite = 1000ms, .riposo = 3600s});
    // Without a bound the first one would wait for D-Bus's 25 s and fail as a
    // keyring that is not there.
    for (int i = 0; i < 3; ++i) {
      try {
        p->esiste(kServizio, kAccount);
        ADD_FAILURE() << "doveva non rispondere";
      } catch (const ErroreSegreto& e) {
        EXPECT_EQ(e.codice(), ErroreSegreto::kNonRisponde) << "chiamata " << i << ": " << e.messaggio();
      }
    }
    return;
  }
  VELANTO_SOLO_NEL_HARNESS();
  prova_bus::BusDiProva bus(false, [&](const std::filesystem::path& servizi) {
    prova_bus::servizioPython(servizi, "org.freedesktop.secrets",
                              kCartellaFinti + "portachiavi_muto.py");
  });
  ASSERT_FALSE(bus.indirizzo().empty()) << "il bus di prova non è partito";
  std::string uscita;
  EXPECT_TRUE(passaSulBus(bus, "SecretService.AKeyringThatNeverAnswersFailsTheCallAtItsBoundAndTheNextAtOnce",
                          "VELANTO_PROVA_MUTO", uscita))
      << uscita;
  // Said once, for the call that waited; the others did not ask.
  std::size_t detti = 0;
  for (auto i = uscita.find("non risponde entro"); i != std::string::npos; i = uscita.find("non risponde entro", i + 1))
    ++detti;
  EXPECT_EQ(detti, 1u) << uscita;
}

}  // namespace
