// One operation at a time in the order given, and a preparation run once.
#include "Banco.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Nucleo/Motori/UnaAllaVolta.hpp"

namespace nucleo::prova {
namespace {

using fondamenta::Compito;
using fondamenta::Durata;

// Operations log into diario and count themselves in inCorso. If two ever overlapped, massimo
// would reach 2.
struct FilaTest : BancoMotori {
  Fila fila;
  std::vector<std::string> diario;
  int inCorso = 0, massimo = 0;

  // An operation that takes `durata`, records its start and end, and fails when asked.
  fondamenta::Maniglia<int> dai(std::string nome, Durata durata, bool fallisce = false) {
    return fondamenta::avvia(amb.principale(), [this, nome, durata, fallisce]() -> Compito<int> {
      auto op = fila.esegui<int>([this, nome, durata, fallisce]() -> Compito<int> {
        // The values travel as parameters because a coroutine copies its parameters into its own
        // frame, while a lambda's captures stay in the closure, which may be gone when the
        // coroutine resumes after the sleep.
        return [](FilaTest* t, std::string nome, Durata durata, bool fallisce) -> Compito<int> {
          t->diario.push_back("inizio " + nome);
          t->massimo = std::max(t->massimo, ++t->inCorso);
          (void)co_await fondamenta::dormi(durata);
          // Done before the throw, as is the "fine" entry, so a failing operation leaves the count
          // and the diary balanced.
          --t->inCorso;
          t->diario.push_back("fine " + nome);
          if (fallisce) throw fondamenta::Errore("fallita " + nome);
          // The name's length gives each successful operation its own result: "a" 1, "bb" 2,
          // "dddd" 4. A swapped result would show.
          co_return static_cast<int>(nome.size());
        }(this, nome, durata, fallisce);
      });
      co_return co_await std::move(op);
    });
  }
};

TEST_F(FilaTest, OperationsRunOneAtATimeInTheOrderGiven) {
  // The first operation is the longest, so without the queue "bb" would end long before it.
  auto a = dai("a", 1s);
  amb.eseguiFinoAQuiete();
  auto b = dai("bb", 10ms);
  auto c = dai("ccc", 0ms, true);
  auto d = dai("dddd", 10ms);
  amb.attendiFine(d);
  EXPECT_EQ(diario, (std::vector<std::string>{"inizio a", "fine a", "inizio bb", "fine bb", "inizio ccc", "fine ccc",
                                              "inizio dddd", "fine dddd"}));
  EXPECT_EQ(massimo, 1);
  EXPECT_EQ(amb.completa(a), 1);
  EXPECT_EQ(amb.completa(b), 2);
  EXPECT_EQ(errore(c), "fallita ccc");  // only its own caller sees it
  EXPECT_EQ(amb.completa(d), 4);
}

TEST_F(FilaTest, AFailureHandsTheTurnOnAtOnceAndACancelledWaiterKeepsItsPlace) {
  auto a = dai("a", 1s, true);
  amb.eseguiFinoAQuiete();
  auto b = dai("b", 1s);
  auto c = dai("c", 1s);
  amb.eseguiFinoAQuiete();
  // b is cancelled while a still holds the turn; its operation nevertheless runs in its place,
  // before c's.
  b.annulla();
  amb.attendiFine(c);
  EXPECT_EQ(errore(a), "fallita a");
  EXPECT_EQ(diario, (std::vector<std::string>{"inizio a", "fine a", "inizio b", "fine b", "inizio c", "fine c"}));
}

// corse counts runs of the body, not calls. Each caller brings its own duration and error, but
// only those of the caller that starts the run count.
struct UnaVoltaTest : BancoMotori {
  UnaVolta una;
  int corse = 0;

  fondamenta::Maniglia<void> chiedi(Durata durata, std::optional<std::string> errore = std::nullopt) {
    return fondamenta::avvia(amb.principale(), [this, durata, errore]() -> Compito<> {
      auto e = una.esegui([this, durata, errore]() -> Compito<> {
        return [](UnaVoltaTest* t, Durata durata, std::optional<std::string> errore) -> Compito<> {
          ++t->corse;
          (void)co_await fondamenta::dormi(durata);
          if (errore) throw fondamenta::Errore(*errore);
        }(this, durata, errore);
      });
      co_await std::move(e);
    });
  }
};

TEST_F(UnaVoltaTest, CallersShareOneRunAndAfterSuccessNothingRunsAgain) {
  auto a = chiedi(1s);
  auto b = chiedi(1s);
  amb.avanza(500ms);
  // It asks for 5 s but ends with a's run, at 500 + 500 ms.
  auto c = chiedi(5s);  // arrives during the run: waits for it
  amb.avanza(500ms);
  EXPECT_TRUE(a.finito() && b.finito() && c.finito());
  EXPECT_EQ(errore(a) + errore(b) + errore(c), "");
  EXPECT_EQ(corse, 1);
  auto d = chiedi(5s);
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(d.finito());
  EXPECT_EQ(corse, 1);
}

TEST_F(UnaVoltaTest, AFailureReachesEveryWaiterAndTheNextCallTriesAgain) {
  auto a = chiedi(1s, "modelli non scaricati");
  // No error of its own: the one it receives comes from a's run, which it joined.
  auto b = chiedi(1s);
  amb.attendiFine(b);
  EXPECT_EQ(errore(a), "modelli non scaricati");
  EXPECT_EQ(errore(b), "modelli non scaricati");
  EXPECT_EQ(corse, 1);
  // A failure is not remembered, so this call starts the second run.
  auto c = chiedi(1s);
  amb.attendiFine(c);
  EXPECT_EQ(errore(c), "");
  EXPECT_EQ(corse, 2);
}

TEST_F(UnaVoltaTest, ACancelledCallerDoesNotStopTheRun) {
  auto a = chiedi(1s);
  auto b = chiedi(1s);
  amb.avanza(100ms);
  a.annulla();
  amb.attendiFine(b);
  EXPECT_EQ(errore(b), "");
  amb.attendiFine(a);
  // It ends without the clock moving: the run counted as a success although the caller that
  // started it was cancelled.
  auto c = chiedi(1s);
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(c.finito());
  EXPECT_EQ(corse, 1);
}

}  // namespace
}  // namespace nucleo::prova
