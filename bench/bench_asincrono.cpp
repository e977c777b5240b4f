// The runtime's own costs: a task round trip and a stream item on the virtual test
// loop, and a hop to another thread and back on real executors.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"

using namespace fondamenta;

static void TaskAvviaEFinisce(benchmark::State& stato) {
  prova::Ambiente amb;
  int n = 0;
  for (auto _ : stato) {
    avvia(principale(), [&n]() -> Compito<> {
      ++n;
      co_return;
    });
    // Drains the loop before the next pass, so each iteration pays for one whole task and none
    // pile up.
    amb.eseguiFinoAQuiete();
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(TaskAvviaEFinisce);

static void ElementoDiFlusso(benchmark::State& stato) {
  prova::Ambiente amb;
  auto [flusso, uscita] = creaFlusso<int>();
  long somma = 0;
  avvia(principale(), [&somma, f = std::move(flusso)]() mutable -> Compito<> {
    while (auto x = co_await f.prossimo()) somma += *x;
  });
  // Lets the reader reach its first wait before timing starts.
  amb.eseguiFinoAQuiete();
  for (auto _ : stato) {
    uscita.invia(1);
    amb.eseguiFinoAQuiete();
  }
  // Ending the stream lets the reader leave its loop while somma, held by reference, is still
  // alive.
  uscita.fine();
  amb.eseguiFinoAQuiete();
  benchmark::DoNotOptimize(somma);
}
BENCHMARK(ElementoDiFlusso);

static void AndataERitornoTraFili(benchmark::State& stato) {
  CicloEventi ciclo;
  installaPrincipale(&ciclo);
  Seriale coda("velanto.bench");
  std::thread filo([&] { ciclo.esegui(); });
  for (auto _ : stato) {
    std::atomic<bool> fatto{false};
    avvia(principale(), [&]() -> Compito<> {
      co_await passaA(coda);
      co_await passaA(principale());
      fatto.store(true, std::memory_order_release);
    });
    // The task holds fatto by reference, so the pass must outlast the store; this acquire pairs
    // with its release.
    while (!fatto.load(std::memory_order_acquire)) {}
  }
  // Stops the loop from its own thread; the join must precede clearing the installed pointer and
  // destroying ciclo, a local.
  ciclo.accoda([&] { ciclo.ferma(); });
  filo.join();
  installaPrincipale(nullptr);
}
BENCHMARK(AndataERitornoTraFili)->UseRealTime();
