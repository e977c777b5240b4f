// The real application binary of this build: start-up to ready (first start with
// the speech service's install, then an installed one), its idle memory (the
// speech service is another process, measured apart), and the time from the key's
// release to the text in a field for a sentence of about five seconds, with each
// stage's share from the timings the history keeps. A real binary is measured from
// outside, so the times are taken by hand (UseManualTime). Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_app
#include <benchmark/benchmark.h>

#include "Fondamenta/Json.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace {

using namespace prova_app;

const std::string kFrase = "Please send the quarterly report to the marketing team before Friday afternoon, thank you";

// One application for the whole run: the first start installs its speech service.
std::unique_ptr<AppVera>& app() {
  static std::unique_ptr<AppVera> a;
  return a;
}

bool nelHarness(benchmark::State& state) {
  if (std::getenv("VELANTO_AMBIENTE_DESKTOP")) return true;
  state.SkipWithError("serve il banco: tests/ambiente-desktop.sh build/release/bench/bench_app");
  return false;
}

double secondiDa(Orologio::time_point t) { return std::chrono::duration<double>(Orologio::now() - t).count(); }

// Starts the app and times it up to the two ready lines of its log.
bool avviaCronometrata(benchmark::State& state, AppVera& a) {
  auto t0 = Orologio::now();
  if (!a.avvia("app: pronta (motore", 60s)) {
    state.SkipWithError(("l'app non è pronta" + a.coda()).c_str());
    return false;
  }
  double pronta = secondiDa(t0);
  if (!a.attendiNelRegistro("app: trascrizione pronta", 0, 120s)) {
    state.SkipWithError(("la trascrizione non è pronta" + a.coda()).c_str());
    return false;
  }
  state.SetIterationTime(secondiDa(t0));
  state.counters["app_pronta_s"] = benchmark::Counter(pronta, benchmark::Counter::kAvgIterations);
  return true;
}

void BM_PrimoAvvio(benchmark::State& state) {
  if (!nelHarness(state)) return;
  for (auto _ : state) {
    app() = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    if (!avviaCronometrata(state, *app())) return;
  }
}
BENCHMARK(BM_PrimoAvvio)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Avvio(benchmark::State& state) {
  if (!nelHarness(state) || !app()) return;
  for (auto _ : state) {
    app()->ferma();
    if (!avviaCronometrata(state, *app())) return;
  }
}
BENCHMARK(BM_Avvio)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MemoriaARiposo(benchmark::State& state) {
  if (!nelHarness(state) || !app() || !app()->processo()) return;
  for (auto _ : state) {
    // Idle: ready, no dictation for a few seconds.
    std::this_thread::sleep_for(3s);
    state.SetIterationTime(3);
  }
  state.counters["rss_app_MB"] = rssMB(app()->processo()->pid());
  auto voce =
      prova_desktop::uscitaDi({"pgrep", "-o", "-f", "^" + (app()->cartellaVoce() / "velanto-voce").string() + " "});
  if (voce && !voce->empty()) state.counters["rss_servizio_voce_MB"] = rssMB(std::stoi(*voce));
}
BENCHMARK(BM_MemoriaARiposo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// From the key's release to the text in the field; the stages from the history.
void BM_DalRilascioAlCampo(benchmark::State& state) {
  if (!nelHarness(state) || !app() || !app()->processo()) return;
  auto& a = *app();
  auto clip = prova_desktop::parlato("bench-frase", kFrase);
  if (!a.apriCampo("Earlier text. ")) {
    state.SkipWithError("il campo di prova non è partito");
    return;
  }
  std::map<std::string, double> stadi;
  std::size_t ritrovate = 0;
  for (auto _ : state) {
    a.attendiPillolaNascosta();
    auto prima = a.testoCampo();
    auto voci = dettature(a.db()).size();
    if (!a.tieniEParla(clip)) {
      state.SkipWithError(("dettatura non partita" + a.coda()).c_str());
      return;
    }
    auto rilascio = Orologio::now();
    auto dopo = a.attendiCampoOltre(prima);
    state.SetIterationTime(secondiDa(rilascio));
    if (dopo.size() <= prima.size()) {
      state.SkipWithError(("nessun testo nel campo" + a.coda()).c_str());
      return;
    }
    ritrovate += paroleRitrovate(dopo.substr(prima.size()), kFrase);
    auto righe = a.attendiVoci(voci + 1);
    if (righe.size() <= voci) continue;
    auto tempi = fondamenta::Json::analizza(righe.back()["tempi"]);
    for (const auto& [stadio, secondi] : tempi.items())
      if (secondi.is_number()) stadi[stadio] += secondi.get<double>() * 1000;
  }
  for (const auto& [stadio, ms] : stadi)
    state.counters[stadio + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
  state.counters["parole_ritrovate"] =
      benchmark::Counter(static_cast<double>(ritrovate), benchmark::Counter::kAvgIterations);
  state.counters["parole_dette"] = static_cast<double>(parole(kFrase).size());
}
BENCHMARK(BM_DalRilascioAlCampo)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
