// The real lifecycle starts the scripted Python service as a real child: launch line
// and environment, the token on every request, exit codes 98 and 97, a service that
// never answers its health request or answers HTML, switching off.
#include "tests/Nucleo/MotoriRete/BancoReale.hpp"

#include "Nucleo/Motori/ErroreHelper.hpp"

using namespace prova_reale;
using nucleo::ErroreHelper;
using S = nucleo::ServizioVoce::Stato;

TEST_F(BancoReale, RealServiceStartsWithItsLineAndEnvironmentAndAnswersOnlyWithTheToken) {
  prepara(nlohmann::json::object());
  EXPECT_EQ(avvia(), "");
  EXPECT_EQ(stato(), S::pronto());
  auto lanci = righe("lanci.jsonl");
  ASSERT_EQ(lanci.size(), 1u);
  auto argv = lanci[0]["argv"].get<std::vector<std::string>>();
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], "--ascolto");
  EXPECT_EQ(argv[1], "3");
  EXPECT_EQ(argv[2], "--genitore");
  EXPECT_EQ(argv[3], std::to_string(::getpid()));
  auto ambiente = lanci[0]["env"].get<std::map<std::string, std::string>>();
  ambiente.erase("LC_CTYPE");  // the interpreter sets it for itself in the C locale
  std::set<std::string> chiavi;
  for (auto& [k, v] : ambiente) chiavi.insert(k);
  EXPECT_EQ(chiavi, (std::set<std::string>{"VELANTO_VOCE_TOKEN", "PATH", "HOME", "TMPDIR"}));
  EXPECT_EQ(ambiente["HOME"], (cartella / "voce/privata").string());

  auto c = valore<nucleo::Collegamento>([](auto s) { return s->collegamentoPronto(); });
  // The app reaches the child on the very socket it handed down, a local one.
  EXPECT_EQ(lanci[0]["famiglia"], "AF_UNIX");
  EXPECT_EQ(c.presa, lanci[0]["presa"].get<std::string>());
  // In a folder only we can enter, and for us alone.
  struct stat cartellaPresa {}, presa{};
  ASSERT_EQ(::lstat(std::filesystem::path(c.presa).parent_path().c_str(), &cartellaPresa), 0);
  EXPECT_TRUE(S_ISDIR(cartellaPresa.st_mode));
  EXPECT_EQ(cartellaPresa.st_mode & 0777, 0700u);
  EXPECT_EQ(cartellaPresa.st_uid, ::geteuid());
  ASSERT_EQ(::lstat(c.presa.c_str(), &presa), 0);
  EXPECT_TRUE(S_ISSOCK(presa.st_mode));
  EXPECT_EQ(presa.st_mode & 0777, 0600u);
  EXPECT_EQ(c.token, ambiente["VELANTO_VOCE_TOKEN"]);
  // A wrong token of the right form too: same length, one character off.
  auto quasi = c.token;
  quasi.back() = quasi.back() == 'A' ? 'B' : 'A';
  for (const std::string& sbagliato : {std::string("sbagliato"), quasi}) {
    auto senzaToken = c;
    senzaToken.token = sbagliato;
    EXPECT_EQ(esegui([senzaToken](auto) -> Compito<void> {
                auto r = senzaToken.richiesta("GET", "/salute", std::nullopt, {}, std::chrono::seconds(2));
                co_await std::move(r);
              }),
              ErroreHelper::risposta(401, "token mancante o sbagliato").descrizione());
  }
  // The service's standard error reaches the log in the clear: it holds no user text.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!registro->contiene("helper: secondo rigo") && std::chrono::steady_clock::now() < limite)
    std::this_thread::yield();
  EXPECT_TRUE(registro->contiene("helper: avvio 1"));
  EXPECT_TRUE(registro->contiene("helper: secondo rigo"));
  EXPECT_FALSE(registro->contiene("helper: <private>"));

  auto pid = *servizio->pidCorrente();
  EXPECT_EQ(esegui([](auto s) { return s->spegni(); }), "");
  EXPECT_EQ(stato(), S::spento());
  EXPECT_TRUE(finito(pid));
  EXPECT_EQ(servizio->pidCorrente(), std::nullopt);
  // The socket's path goes with the child.
  EXPECT_TRUE(attendiVero([&] { return !std::filesystem::exists(c.presa); })) << c.presa;
}

TEST_F(BancoReale, TakenPortTwiceThenReadyOnTheThirdLaunch) {
  prepara({{"occupata", 2}});
  EXPECT_EQ(avvia(), "");
  auto lanci = righe("lanci.jsonl");
  ASSERT_EQ(lanci.size(), 3u);
  std::set<std::string> token;
  for (auto& l : lanci) token.insert(l["env"]["VELANTO_VOCE_TOKEN"].get<std::string>());
  EXPECT_EQ(token.size(), 3u);
}

TEST_F(BancoReale, ExitCodesDuringTheStart) {
  prepara({{"occupata", 3}});
  EXPECT_EQ(avvia(), ErroreHelper::portaOccupata().descrizione());
  EXPECT_EQ(righe("lanci.jsonl").size(), 3u);

  prepara({{"esci", 97}});
  EXPECT_EQ(avvia(), ErroreHelper::daReinstallare().descrizione());
  EXPECT_EQ(stato(), S::nonInstallato());

  prepara({{"esci", 3}});
  EXPECT_EQ(avvia(), ErroreHelper::uscito(3).descrizione());
  EXPECT_EQ(stato(), S::errore(ErroreHelper::uscito(3).descrizione()));
}

TEST_F(BancoReale, ServiceThatNeverAnswersOrAnswersHtmlIsStoppedAtTheDeadline) {
  for (const char* modo : {"muto", "html"}) {
    prepara({{"salute", modo}});
    EXPECT_EQ(esegui([](auto s) { return s->impostaScadenzaAvvio(std::chrono::milliseconds(2500)); }), "");
    EXPECT_EQ(avvia(), ErroreHelper::tempoScaduto().descrizione()) << modo;
    auto lanci = righe("lanci.jsonl");
    ASSERT_FALSE(lanci.empty());
    EXPECT_EQ(stato(), S::errore(ErroreHelper::tempoScaduto().descrizione()));
    EXPECT_EQ(servizio->pidCorrente(), std::nullopt);
    // The child was told to stop and is gone: no stray service stays behind.
    EXPECT_TRUE(finito(lanci.back()["pid"].get<int>())) << modo;
    std::filesystem::remove(cartella / "voce/lanci.jsonl");
  }
}
