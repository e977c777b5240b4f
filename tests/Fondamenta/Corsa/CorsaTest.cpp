// The deadline race on the virtual clock, and once on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Corsa.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Errore.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

struct Scaduto : Errore {
  Scaduto() : Errore("Tempo scaduto") {}
};
std::exception_ptr scaduto() { return std::make_exception_ptr(Scaduto{}); }

struct Corsa : ::testing::Test {
  prova::Ambiente amb;
  // An operation that takes `durata` and records whether it was cut short.
  std::function<Compito<int>()> lenta(Durata durata, int valore, std::shared_ptr<std::optional<bool>> pieno) {
    return [=]() -> Compito<int> {
      bool p = co_await dormi(durata);
      *pieno = p;
      if (!p) throw Annullato{};
      co_return valore;
    };
  }
};

TEST_F(Corsa, TheFasterSideWins) {
  struct Caso {
    Durata lavoro, tetto;
    bool vinceIlLavoro;
  };
  for (auto c : {Caso{1s, 2s, true}, Caso{3s, 2s, false}}) {
    auto pieno = std::make_shared<std::optional<bool>>();
    auto inizio = amb.adesso();
    auto m = avvia(principale(), [this, c, pieno]() -> Compito<int> {
      co_return co_await entroIlTetto<int>(c.tetto, lenta(c.lavoro, 7, pieno), scaduto);
    });
    amb.attendiFine(m);
    if (c.vinceIlLavoro) {
      EXPECT_EQ(amb.completa(m), 7);
      EXPECT_EQ(amb.adesso() - inizio, c.lavoro);
    } else {
      EXPECT_THROW(amb.completa(m), Scaduto);
      EXPECT_EQ(amb.adesso() - inizio, c.tetto);
    }
    amb.eseguiFinoAQuiete();
    EXPECT_EQ(amb.timerPendenti(), 0u) << "the loser's timer must be cancelled";
    ASSERT_TRUE(pieno->has_value());
    EXPECT_EQ(**pieno, c.vinceIlLavoro) << "the losing operation is cancelled";
  }
}

TEST_F(Corsa, TheOperationsErrorPassesThroughUnchanged) {
  auto m = avvia(principale(), []() -> Compito<int> {
    std::function<Compito<int>()> op = []() -> Compito<int> {
      co_await dormi(10ms);
      throw Errore("HTTP 500: guasto");
    };
    co_return co_await entroIlTetto<int>(1s, op, scaduto);
  });
  try {
    amb.completa(m);
    FAIL();
  } catch (const Errore& e) {
    EXPECT_EQ(e.descrizione(), "HTTP 500: guasto");
  }
}

TEST_F(Corsa, ACancelledCallerGetsAnnullatoAtOnceAndTheOperationIsCancelled) {
  auto pieno = std::make_shared<std::optional<bool>>();
  auto m = avvia(principale(), [this, pieno]() -> Compito<int> {
    compitoCorrente()->annulla();
    co_return co_await entroIlTetto<int>(5s, lenta(1s, 1, pieno), scaduto);
  });
  auto inizio = amb.adesso();
  amb.attendiFine(m);
  EXPECT_EQ(amb.adesso(), inizio);
  EXPECT_THROW(amb.completa(m), Annullato);

  auto pieno2 = std::make_shared<std::optional<bool>>();
  auto m2 = avvia(principale(), [this, pieno2]() -> Compito<int> {
    co_return co_await entroIlTetto<int>(5s, lenta(3s, 1, pieno2), scaduto);
  });
  amb.avanza(1s);
  m2.annulla();
  amb.attendiFine(m2);
  EXPECT_THROW(amb.completa(m2), Annullato);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(*pieno2, std::optional<bool>(false));
  EXPECT_EQ(amb.timerPendenti(), 0u);
}

TEST(CorsaReale, WorksAcrossRealThreads) {
  CicloEventi ciclo;
  installaPrincipale(&ciclo);
  Seriale coda("velanto.prova.corsa");
  std::atomic<int> valore{0};
  avvia(principale(), [&]() -> Compito<> {
    std::function<Compito<int>()> op = [&coda]() -> Compito<int> {
      co_await passaA(coda);
      co_return 5;
    };
    std::function<Compito<int>()> guasta = [&coda]() -> Compito<int> {
      co_await passaA(coda);
      throw Errore("guasto sul filo");
    };
    int v = co_await entroIlTetto<int>(10s, op, scaduto);
    try {
      co_await entroIlTetto<int>(10s, guasta, scaduto);
    } catch (const Errore& e) {
      if (e.descrizione() == "guasto sul filo") v += 1;
    }
    valore = v;
    ciclo.ferma();
  });
  std::thread guardia([&] {  // ends a hang after 20 s
    auto limite = std::chrono::steady_clock::now() + 20s;
    while (!valore && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    if (!valore) ciclo.ferma();
  });
  ciclo.esegui();
  guardia.join();
  EXPECT_EQ(valore.load(), 6);
  installaPrincipale(nullptr);
}

}  // namespace
