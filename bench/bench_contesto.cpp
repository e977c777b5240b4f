// Snapshot time of a focused GTK3 field through AT-SPI. Needs the desktop harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_contesto
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"

namespace {

using namespace std::chrono_literals;

// One loop, one accessibility connection and one test application are shared by every snapshot
// taken. Members are built in declaration order, so campo is already running when the constructor
// reads its pid. The lambdas given to FonteApp capture this, so a Banco must stay where it was
// built.
struct Banco {
  fondamenta::CicloEventi ciclo;
  std::shared_ptr<piattaforma::Accessibilita> ax = piattaforma::creaAccessibilitaAtspi();
  prova::AppCampo campo{"Lettera a Marta", "area", std::string(2000, 'a') + " Cara Marta, ti scrivo", 2010, 2010};
  std::optional<nucleo::AppAttiva> app;
  std::shared_ptr<nucleo::Contesto> contesto;

  Banco() {
    fondamenta::installaPrincipale(&ciclo);
    app = nucleo::AppAttiva{.bundleID = "org.prova.campo", .nome = "Campo", .pid = campo.pid(), .percorso = {}};
    contesto = std::make_shared<nucleo::Contesto>(
        ax, nucleo::FonteApp{.primoPiano = [this] { return app; }, .perPid = [this](std::int32_t) { return app; }},
        std::make_shared<nucleo::AlberoAX>(ax, ::getpid()));
    // Polls every 20 ms until the focused element belongs to campo's process. Without the wait the
    // first snapshot could meet another application's focus. After 10 s the constructor returns
    // all the same.
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limite) {
      if (auto e = ax->elementoAFuoco(); e && ax->pid(e) == campo.pid()) break;
      std::this_thread::sleep_for(20ms);
    }
  }
  // Turns the asynchronous snapshot into a blocking call: the coroutine is queued, esegui() runs
  // it on this thread, and ferma() lets esegui() return. The reference to r stays valid because
  // the frame is held until then.
  nucleo::FotoContesto foto() {
    nucleo::FotoContesto r;
    fondamenta::avvia(fondamenta::principale(), [this, &r]() -> fondamenta::Compito<> {
      auto c = contesto->fotografa(nucleo::Contesto::tettoPredefinito);
      r = co_await std::move(c);
      ciclo.ferma();
    });
    ciclo.esegui();
    return r;
  }
};

void BM_FotoCampoFocalizzato(benchmark::State& stato) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    stato.SkipWithError("serve il desktop di prova: tests/ambiente-desktop.sh build/release/bench/bench_contesto");
    return;
  }
  Banco b;
  const auto prima = b.foto();  // the first contact with the application
  // Reported apart, so that the cost of the first contact does not weigh on ms_medi.
  stato.counters["primo_ms"] = prima.millisecondi;
  double somma = 0, incomplete = 0;
  for (auto _ : stato) {
    auto f = b.foto();
    somma += f.millisecondi;
    incomplete += f.completa ? 0 : 1;
    benchmark::DoNotOptimize(f);
  }
  stato.counters["ms_medi"] = somma / static_cast<double>(stato.iterations());
  stato.counters["incomplete"] = incomplete;
  // The loop lives inside b, which is destroyed on return, so the global pointer to it is cleared
  // first.
  fondamenta::installaPrincipale(nullptr);
}
BENCHMARK(BM_FotoCampoFocalizzato)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
