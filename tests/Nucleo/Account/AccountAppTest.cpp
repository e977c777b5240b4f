// The account model on the virtual clock, over a scripted transport: the start
// task, the 30-minute rounds tested once a minute, one delayed upload after a
// burst of dictations, the callback's host, the browser that does not open or
// is left unfinished, and sign-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"
#include "tests/sostituti/Nucleo/SessioneAccountProva.hpp"

using namespace fondamenta;
using namespace nucleo;
using prova_account::CustodeMemoria;
using prova_account::SessioneFinta;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Modello : ::testing::Test {
  void SetUp() override { installaDestinazioneRegistro(registro); }
  void TearDown() override {
    // The model is stopped before the last run, and the log destination is taken away after it, so
    // what that run still logs lands in registro.
    if (account) account->ferma();
    amb.eseguiFinoAQuiete();
    installaDestinazioneRegistro(nullptr);
    fs::remove_all(radice);
  }
  // `apre` is what the opener answers at once. The callback it receives is kept in nonAperto, so
  // that a test can report a failure later, as an opener that started and then failed would.
  void crea(bool apre = true) {
    servizio = std::make_shared<ServizioAccount>(ServizioAccount::Configurazione{"https://api.prova", "https://sito.prova"},
                                                 custode, sessione, "Portatile", "1.0", std::nullopt);
    account = AccountApp::crea({servizio, "https://sito.prova", radice / "dati",
                                [this, apre](const std::string& u, std::function<void(int)> nonAperto) {
                                  aperti.push_back(u);
                                  this->nonAperto = std::move(nonAperto);
                                  return apre;
                                }});
    account->alCambioCondivisi = [this] { ++cambiCondivisi; };
    account->dopoIlGiro = [this]() -> Compito<void> {
      ++giri;
      co_return;
    };
    // Keeps the names in the order of their announcement, which the sign-out test compares.
    sottoscrizione = account->cambiato.collega([this](const std::string& n) { cambi.push_back(n); });
  }
  template <class F>
  void esegui(F f) {
    // Starts the coroutine on the main executor and drives the virtual environment until it has
    // ended, so the lines after esegui() see its effects.
    auto m = avvia(principale(), std::move(f));
    amb.completa(m);
  }
  std::string state() {
    // Takes the second query item of the last address opened, by position. It needs a browser
    // already asked for, since back() on an empty list and a missing value are both undefined.
    return *Indirizzi::elementiQuery(aperti.back())[1].second;
  }

  // Declared first and so destroyed last: the members below, the model among them, go while the
  // environment still exists. The subscription, declared last, is released before the lists and
  // counters its callback writes to.
  prova::Ambiente amb;
  // The process id keeps test processes running side by side out of each other's folder.
  fs::path radice = fs::temp_directory_path() / ("velanto-modello-" + std::to_string(::getpid()));
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  std::shared_ptr<CustodeMemoria> custode = std::make_shared<CustodeMemoria>();
  std::shared_ptr<SessioneFinta> sessione = std::make_shared<SessioneFinta>();
  std::shared_ptr<ServizioAccount> servizio;
  std::shared_ptr<AccountApp> account;
  std::vector<std::string> aperti, cambi;
  std::function<void(int)> nonAperto;
  int cambiCondivisi = 0, giri = 0;
  Sottoscrizione sottoscrizione;
};

}  // namespace

TEST_F(Modello, AFirstLaunchWithoutATokenStopsAtTheTokenCheck) {
  crea();
  account->avvia(nullptr);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::scollegato());
  // Without a token the start makes no request at all, and the round's callback does not run
  // either.
  EXPECT_TRUE(sessione->richieste.empty());
  EXPECT_EQ(giri, 0);
  EXPECT_TRUE(cambi.empty());  // assigning the state it already had tells nobody
}

TEST_F(Modello, AStoredTokenMakesTheRoundAndRoundsComeEveryHalfHour) {
  custode->token = "rt";
  crea();
  account->avvia(nullptr);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegato());
  ASSERT_TRUE(account->profilo());
  EXPECT_EQ(account->profilo()->utente.cognome, "Rossi");
  EXPECT_EQ(account->identita(), (AccountApp::Identita{"ada@x.it", "Orbita", "admin"}));
  EXPECT_EQ(sessione->conta("/v1/condivisi/glossario"), 1u);
  EXPECT_EQ(cambiCondivisi, 1);  // the glossary cache was written
  EXPECT_EQ(giri, 1);

  // The minute marks up to 1740 s pass here and none is late enough for the second round.
  amb.avanza(1799s);
  EXPECT_EQ(giri, 1);
  amb.avanza(60s);  // the first minute mark at or past 1800 s
  EXPECT_EQ(giri, 2);
  EXPECT_EQ(sessione->conta("/v1/io"), 2u);

  // A profile answer without its referral code reads as no profile.
  sessione->risposte["/v1/io"] = R"({"data":{"utente":{"nome":"Ada","cognome":"Rossi"}}})";
  // The clock stands at 1859 s, so this reaches 3659 s and passes the 3600 s mark, where the third
  // round falls.
  amb.avanza(1800s);
  EXPECT_EQ(giri, 3);
  EXPECT_EQ(account->profilo(), std::nullopt);
  // The token disappears (revoked elsewhere): the next round signs out.
  custode->token.reset();
  // From 3659 s to 5459 s, past the mark at 5400 s. The round that finds no token ends in sign-out
  // without calling dopoIlGiro, so giri stays at 3.
  amb.avanza(1800s);
  EXPECT_EQ(account->stato(), AccountApp::Stato::scollegato());
  EXPECT_EQ(giri, 3);
}

TEST_F(Modello, DictationsCountedTogetherLeadToOneUploadTwoMinutesAfterTheFirst) {
  StoricoSQLite storico(radice / "storico");
  // Recorded before the start so that the first round has a count to send; with nothing due there
  // would be no upload to see.
  storico.contaDettaturaSubito({amb.adessoParete(), CategoriaApp::email, 4, 1.0});
  custode->token = "rt";
  crea();
  account->avvia(&storico);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(sessione->conta("/v1/utilizzo"), 1u);  // the start round's upload

  amb.avanza(10s);
  // The history gets the count before the model is told of it. The two later calls add no count:
  // they are there to show that they do not move the upload.
  storico.contaDettaturaSubito({amb.adessoParete(), CategoriaApp::email, 4, 1.0});
  account->dettaturaContata();
  amb.avanza(30s);
  account->dettaturaContata();
  amb.avanza(30s);
  account->dettaturaContata();
  // The first call came at 10 s, so the upload is due at 130 s. The clock now reads 10+30+30+59 =
  // 129 s; a delay restarted by the last call, at 70 s, would end at 190 s.
  amb.avanza(59s);
  EXPECT_EQ(sessione->conta("/v1/utilizzo"), 1u);
  amb.avanza(1s);
  EXPECT_EQ(sessione->conta("/v1/utilizzo"), 2u);
  // The second and third calls have left no upload of their own behind.
  amb.avanza(5min);
  EXPECT_EQ(sessione->conta("/v1/utilizzo"), 2u);

  // Signed out: nothing is scheduled.
  esegui([&]() -> Compito<> { auto c = account->esci(); co_await std::move(c); });
  account->dettaturaContata();
  amb.avanza(5min);
  EXPECT_EQ(sessione->conta("/v1/utilizzo"), 2u);
}

TEST_F(Modello, TheBrowserSignInCompletesOnlyFromTheAccessHost) {
  crea();
  account->avvia(nullptr);
  amb.eseguiFinoAQuiete();
  esegui([&]() -> Compito<> { auto c = account->accedi(); co_await std::move(c); });
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegamento());
  ASSERT_EQ(aperti.size(), 1u);
  // rfind() with position 0 tests the prefix without searching the rest; the challenge and state
  // after it change at each attempt.
  EXPECT_EQ(aperti[0].rfind("https://sito.prova/collega-app?challenge=", 0), 0u);

  // The state is right in all three, so the host alone can be the reason for the refusal: a
  // capital letter, another name, and a form without "//", which has no host.
  for (const auto& u : {"velanto://Accesso?codice=c&state=" + state(), "velanto://altro?codice=c&state=" + state(),
                        "velanto:accesso?codice=c&state=" + state()})
    account->gestisciRitorno(u);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegamento());
  EXPECT_EQ(sessione->conta("/v1/app/token"), 0u);
  EXPECT_TRUE(registro->contiene("indirizzo sconosciuto: <private>"));
  // A refused address still carries a usable code, so the log shows a placeholder in its place.
  EXPECT_FALSE(registro->contiene("codice=c"));

  // The refused addresses have not used up the attempt: the same state is still accepted.
  account->gestisciRitorno("velanto://accesso?codice=c&state=" + state());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegato());
  EXPECT_EQ(custode->token, "rt");
  EXPECT_TRUE(account->profilo());
  EXPECT_EQ(giri, 0);  // a sign-in is not a round

  // No new browser was opened, so state() gives the same value again. A state serves once, and its
  // return ends in an error even though the sign-in had succeeded.
  account->gestisciRitorno("velanto://accesso?codice=c&state=" + state());  // spent
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::errore("Il collegamento dal browser non è valido: riprova."));
  EXPECT_TRUE(registro->contiene("accesso: il collegamento dal browser non è valido"));
}

TEST_F(Modello, ABrowserThatDoesNotOpenOrIsLeftUnfinishedEndsTheWait) {
  crea(false);
  esegui([&]() -> Compito<> { auto c = account->accedi(); co_await std::move(c); });
  EXPECT_EQ(account->stato(), AccountApp::Stato::errore("Il browser non si apre"));

  // The first model goes before the token appears, so the second half starts from a model that
  // knows nothing of the failed attempt.
  account.reset();
  custode->token = "rt";
  crea(true);
  esegui([&]() -> Compito<> { auto c = account->accedi(); co_await std::move(c); });
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegamento());
  // One second short of the limit the wait still holds. At the limit the state follows the token
  // store, so an unfinished attempt does not sign out a user who has a token.
  amb.avanza(AccountApp::kAttesaBrowser - 1s);
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegamento());
  amb.avanza(1s);
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegato());  // a second attempt while signed in
}

// xdg-open started, then found no browser: the page says so instead of
// waiting; a late report of an earlier attempt changes nothing.
TEST_F(Modello, AnOpenerThatFailsAfterStartingEndsTheWaitWithTheReason) {
  crea(true);
  esegui([&]() -> Compito<> { auto c = account->accedi(); co_await std::move(c); });
  ASSERT_EQ(account->stato(), AccountApp::Stato::collegamento());
  ASSERT_TRUE(nonAperto);
  // A copy is needed because the next accedi() makes the opener overwrite nonAperto, and the first
  // attempt's callback is used again below.
  auto primo = nonAperto;
  // join() ensures the report has been made before the executor runs, so the outcome does not
  // depend on thread timing.
  std::thread([primo] { primo(3); }).join();  // reported from the opener's own thread
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::errore("Il browser non si apre"));
  EXPECT_TRUE(registro->contiene("accesso: il browser non si è aperto (codice 3)"));
  // The failed attempt's time limit passes here and must not replace the error with another state.
  amb.avanza(AccountApp::kAttesaBrowser);
  EXPECT_EQ(account->stato(), AccountApp::Stato::errore("Il browser non si apre"));

  esegui([&]() -> Compito<> { auto c = account->accedi(); co_await std::move(c); });
  ASSERT_EQ(account->stato(), AccountApp::Stato::collegamento());
  // This callback belongs to the attempt that has already ended, so the one now waiting must go
  // on.
  primo(4);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegamento());
}

TEST_F(Modello, SignOutForgetsTheProfileAndIdentity) {
  custode->token = "rt";
  crea();
  account->avvia(nullptr);
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(account->identita());
  // Drops the announcements made by the start, leaving those of the sign-out for the comparison
  // below.
  cambi.clear();
  esegui([&]() -> Compito<> { auto c = account->esci(); co_await std::move(c); });
  EXPECT_EQ(account->stato(), AccountApp::Stato::scollegato());
  EXPECT_EQ(account->profilo(), std::nullopt);
  EXPECT_EQ(account->identita(), std::nullopt);
  EXPECT_EQ(custode->token, std::nullopt);
  // The state is announced last, after the profile and the identity have been.
  EXPECT_EQ(cambi, (std::vector<std::string>{"profilo", "identita", "stato"}));
  EXPECT_EQ(account->leggiCampo("stato"), "scollegato");
}

// The token store stands for the desktop's keyring, which may not answer or may
// wait for the user: it is never asked on the caller's executor (the main one in
// the app), only on the keychain's queue.
class CustodeSullaCoda : public CustodeMemoria {
 public:
  std::optional<std::string> leggi() override {
    nota();
    return CustodeMemoria::leggi();
  }
  void scrivi(const std::optional<std::string>& t) override {
    nota();
    CustodeMemoria::scrivi(t);
  }
  // Counts the calls and, among them, those made off the keychain's queue. A wrong call is counted
  // rather than refused, so the flow goes on and the test judges the whole run at its end.
  int chiamate = 0, fuoriCoda = 0;

 private:
  void nota() {
    ++chiamate;
    if (!piattaforma::codaPortachiavi().corrente()) ++fuoriCoda;
  }
};

TEST_F(Modello, TheTokenStoreIsAskedOnlyOnTheKeychainsQueue) {
  auto spia = std::make_shared<CustodeSullaCoda>();
  spia->token = "rt";
  // Must come before crea(), which hands custode to the service. The token is set on the field
  // directly, so it adds nothing to the count.
  custode = spia;
  crea();
  account->avvia(nullptr);
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(account->stato(), AccountApp::Stato::collegato());
  // One interval between rounds plus one check step, so that a check falls at or after the moment
  // the round is due.
  amb.avanza(AccountApp::kTraGiri + AccountApp::kPasso);
  esegui([&]() -> Compito<> { auto c = account->esci(); co_await std::move(c); });
  EXPECT_EQ(spia->token, std::nullopt);
  esegui([&]() -> Compito<> { auto c = account->accedi(); co_await std::move(c); });
  account->gestisciRitorno("velanto://accesso?codice=c&state=" + state());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(account->stato(), AccountApp::Stato::collegato());
  EXPECT_EQ(spia->token, "rt");
  // Guards the next line: with no calls at all, zero calls off the queue would prove nothing.
  EXPECT_GE(spia->chiamate, 5);
  EXPECT_EQ(spia->fuoriCoda, 0);
}

TEST(ModelloIndirizzi, SettingsThenEnvironmentThenTheBuiltInAddresses) {
  DifettiMemoria d;
  // Values inherited from the shell would win over the built-in addresses.
  unsetenv("VELANTO_API");
  unsetenv("VELANTO_SITO");
  auto c = AccountApp::configurazione(d);
  // The built-in addresses as the product publishes them.
  EXPECT_EQ(c.indirizzoApi, "https://api.velanto.app");
  EXPECT_EQ(c.indirizzoSito, "https://velanto.app");
  setenv("VELANTO_API", "http://127.0.0.1:9", 1);
  // A setting that is not an address is passed over, and as VELANTO_SITO is unset the built-in
  // site address is used.
  d.imposta(AccountApp::kIndirizzoSito, std::string("non un indirizzo"));
  c = AccountApp::configurazione(d);
  EXPECT_EQ(c.indirizzoApi, "http://127.0.0.1:9");
  EXPECT_EQ(c.indirizzoSito, "https://velanto.app");
  // VELANTO_API is still set here, so this shows the setting winning over the environment.
  d.imposta(AccountApp::kIndirizzoApi, std::string("https://api.altro"));
  EXPECT_EQ(AccountApp::configurazione(d).indirizzoApi, "https://api.altro");
  // The environment belongs to the whole process, so the variable must not stay for later tests.
  unsetenv("VELANTO_API");
}
