// From a key press to the state machine's action, on a real X server: the key is
// pressed through XTEST and timed until the action reaches a consumer loop (the
// path to the orchestrator). Run inside the desktop harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_tasto
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "Nucleo/Tasto/Tasto.hpp"
#include "sostituti/Nucleo/RaccoltaSegnali.hpp"

namespace {

using Orologio = std::chrono::steady_clock;
constexpr std::uint8_t X_CTRL_D = 105, X_ESC = 9;

struct Tastiera {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~Tastiera() { xcb_disconnect(c); }
  void tasto(std::uint8_t codice, bool giu) {
    xcb_test_fake_input(c, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codice, XCB_CURRENT_TIME, radice, 0, 0, 0);
    xcb_flush(c);
  }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_PressioneAzione(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("serve un display: tests/ambiente-desktop.sh build/release/bench/bench_tasto");
    return;
  }
  nucleo::Tasto tasto(nucleo::OpzioniTasto{});
  nucleo::prova::RaccoltaSegnali raccolta(tasto.segnali());
  if (!tasto.avvia().tapVivo) {
    state.SkipWithError("il tasto non si arma");
    return;
  }
  Tastiera x;
  std::vector<double> latenze;
  std::size_t azioni = 0;
  auto misura = [&](std::uint8_t codice) -> bool {
    auto prima = Orologio::now();
    x.tasto(codice, true);
    if (!raccolta.attendiAzioni(++azioni)) return false;
    auto voci = raccolta.voci();
    for (auto it = voci.rbegin(); it != voci.rend(); ++it)
      if (it->segnale.tipo == nucleo::SegnaleTasto::Tipo::azione) {
        double s = std::chrono::duration<double>(it->quando - prima).count();
        latenze.push_back(s);
        state.SetIterationTime(s);
        break;
      }
    return true;
  };
  for (auto _ : state) {
    // Press (start), Escape (cancel), then both up: the machine is at rest again.
    if (!misura(X_CTRL_D) || !misura(X_ESC)) {
      state.SkipWithError("azione non arrivata");
      return;
    }
    x.tasto(X_ESC, false);
    x.tasto(X_CTRL_D, false);
  }
  state.counters["mediana_us"] = percentile(latenze, 0.5) * 1e6;
  state.counters["p99_us"] = percentile(latenze, 0.99) * 1e6;
}
BENCHMARK(BM_PressioneAzione)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
