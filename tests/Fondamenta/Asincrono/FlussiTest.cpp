/*
 * Feeds values through a stream's sending end and checks what a consuming coroutine gets, then
 * does the same for single-shot continuations. creaFlusso gives two ends: a test keeps uscita and
 * moves flusso into a task, which pulls items until an empty result or an error ends it. The loop
 * is run through amb, so a test decides whether sends come before the consumer starts or once it
 * is already waiting. The continuation tests suspend a task with sospendi and resume it at once,
 * from another executor, with an error, twice or not at all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Registro.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

struct Flussi : ::testing::Test {
  prova::Ambiente amb;
};

// Collects items in arrival order until prossimo() gives an empty result. The stream is held by
// reference across suspensions, so it must outlive this task; callers keep it in the closure of
// the lambda that awaits it.
Compito<std::vector<int>> raccogli(Flusso<int>& f) {
  std::vector<int> v;
  while (auto x = co_await f.prossimo()) v.push_back(*x);
  co_return v;
}

TEST_F(Flussi, BufferedItemsSurviveTheEndAndLaterSendsAreDropped) {
  auto [flusso, uscita] = creaFlusso<int>();
  EXPECT_EQ(uscita.invia(1), EsitoInvio::accodato);
  EXPECT_EQ(uscita.invia(2), EsitoInvio::accodato);
  uscita.fine();
  EXPECT_EQ(uscita.invia(3), EsitoInvio::terminato);
  auto m = avvia(principale(),
                 [f = std::move(flusso)]() mutable -> Compito<std::vector<int>> { co_return co_await raccogli(f); });
  EXPECT_EQ(amb.completa(m), (std::vector<int>{1, 2}));
}

TEST_F(Flussi, KeepNewestPolicies) {
  struct Caso {
    std::size_t n;
    int inviati;
    std::vector<int> attesi;
  };
  for (auto c : {Caso{1, 5, {4}}, Caso{8, 10, {2, 3, 4, 5, 6, 7, 8, 9}}, Caso{64, 3, {0, 1, 2}}}) {
    auto [flusso, uscita] = creaFlusso<int>(Politica::piuNuovi(c.n));
    int scartati = 0;
    // The newest item is always taken; the result tells whether an older one made room for it.
    // With n = 8 and 10 sends, 0 and 1 are pushed out: 10 - 8 = 2 evictions, and 2 to 9 remain.
    for (int i = 0; i < c.inviati; ++i) scartati += uscita.invia(i) == EsitoInvio::scartatoPiuVecchio;
    EXPECT_EQ(scartati, c.inviati - static_cast<int>(c.attesi.size()));
    uscita.fine();
    auto m = avvia(principale(),
                   [f = std::move(flusso)]() mutable -> Compito<std::vector<int>> { co_return co_await raccogli(f); });
    EXPECT_EQ(amb.completa(m), c.attesi);
  }
}

TEST_F(Flussi, ConsumerWaitsAndIsResumedOnItsExecutor) {
  auto [flusso, uscita] = creaFlusso<int>();
  Seriale coda("velanto.prova.consumo");
  std::vector<bool> suCoda;
  auto m = avvia(coda, [&suCoda, f = std::move(flusso)]() mutable -> Compito<int> {
    int somma = 0;
    while (auto x = co_await f.prossimo()) {
      somma += *x;
      suCoda.push_back(esecutoreCorrente() != &principale());
    }
    co_return somma;
  });
  // Lets the consumer reach its wait on the empty stream, so the first send has to wake it rather
  // than fill a buffer.
  amb.eseguiFinoAQuiete();
  // The task sends through a copy while uscita stays alive in the test, so the end of the copy
  // would not close the stream: the explicit fine() does.
  avvia(principale(), [u = uscita]() -> Compito<> {
    for (int i = 1; i <= 3; ++i) {
      u.invia(i);
      co_await dormi(100ms);
    }
    u.fine();
  });
  EXPECT_EQ(amb.completa(m), 6);
  EXPECT_EQ(suCoda, (std::vector<bool>{true, true, true}));
}

TEST_F(Flussi, EndingWithAnErrorRethrowsAfterTheBufferedItems) {
  auto [flusso, uscita] = creaFlusso<int>();
  uscita.invia(5);
  uscita.fine(std::make_exception_ptr(Errore("Microfono scollegato")));
  auto m = avvia(principale(), [f = std::move(flusso)]() mutable -> Compito<int> {
    // The item sent before the error still comes first: 5 here, then the throw turns it into 105.
    // A quiet end would give -1.
    int primo = *co_await f.prossimo();
    try {
      co_await f.prossimo();
    } catch (const Errore& e) {
      co_return primo + 100;
    }
    co_return -1;
  });
  EXPECT_EQ(amb.completa(m), 105);
}

TEST_F(Flussi, TerminationCallbackFiresOnceForEachWayOfEnding) {
  enum Modo { fine, annullaConsumatore, lasciaFlusso };
  for (auto modo : {fine, annullaConsumatore, lasciaFlusso}) {
    auto [flusso, uscita] = creaFlusso<int>();
    std::vector<Terminazione> chiamate;
    uscita.allaTerminazione([&](Terminazione t) { chiamate.push_back(t); });
    ManigliaQualsiasi consumo;
    if (modo == lasciaFlusso) {
      { auto via = std::move(flusso); }
    } else {
      consumo = avvia(principale(), [f = std::move(flusso)]() mutable -> Compito<std::vector<int>> {
        co_return co_await raccogli(f);
      });
      amb.eseguiFinoAQuiete();
      if (modo == fine) uscita.fine();
      else consumo.annulla();
      amb.attendiFine(consumo);
    }
    // The stream has already ended in all three cases, so this second end must not call the
    // callback again.
    uscita.fine();
    EXPECT_EQ(uscita.invia(1), EsitoInvio::terminato);
    ASSERT_EQ(chiamate.size(), 1u) << modo;
    EXPECT_EQ(chiamate[0], modo == fine ? Terminazione::finito : Terminazione::annullato);
  }
}

TEST_F(Flussi, LastProducerGoneEndsTheStream) {
  auto [flusso, uscita] = creaFlusso<int>();
  auto m = avvia(principale(),
                 [f = std::move(flusso)]() mutable -> Compito<std::vector<int>> { co_return co_await raccogli(f); });
  amb.eseguiFinoAQuiete();
  // Nobody calls fine() here: destroying the only sending end, moved into the block below, is what
  // ends the consumer's loop.
  uscita.invia(9);
  { auto via = std::move(uscita); }
  EXPECT_EQ(amb.completa(m), (std::vector<int>{9}));
}

struct Continuazioni : Flussi {};

TEST_F(Continuazioni, ResumedInsideTheBodyBeforeSuspending) {
  auto m = avvia(principale(), []() -> Compito<int> {
    // The value arrives before the task has suspended, so it must be kept for the co_await and not
    // lost.
    co_return co_await sospendi<int>("subito", [](Continuazione<int> c) { c.riprendi(3); });
  });
  EXPECT_EQ(amb.completa(m), 3);
}

TEST_F(Continuazioni, ResumedLaterFromAnotherExecutorComesBackOnTheCallers) {
  Seriale coda("velanto.prova.callback");
  auto m = avvia(principale(), [&coda]() -> Compito<bool> {
    // The job takes its own copy of c because the body returns before the job has run.
    co_await sospendi<void>("callback", [&coda](Continuazione<void> c) { coda.accoda([c] { c.riprendi(); }); });
    co_return principale().corrente();
  });
  EXPECT_TRUE(amb.completa(m));
}

TEST_F(Continuazioni, FailureIsRethrownAndDroppedContinuationIsReported) {
  auto m = avvia(principale(), []() -> Compito<> {
    co_await sospendi<void>("guasto", [](Continuazione<void> c) {
      c.fallisci(std::make_exception_ptr(Errore("Server audio: avvio non riuscito (-1).")));
    });
  });
  EXPECT_THROW(amb.completa(m), Errore);

  auto memoria = std::make_shared<MemoriaRegistro>();
  auto vecchia = installaDestinazioneRegistro(memoria);
  avvia(principale(), []() -> Compito<> { co_await sospendi<void>("dimenticata", [](Continuazione<void>) {}); });
  amb.eseguiFinoAQuiete();
  // Put back before the check, so that a failed expectation cannot leave later tests writing to
  // this memory.
  installaDestinazioneRegistro(vecchia);
  EXPECT_TRUE(memoria->contiene("dimenticata"));
}

TEST(ContinuazioniMorte, SecondResumeAbortsNamingIt) {
  // The environment is built inside the statement because a death test runs it in a child process;
  // the abort message must contain the continuation's label.
  EXPECT_DEATH(
      {
        prova::Ambiente amb;
        avvia(principale(), []() -> Compito<> {
          co_await sospendi<void>("doppia", [](Continuazione<void> c) {
            c.riprendi();
            c.riprendi();
          });
        });
        amb.eseguiFinoAQuiete();
      },
      "doppia");
}

}  // namespace
