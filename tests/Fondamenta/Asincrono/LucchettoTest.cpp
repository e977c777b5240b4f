// The first-come, first-served lock: hand-over to the oldest waiter, queued
// waiters cancelled without taking or blocking it, on the virtual loop; and many
// tasks on real threads taking turns while some are cancelled.
#include <gtest/gtest.h>

#include <atomic>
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
// got in and released.
TEST(LucchettoFili, TurniSuFiliVeriConAnnullamenti) {
  LucchettoFifo l;
  std::atomic<int> dentro{0}, massimo{0}, entrati{0};
  std::vector<Maniglia<>> m;
  for (int i = 0; i < 60; ++i)
    m.push_back(avvia(sfondo(), [&l, &dentro, &massimo, &entrati]() -> Compito<> {
      co_await l.prendi();
      int n = ++dentro;
      for (int v = massimo; n > v && !massimo.compare_exchange_weak(v, n);) {}
      ++entrati;
      std::this_thread::yield();
      --dentro;
      l.rilascia();
    }));
  std::thread annullatore([&m] {
    for (std::size_t i = 0; i < m.size(); i += 3) m[i].annulla();
  });
  annullatore.join();
  int annullati = 0;
  for (auto& h : m) {
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (!h.finito() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    ASSERT_TRUE(h.finito());
    if (h.stato()->errore()) ++annullati;
  }
  EXPECT_EQ(massimo.load(), 1);
  EXPECT_EQ(entrati.load() + annullati, 60);
  EXPECT_FALSE(l.preso());
  EXPECT_EQ(l.inAttesa(), 0u);
}

}  // namespace
