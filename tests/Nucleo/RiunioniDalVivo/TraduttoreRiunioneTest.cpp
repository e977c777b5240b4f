// The live translator's scheduling, back-off and bookkeeping on the virtual-time
// loop, over a real archive and a language model that answers in the
// interpreter's format after a while, or fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/TraduttoreRiunione.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/RiunioniDalVivo/ProvaDalVivo.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Riunione;
using nucleo::TraduttoreRiunione;

namespace {

// Translates every sentence it is shown into English, except those it is told to skip.
struct Interprete : cervello::ClienteLLM {
  // Goes up when a call starts, not when it ends, so a test can read it while the answers are
  // still waiting on the virtual clock.
  int richieste = 0;
  std::optional<std::string> errore;
  std::set<int> salta;
  Durata ritardo = 1s;
  std::string motore() const override { return "finto"; }
  Compito<std::string> completa(cervello::RichiestaLLM) override {
    ++richieste;
    // Both settings are copied before the wait, so a test that changes them while a request is
    // under way affects only later requests.
    const auto e = errore;
    const auto s = salta;
    co_await dormi(ritardo);
    if (e) throw Errore(*e);
    nlohmann::json t = nlohmann::json::array();
    // The reply doesn't look at the request: it offers numbers 0 to 39 even when a batch asked for
    // twelve, and so also numbers past the end of a 30-sentence meeting.
    for (int i = 0; i < 40; ++i)
      if (!s.count(i)) t.push_back({{"n", i}, {"lang", "it"}, {"en", "Sentence number " + std::to_string(i) + "."}});
    co_return nlohmann::json{{"t", t}}.dump();
  }
};

struct Traduttore : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<Interprete> interprete = std::make_shared<Interprete>();
  bool conCliente = true;
  // The model is looked up through a callback that reads conCliente at each call, so a test can
  // take the model away after construction. The members used here are declared above, since
  // members are initialised in declaration order.
  std::shared_ptr<TraduttoreRiunione> traduttore = TraduttoreRiunione::crea(
      archivio, [this]() -> std::shared_ptr<cervello::ClienteLLM> { return conCliente ? interprete : nullptr; },
      [] { return std::vector<std::string>{"Velanto"}; }, [] { return orologioParete().adesso(); });
  Riunione r = prova_dal_vivo::riunione(30);

  // The settings go into r before it is stored: the tests hand the translator only r.id, so it has
  // to find them in the archive.
  void SetUp() override {
    for (auto& s : r.segmenti) s.lingua = "it";
    r.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", true};
    crea(r);
  }
  template <class F>
  void esegui(F f) {
    // Callers capture locals by reference and read them right after, which works because the task
    // has finished when this returns.
    env.completa(avvia(env.principale(), std::move(f)), 1h);
  }
  void crea(Riunione x) {
    esegui([&]() -> Compito<void> { co_await archivio->crea(x); });
  }
  int avviaUna() {
    // Starts at -1 so that an expected 0 can only come from avvia itself.
    int n = -1;
    esegui([&]() -> Compito<void> { n = co_await traduttore->avvia(r.id); });
    return n;
  }
  void attendi() {
    esegui([&]() -> Compito<void> { co_await traduttore->attendiLavori(); });
  }
  // The meeting must be in the archive, as the result is dereferenced without a check.
  Riunione leggi() {
    std::optional<Riunione> x;
    esegui([&]() -> Compito<void> { x = co_await archivio->riunione(r.id); });
    return *x;
  }
};

}  // namespace

TEST_F(Traduttore, BatchesOfTwelveNewestFirstAndNoMoreThanThreeJobs) {
  EXPECT_EQ(avviaUna(), 12);
  // Seven recent sentences, 23 to 29, leave five places, which go to 0 to 4.
  std::set<int> primo{0, 1, 2, 3, 4, 23, 24, 25, 26, 27, 28, 29};  // the last minute first, then the oldest
  EXPECT_EQ(traduttore->inVolo(r.id), primo);
  EXPECT_EQ(avviaUna(), 12);
  EXPECT_EQ(avviaUna(), 6);
  EXPECT_EQ(traduttore->richiesteInVolo(r.id), 3);
  EXPECT_EQ(avviaUna(), 0);
  EXPECT_EQ(interprete->richieste, 3);
  attendi();
  EXPECT_EQ(traduttore->richiesteInVolo(r.id), 0);
  EXPECT_TRUE(traduttore->inVolo(r.id).empty());
  const auto tradotta = leggi();
  for (const auto& s : tradotta.segmenti) EXPECT_TRUE(s.traduzioneIn("en")) << s.testo;
  EXPECT_EQ(avviaUna(), 0);  // nothing pending
  EXPECT_EQ(traduttore->erroreDi(r.id), std::nullopt);
}

TEST_F(Traduttore, NothingToDoWithoutTranslationOnOrColumns) {
  auto senza = prova_dal_vivo::riunione(3);
  auto spenta = senza;
  // The copies need ids of their own because all three meetings go into the same archive.
  spenta.id = Uuid::casuale();
  spenta.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", false};
  auto vuota = senza;
  vuota.id = Uuid::casuale();
  vuota.traduzione = cervello::ImpostazioniTraduzione{{}, "it", true};
  for (const auto& x : {senza, spenta, vuota}) {
    crea(x);
    int n = -1;
    esegui([&]() -> Compito<void> { n = co_await traduttore->avvia(x.id); });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(traduttore->richiesteInVolo(x.id), 0);
  }
  int n = -1;
  // An id that was never stored gives 0 as well, not an exception.
  esegui([&]() -> Compito<void> { n = co_await traduttore->avvia(Uuid::casuale()); });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(interprete->richieste, 0);
}

TEST_F(Traduttore, WithoutAModelNothingIsScheduledAndTheStatusSaysSo) {
  conCliente = false;
  EXPECT_EQ(avviaUna(), 0);
  EXPECT_EQ(traduttore->erroreDi(r.id), "nessun modello");
  EXPECT_TRUE(traduttore->inVolo(r.id).empty());
  EXPECT_EQ(traduttore->richiesteInVolo(r.id), 0);
  traduttore->dimentica(r.id);
  EXPECT_EQ(traduttore->erroreDi(r.id), std::nullopt);
}

TEST_F(Traduttore, FailuresBackOffTwoFourEightSixteenThenThirtySeconds) {
  interprete->errore = "rete assente";
  const std::vector<int> attese = {2, 4, 8, 16, 30, 30};
  for (std::size_t k = 0; k < attese.size(); ++k) {
    ASSERT_GT(avviaUna(), 0) << k;
    attendi();
    // Virtual time stands still between the failure and this reading, so the next date can be
    // compared exactly. For k = 0 it is two seconds on: 1.999 s later nothing starts, and at 2 s
    // the next round does.
    const auto fallita = orologioParete().adesso();
    EXPECT_EQ(traduttore->errori(r.id), static_cast<int>(k + 1));
    EXPECT_EQ(traduttore->prossimaDopo(r.id), fallita + std::chrono::seconds(attese[k])) << k;
    EXPECT_EQ(traduttore->erroreDi(r.id), "rete assente");
    // Six failures in a row would otherwise use up the three attempts a sentence gets.
    EXPECT_EQ(traduttore->tentativi(r.id, 0), 0);  // a failure counts no attempt
    env.avanza(std::chrono::seconds(attese[k]) - 1ms);
    EXPECT_EQ(avviaUna(), 0);
    env.avanza(1ms);  // at exactly the date scheduling goes on
  }
  interprete->errore.reset();
  EXPECT_GT(avviaUna(), 0);
  attendi();
  EXPECT_EQ(traduttore->errori(r.id), 0);
  EXPECT_EQ(traduttore->prossimaDopo(r.id), std::nullopt);
  EXPECT_EQ(traduttore->erroreDi(r.id), std::nullopt);
}

TEST_F(Traduttore, ASentenceTheAnswerLeavesOutIsAskedThreeTimesThenLeftAlone) {
  interprete->salta = {7};
  // The first round sends all thirty, the second and third only sentence 7. The remaining rounds
  // start nothing, which shows that the count stops at 3.
  for (int giro = 0; giro < 6; ++giro) {
    while (avviaUna() > 0) {
    }
    attendi();
  }
  EXPECT_EQ(traduttore->tentativi(r.id, 7), 3);
  EXPECT_FALSE(leggi().segmenti[7].traduzioni);
  EXPECT_EQ(avviaUna(), 0);
  traduttore->dimentica(r.id);
  // Forgetting clears the attempts, so 7 is asked again; the others already have their translation
  // in the archive.
  EXPECT_EQ(avviaUna(), 1);
  EXPECT_EQ(traduttore->inVolo(r.id), std::set<int>{7});
}

TEST_F(Traduttore, ForgettingAMeetingWhileAJobRunsEndsAtZero) {
  EXPECT_EQ(avviaUna(), 12);
  traduttore->dimentica(r.id);
  // The job ends after its meeting's bookkeeping was dropped, and must neither push the count
  // below zero nor leave sentences in flight.
  attendi();
  EXPECT_EQ(traduttore->richiesteInVolo(r.id), 0);
  EXPECT_TRUE(traduttore->inVolo(r.id).empty());
}

TEST_F(Traduttore, WaitingForJobsTakesOnlyThoseStartedBefore) {
  attendi();  // none: at once
  EXPECT_EQ(avviaUna(), 12);
  bool finito = false;
  auto attesa = avvia(env.principale(), [&]() -> Compito<void> {
    co_await traduttore->attendiLavori();
    finito = true;
  });
  // Lets the waiter reach attendiLavori before the second job exists; otherwise it could wait for
  // that one too.
  env.eseguiFinoAQuiete();
  // The first job is already in its 1 s wait, so only the second takes ten.
  interprete->ritardo = 10s;
  EXPECT_EQ(avviaUna(), 12);  // started while the first wait runs
  env.avanza(1s);
  EXPECT_TRUE(finito);
  EXPECT_EQ(traduttore->richiesteInVolo(r.id), 1);
  env.completa(attesa);
  // Lets the ten-second job finish before the fixture is torn down.
  attendi();
}
