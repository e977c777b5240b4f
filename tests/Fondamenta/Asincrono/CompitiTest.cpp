#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/AncheSeFallisce.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Errore.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

struct Compiti : ::testing::Test {
  prova::Ambiente amb;
};

Compito<int> raddoppia(int x) {
  co_await dormi(1s);
  co_return x * 2;
}

TEST_F(Compiti, TaskOnMainStartsAfterCurrentJobInCreationOrder) {
  std::vector<std::string> ordine;
  principale().accoda([&] {
    avvia(principale(), [&]() -> Compito<> {
      ordine.push_back("a");
      co_return;
    });
    avvia(principale(), [&]() -> Compito<> {
      ordine.push_back("b");
      co_return;
    });
    ordine.push_back("lavoro");
  });
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(ordine, (std::vector<std::string>{"lavoro", "a", "b"}));
}

TEST_F(Compiti, LambdaCapturesLiveAcrossAwaitsAndValueReturns) {
  std::string testo = "ciao";
  auto m = avvia(principale(), [testo]() -> Compito<std::string> {
    int v = co_await raddoppia(21);
    co_return testo + std::to_string(v);
  });
  testo = "cambiato";
  EXPECT_EQ(amb.completa(m), "ciao42");
  EXPECT_EQ(amb.adesso() - Istante{1h}, 1s);
}

TEST_F(Compiti, ErrorsPropagateThroughAwaitAndHandle) {
  auto m = avvia(principale(), []() -> Compito<int> {
    co_await dormi(10ms);
    throw Errore("Trascrizione non riuscita");
    co_return 0;
  });
  try {
    amb.completa(m);
    FAIL();
  } catch (const Errore& e) {
    EXPECT_EQ(e.descrizione(), "Trascrizione non riuscita");
  }
}

TEST_F(Compiti, AwaitingAHandleIgnoresTheAwaitersCancellation) {
  auto lavoro = avvia(principale(), []() -> Compito<int> {
    bool pieno = co_await dormi(5s);
    co_return pieno ? 1 : 0;
  });
  auto chi = avvia(principale(), [lavoro]() -> Compito<int> { co_return co_await lavoro.valore(); });
  amb.avanza(1s);
  chi.annulla();
  amb.avanza(1s);
  EXPECT_FALSE(chi.finito());        // still waiting: the cancellation did not end the wait
  EXPECT_FALSE(lavoro.annullato());  // and was not forwarded
  EXPECT_EQ(amb.completa(chi), 1);
}

TEST_F(Compiti, UnstructuredTasksDoNotInheritCancellation) {
  Maniglia<bool> figlio;
  auto padre = avvia(principale(), [&]() -> Compito<> {
    figlio = avvia(principale(), []() -> Compito<bool> { co_return co_await dormi(2s); });
    co_await dormi(10s);
  });
  amb.eseguiFinoAQuiete();
  padre.annulla();
  EXPECT_TRUE(amb.completa(figlio));
  EXPECT_FALSE(figlio.annullato());
}

TEST_F(Compiti, AwaitedCompitoSeesTheCallersCancellation) {
  auto m = avvia(principale(), []() -> Compito<bool> {
    auto interno = []() -> Compito<bool> { co_return co_await dormi(10s); };
    co_return co_await interno();
  });
  amb.avanza(1s);
  m.annulla();
  EXPECT_FALSE(amb.completa(m));
  EXPECT_EQ(amb.adesso(), Istante{1h + 1s});  // woke at once, not at the deadline
}

TEST_F(Compiti, CancellationHandlerRunsAtOnceWhenAlreadyCancelledAndIsRemovedAfter) {
  int chiamate = 0;
  auto m = avvia(principale(), [&]() -> Compito<int> {
    verificaAnnullamento();  // not cancelled yet
    co_await dormi(1s);      // cancelled meanwhile: returns early
    int prima = chiamate;
    co_await conGestoreAnnullamento([]() -> Compito<> { co_return; }(), [&] { ++chiamate; });
    co_return prima;
  });
  amb.eseguiFinoAQuiete();
  m.annulla();
  EXPECT_EQ(amb.completa(m), 0);
  EXPECT_EQ(chiamate, 1);

  int tardive = 0;
  auto n = avvia(principale(), [&]() -> Compito<> {
    co_await conGestoreAnnullamento([]() -> Compito<> { co_return; }(), [&] { ++tardive; });
    co_await dormi(1s);
  });
  amb.eseguiFinoAQuiete();
  n.annulla();  // the operation already ended: its handler must not run
  amb.completa(n);
  EXPECT_EQ(tardive, 0);
}

TEST_F(Compiti, VerificaAnnullamentoThrowsAnnullato) {
  auto m = avvia(principale(), []() -> Compito<> {
    co_await dormi(1s);
    verificaAnnullamento();
  });
  amb.eseguiFinoAQuiete();
  m.annulla();
  EXPECT_THROW(amb.completa(m), Annullato);
}

TEST_F(Compiti, SleepsReportWhetherTheFullTimeElapsed) {
  struct Caso {
    Durata dopo;  // when the cancellation comes (or never)
    bool pieno;
    Durata finisce;
  };
  for (auto c : {Caso{10s, true, 3s}, Caso{1s, false, 1s}, Caso{0s, false, 0s}}) {
    Istante inizio = amb.adesso();
    auto m = avvia(principale(), []() -> Compito<bool> { co_return co_await dormi(3s); });
    if (c.dopo == 0s) m.annulla();  // cancelled before it even starts
    amb.avanza(c.dopo < 3s ? c.dopo : 0s);
    if (c.dopo > 0s && c.dopo < 3s) m.annulla();
    EXPECT_EQ(amb.completa(m), c.pieno);
    EXPECT_EQ(amb.adesso() - inizio, c.finisce);
    EXPECT_EQ(amb.timerPendenti(), 0u);  // a cancelled sleeper leaves no timer behind
  }
}

TEST_F(Compiti, DormiFinoAFiresTimersInDeadlineThenCreationOrder) {
  std::vector<int> ordine;
  Istante t = amb.adesso() + 2s;
  for (int i : {1, 2, 3})
    avvia(principale(), [&ordine, t, i]() -> Compito<> {
      co_await dormiFinoA(i == 3 ? t - 1s : t);
      ordine.push_back(i);
    });
  amb.avanza(5s);
  EXPECT_EQ(ordine, (std::vector<int>{3, 1, 2}));
}

TEST_F(Compiti, ResumesOnTheCallersExecutorAfterTheCalleeHops) {
  Seriale coda("velanto.prova.coda");
  auto m = avvia(principale(), [&coda]() -> Compito<std::vector<bool>> {
    std::vector<bool> dove;
    auto altrove = [&coda, &dove]() -> Compito<> {
      co_await passaA(coda);
      dove.push_back(coda.corrente());
    };
    co_await altrove();
    dove.push_back(principale().corrente());
    co_return dove;
  });
  EXPECT_EQ(amb.completa(m), (std::vector<bool>{true, true}));
}

// A queue made under one test environment (a function-local static, say) outlives
// it: work posted later goes to the environment installed then, and between two
// environments it runs at once.
TEST(SerialeVirtuale, PostsToTheEnvironmentInstalledWhenTheWorkIsPosted) {
  std::unique_ptr<Seriale> coda;
  {
    prova::Ambiente primo;
    coda = std::make_unique<Seriale>("velanto.prova.sopravvive");
  }
  int fatti = 0;
  coda->accoda([&fatti] { ++fatti; });
  EXPECT_EQ(fatti, 1);
  prova::Ambiente secondo;
  coda->accoda([&fatti] { ++fatti; });
  EXPECT_EQ(fatti, 1);
  secondo.eseguiFinoAQuiete();
  EXPECT_EQ(fatti, 2);
}

// Under the test loop a queue's jobs queued ahead go before its own jobs still
// waiting, in the order they were queued ahead; the other executors' jobs keep
// their places.
TEST(SerialeVirtuale, JobsQueuedAheadGoBeforeTheQueuesWaitingJobsOnly) {
  prova::Ambiente amb;
  Seriale coda("velanto.prova.avanti");
  std::vector<std::string> ordine;
  principale().accoda([&] { ordine.push_back("principale 1"); });
  coda.accoda([&] { ordine.push_back("coda 1"); });
  principale().accoda([&] { ordine.push_back("principale 2"); });
  coda.accoda([&] { ordine.push_back("coda 2"); });
  coda.accodaPrima([&] { ordine.push_back("avanti 1"); });
  coda.accodaPrima([&] { ordine.push_back("avanti 2"); });
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(ordine,
            (std::vector<std::string>{"principale 1", "avanti 1", "avanti 2", "coda 1", "principale 2", "coda 2"}));
}

TEST_F(Compiti, SerialChainEachAwaitingThePrevious) {
  // A queue of operations: each waits for the previous one's end, failures ignored.
  std::vector<std::string> log;
  ManigliaQualsiasi ultimo;
  auto accoda = [&](std::string nome, Durata d, bool fallisce) {
    auto prec = ultimo;
    ultimo = avvia(principale(), [&log, prec, nome, d, fallisce]() -> Compito<> {
      co_await prec.fine();
      log.push_back(nome + ">");
      co_await dormi(d);
      log.push_back("<" + nome);
      if (fallisce) throw Errore("x");
    });
  };
  accoda("a", 3s, true);
  accoda("b", 1s, false);
  accoda("c", 2s, false);
  amb.attendiFine(ultimo);
  EXPECT_EQ(log, (std::vector<std::string>{"a>", "<a", "b>", "<b", "c>", "<c"}));
  EXPECT_EQ(amb.adesso() - Istante{1h}, 6s);
}

TEST_F(Compiti, RunOnceSharingJoinsInFlightAndRetriesAfterFailure) {
  int tentativi = 0;
  std::optional<Maniglia<int>> inCorso;
  auto condivisa = [&]() -> Maniglia<int> {
    if (inCorso && !(inCorso->finito() && inCorso->stato()->errore())) return *inCorso;
    inCorso = avvia(principale(), [&]() -> Compito<int> {
      int n = ++tentativi;
      co_await dormi(1s);
      if (n == 1) throw Errore("primo tentativo fallito");
      co_return n;
    });
    return *inCorso;
  };
  auto a = condivisa();
  auto b = condivisa();
  EXPECT_EQ(a, b);
  EXPECT_THROW(amb.completa(a), Errore);
  auto c = condivisa();
  EXPECT_EQ(amb.completa(c), 2);
  EXPECT_EQ(amb.completa(condivisa()), 2);
  EXPECT_EQ(tentativi, 2);
}

TEST_F(Compiti, WallClockFollowsVirtualTime) {
  auto prima = orologioParete().adesso();
  amb.avanza(90s);
  EXPECT_EQ(orologioParete().adesso() - prima, 90s);
  EXPECT_EQ(orologio().adesso(), amb.adesso());
  EXPECT_EQ(orologioAvvio().adesso(), amb.adesso());
}

TEST_F(Compiti, HangIsReportedWithPendingContinuationNames) {
  std::optional<Continuazione<int>> tenuta;
  auto m = avvia(
      principale(),
      [&]() -> Compito<int> {
        co_return co_await sospendi<int>("attesa-microfono", [&](Continuazione<int> c) { tenuta = c; });
      },
      "registrazione");
  try {
    amb.completa(m, 10s);
    FAIL();
  } catch (const prova::Blocco& b) {
    std::string r = b.what();
    EXPECT_NE(r.find("attesa-microfono"), std::string::npos) << r;
    EXPECT_NE(r.find("registrazione"), std::string::npos) << r;
  }
  tenuta->riprendi(7);
  EXPECT_EQ(amb.completa(m), 7);
}

}  // namespace

namespace {

TEST(AmbienteFine, FramesLeftHangingAreDestroyedWithTheEnvironment) {
  auto distrutto = std::make_shared<bool>(false);
  {
    prova::Ambiente amb;
    auto [flusso, uscita] = creaFlusso<int>();
    avvia(
        principale(),
        [distrutto, f = std::move(flusso)]() mutable -> Compito<> {
          struct Guardia {
            std::shared_ptr<bool> d;
            ~Guardia() { *d = true; }
          } g{distrutto};
          while (co_await f.prossimo()) {}
        },
        "in attesa per sempre");
    amb.eseguiFinoAQuiete();
    EXPECT_FALSE(*distrutto);
    static auto tenuta = uscita;  // the producer outlives the test: the task never ends
  }
  EXPECT_TRUE(*distrutto);
}

}  // namespace

namespace {
struct Proprietario {
  std::vector<std::string> fatti;
};
}  // namespace

TEST_F(Compiti, OwnerTasksRunForALiveOwnerAndEndQuietlyWithoutIt) {
  auto vivo = std::make_shared<Proprietario>();
  auto morto = std::make_shared<Proprietario>();
  std::weak_ptr<Proprietario> debole = vivo;
  std::weak_ptr<Proprietario> deboleMorto = morto;
  auto dopo = dopoPer(principale(), 2s, debole, [](Proprietario& p) { p.fatti.push_back("dopo"); });
  auto subito = avviaPer(principale(), debole, [](Proprietario& p) -> Compito<> {
    co_await dormi(1s);
    p.fatti.push_back("compito");
  });
  auto mai = dopoPer(principale(), 1s, deboleMorto, [](Proprietario& p) { p.fatti.push_back("mai"); });
  morto.reset();
  amb.completa(dopo);
  amb.completa(subito);
  amb.completa(mai);
  EXPECT_EQ(vivo->fatti, (std::vector<std::string>{"compito", "dopo"}));

  // The wait does not hold the owner: released meanwhile, the action never runs.
  auto fine = avvia(principale(), []() -> Compito<> { co_return; });
  auto tardi =
      allIstantePer(principale(), amb.adesso() + 5s, debole, [](Proprietario& p) { p.fatti.push_back("tardi"); });
  amb.completa(fine);
  EXPECT_EQ(debole.use_count(), 1);
  vivo.reset();
  amb.completa(tardi);
  EXPECT_TRUE(debole.expired());
}

TEST_F(Compiti, AFailureIsLoggedAndTheCallerCarriesOnButACancellationIsNot) {
  auto memoria = std::make_shared<MemoriaRegistro>();
  auto precedente = installaDestinazioneRegistro(memoria);
  const Registro r("prova");

  EXPECT_TRUE(ancheSeFallisce(r, "niente", [] {}));
  EXPECT_FALSE(ancheSeFallisce(r, "lettura", [] { throw Errore("Il file non si legge"); }));
  EXPECT_FALSE(ancheSeFallisce(
      r, "testo", [] { throw Errore("ciao Anna"); }, Dettaglio::privato));
  EXPECT_THROW(ancheSeFallisce(r, "annullata", [] { throw Annullato{}; }), Annullato);

  auto fallisce = []() -> Compito<> {
    co_await dormi(1s);
    throw Errore("Il servizio non risponde");
  };
  auto m = avvia(principale(), [&]() -> Compito<bool> {
    auto c = ancheSeFallisce(r, "servizio", fallisce());
    co_return co_await std::move(c);
  });
  EXPECT_FALSE(amb.completa(m));

  installaDestinazioneRegistro(precedente);
  std::vector<std::string> righe;
  for (const auto& riga : memoria->righe()) righe.push_back(riga.messaggio);
  EXPECT_EQ(righe, (std::vector<std::string>{"lettura: Il file non si legge", "testo: <private>",
                                             "servizio: Il servizio non risponde"}));
}
