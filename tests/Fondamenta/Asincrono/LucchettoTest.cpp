// The first-come, first-served lock: hand-over to the oldest waiter, queued
// waiters cancelled without taking or blocking it, on the virtual loop; and many
// tasks on real threads taking turns while some are cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

struct Lucchetto : ::testing::Test {
  prova::Ambiente amb;
  LucchettoFifo l;
  std::vector<std::string> diario;
  // Takes the lock, notes it, keeps it for `durata`, notes the release.
  Maniglia<> turno(std::string nome, Durata durata) {
    return avvia(principale(), [this, nome, durata]() -> Compito<> {
      try {
        co_await l.prendi();
      } catch (const Annullato&) {
        diario.push_back(nome + " annullato");
        throw;
      }
      diario.push_back(nome + " prende");
      co_await dormi(durata);
      diario.push_back(nome + " lascia");
      l.rilascia();
    });
  }
};

TEST_F(Lucchetto, PassaAlPiuVecchioSenzaSorpassi) {
  auto a = turno("a", 1s);
  auto b = turno("b", 1s);
  auto c = turno("c", 1s);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(l.inAttesa(), 2u);
  amb.avanza(1s);
  // At a's release the lock went to b; a newcomer now queues behind c.
  auto d = turno("d", 1s);
  amb.completa(d);
  EXPECT_EQ(diario, (std::vector<std::string>{"a prende", "a lascia", "b prende", "b lascia", "c prende", "c lascia",
                                              "d prende", "d lascia"}));
  EXPECT_FALSE(l.preso());
}

TEST_F(Lucchetto, AttesaAnnullataEsceDallaCodaSenzaPrenderlo) {
  auto a = turno("a", 2s);
  auto b = turno("b", 1s);
  auto c = turno("c", 1s);
  amb.eseguiFinoAQuiete();
  b.annulla();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(l.inAttesa(), 1u);
  EXPECT_TRUE(l.preso());
  EXPECT_THROW(amb.completa(b), Annullato);
  amb.completa(c);
  EXPECT_EQ(diario, (std::vector<std::string>{"a prende", "b annullato", "a lascia", "c prende", "c lascia"}));

  // Already cancelled: refused at once, nothing queued, the lock untouched.
  auto d = avvia(principale(), [this]() -> Compito<> {
    co_await dormi(1s);
    co_await l.prendi();
  });
  amb.eseguiFinoAQuiete();
  d.annulla();
  EXPECT_THROW(amb.completa(d), Annullato);
  EXPECT_FALSE(l.preso());
  EXPECT_EQ(l.inAttesa(), 0u);
}

// Cancelled after the lock was handed over: the waiter holds it and releases it.
TEST_F(Lucchetto, AnnullatoDopoLaConsegnaLoTiene) {
  auto a = turno("a", 1s);
  bool tenuto = false;
  auto b = avvia(principale(), [this, &tenuto]() -> Compito<> {
    co_await l.prendi();
    tenuto = l.preso();
    l.rilascia();
  });
  amb.eseguiFinoAQuiete();
  principale().accoda([&] {
    l.rilascia();  // a's turn ends early: handed to b
    b.annulla();
  });
  amb.completa(b);
  EXPECT_TRUE(tenuto);
  amb.completa(a);
  EXPECT_FALSE(l.preso());
}

// Real threads: tasks on the background pool take turns, never two inside, while
// another thread cancels every third; each cancelled one either never got in or
// got in and released. Many short rounds, because the races it guards against
// (a release landing between a taker finding the lock busy and queueing) are
// narrow. The state is shared with the tasks, so a round that hangs fails cleanly.
TEST(LucchettoFili, TurniSuFiliVeriConAnnullamenti) {
  struct Giro {
    LucchettoFifo l;
    std::atomic<int> dentro{0}, massimo{0}, entrati{0};
  };
  for (int giro = 0; giro < 50; ++giro) {
    auto g = std::make_shared<Giro>();
    std::vector<Maniglia<>> m;
    for (int i = 0; i < 60; ++i)
      m.push_back(avvia(sfondo(), [g]() -> Compito<> {
        co_await g->l.prendi();
        int n = ++g->dentro;
        for (int v = g->massimo; n > v && !g->massimo.compare_exchange_weak(v, n);) {}
        ++g->entrati;
        std::this_thread::yield();
        --g->dentro;
        g->l.rilascia();
      }));
    std::thread annullatore([&m] {
      for (std::size_t i = 0; i < m.size(); i += 3) m[i].annulla();
    });
    annullatore.join();
    int annullati = 0;
    for (auto& h : m) {
      const auto limite = std::chrono::steady_clock::now() + 20s;
      while (!h.finito() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
      ASSERT_TRUE(h.finito()) << "giro " << giro << ": in coda " << g->l.inAttesa() << ", preso " << g->l.preso();
      if (h.stato()->errore()) ++annullati;
    }
    EXPECT_EQ(g->massimo.load(), 1);
    EXPECT_EQ(g->entrati.load() + annullati, 60);
    EXPECT_FALSE(g->l.preso());
    EXPECT_EQ(g->l.inAttesa(), 0u);
  }
}

// Real threads, no cancellation: a few tasks take and release over and over, so
// releases keep landing while another taker is between finding the lock busy and
// joining the queue. Every turn must come.
TEST(LucchettoFili, PreseERilasciSenzaSosta) {
  struct Stato {
    LucchettoFifo l;
    std::atomic<int> dentro{0}, massimo{0}, turni{0};
  };
  auto g = std::make_shared<Stato>();
  std::vector<Maniglia<>> m;
  for (int i = 0; i < 8; ++i)
    m.push_back(avvia(sfondo(), [g]() -> Compito<> {
      for (int k = 0; k < 500; ++k) {
        co_await g->l.prendi();
        int n = ++g->dentro;
        for (int v = g->massimo; n > v && !g->massimo.compare_exchange_weak(v, n);) {}
        ++g->turni;
        --g->dentro;
        g->l.rilascia();
      }
    }));
  for (auto& h : m) {
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (!h.finito() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    ASSERT_TRUE(h.finito()) << "turni " << g->turni << ", in coda " << g->l.inAttesa() << ", preso " << g->l.preso();
  }
  EXPECT_EQ(g->massimo.load(), 1);
  EXPECT_EQ(g->turni.load(), 8 * 500);
  EXPECT_FALSE(g->l.preso());
}

}  // namespace
