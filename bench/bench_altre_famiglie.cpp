// The other offline recognisers over 60 s of planted audio, each through its
// manager's own road on the tests' generated graphs (written at start, on the
// runtime from the npm cache, one intra-op thread): Canary (15 s windows every
// 12 s, the greedy decoder over its fixed 128-token sequence), Cohere (35 s
// windows every 30 s, its log-mel, encoder and cache-carrying decoder),
// Nemotron Transcribe Lite (48 s encoder windows, the CTC head's windows, timed
// words), Paraformer with timestamps (integrate-and-fire, one decoder pass; its
// encoder takes the first 512 frames, 30.72 s) and SenseVoice with its tags (one
// pass; the encoder's largest bucket, 256 frames, 15.36 s). The graphs compute
// little, so what is left beside the model calls is the package's own cost.
// Counters, per recording:
// - "totale_ms": the manager's call, wall time;
// - "modelli_ms", "chiamate": the time inside the model layer's predictions
//   (its checks and the runtime's run) and how many there were;
// - "proprio_ms", "proprio_pct": the rest, the family's own work, in ms and as
//   a share of the total;
// - "tempo_reale_x": the recording's seconds over the total.
// Each run checks the planted text comes back, or the benchmark fails. The
// argument is the recording's seconds: longer ones show how the own cost grows.
// The buffers of a long recording (tens of MB) go back to the system after each
// call and are faulted in again at the next, which on a loaded virtual machine
// is most of Nemotron Transcribe Lite's own cost and grows faster than the
// audio; GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=2000000000
// keeps them in the process and leaves the arithmetic alone.
// Beside them: the Cohere front end over 60 s (normalised log-mel with the
// model's own configuration), with its real-time factor beside the plain NumPy
// log-mel of bench/riferimento-mel-numpy.json; and the per-step host work of
// the decode loop that is not the model: masks, logits to floats, penalty,
// n-gram ban and the choice over a 16384-id vocabulary.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "MaterialeModelli.hpp"
#include "Sonetrakit/Canary/CanaryManager.hpp"
#include "Sonetrakit/Cohere/CoherePipeline.hpp"
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteManager.hpp"
#include "Sonetrakit/Paraformer/ParaformerManager.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceManager.hpp"
#include "tests/Sonetrakit/OtherFamilies/SegnaliFamiglie.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;
using sonetrakit::CohereMelSpectrogram;
using sonetrakit::CoherePipeline;

// The recording's seconds: the benchmark's argument.
double secondi(const benchmark::State& s) { return static_cast<double>(s.range(0)); }
std::size_t campioni(const benchmark::State& s) { return static_cast<std::size_t>(s.range(0)) * 16000; }

// The generated graphs of every family, once per run.
const fs::path& grafi() {
  static const fs::path g = [] {
    const fs::path t = fs::temp_directory_path() / ("velanto-bench-famiglie-" + std::to_string(::getpid()));
    preparaMaterialeModelli(t, {{"/usr/bin/python3",
                                 std::string(VELANTO_SORGENTI) + "/tests/Sonetrakit/OtherFamilies/grafi_altre_famiglie.py",
                                 (t / "famiglie").string()}});
    return t / "famiglie";
  }();
  return g;
}

std::vector<float> voce(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)) +
                              0.05 * std::sin(1e-6 * static_cast<double>(i) * static_cast<double>(i)));
  return x;
}

// Times `trascrivi` (which says whether the planted text came back) and the
// model layer's predictions inside it.
void misura(benchmark::State& s, const std::function<bool()>& trascrivi) {
  using Orologio = std::chrono::steady_clock;
  double totale = 0, modelli = 0, chiamate = 0;
  for (auto _ : s) {
    const auto prima = ml::predictionTally();
    const auto a = Orologio::now();
    const bool ok = trascrivi();
    const auto z = Orologio::now();
    const auto dopo = ml::predictionTally();
    if (!ok) {
      s.SkipWithError("il testo piantato non è tornato");
      return;
    }
    const double d = std::chrono::duration<double>(z - a).count();
    s.SetIterationTime(d);
    totale += d;
    modelli += std::chrono::duration<double>(dopo.time - prima.time).count();
    chiamate += static_cast<double>(dopo.calls - prima.calls);
  }
  const double n = static_cast<double>(s.iterations());
  s.counters["totale_ms"] = 1e3 * totale / n;
  s.counters["modelli_ms"] = 1e3 * modelli / n;
  s.counters["proprio_ms"] = 1e3 * (totale - modelli) / n;
  s.counters["proprio_pct"] = 100 * (totale - modelli) / totale;
  s.counters["chiamate"] = chiamate / n;
  s.counters["tempo_reale_x"] = secondi(s) * n / totale;
}

void Canary60s(benchmark::State& s) {
  CanaryManager c(CanaryModels::load(grafi() / "canary"),
                  CanaryConfig::promptTokens(CanaryLanguage::english, CanaryLanguage::english, true));
  const auto audio = famiglie::toniCanary(campioni(s) / 1280, campioni(s) / 1280);
  const std::string primo = "w" + std::to_string(famiglie::simboloCanary(0)) + " ";
  misura(s, [&] { return c.transcribe(audio).starts_with(primo); });
}
BENCHMARK(Canary60s)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void Cohere60s(benchmark::State& s) {
  const auto d = grafi() / "cohere";
  const auto m = CoherePipeline::loadModels(d, d, d, CoherePipeline::DecoderVariant::v3);
  const CoherePipeline p(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
  const auto audio = voce(campioni(s));
  misura(s, [&] {
    return p.transcribe(audio, m, CohereAsrConfig::Language::english, std::nullopt, 1.1f, 3).text.find("uno due") !=
           std::string::npos;
  });
}
BENCHMARK(Cohere60s)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void NemotronTranscribeLite60s(benchmark::State& s) {
  NemotronTranscribeLiteManager m(NemotronTranscribeLiteModels::load(grafi() / "ntl", ml::ComputeUnits::cpuOnly));
  m.prewarm();
  // A symbol every tenth encoder frame, the ten bands in turn.
  std::vector<std::pair<int, int>> simboli;
  for (int t = 5; t < static_cast<int>(campioni(s) / 1280); t += 10) simboli.emplace_back(t, (t / 10) % 10);
  const auto audio = famiglie::toniNtl(secondi(s), simboli);
  misura(s, [&] { return m.transcribe(audio).text().starts_with("ciao"); });
}
BENCHMARK(NemotronTranscribeLite60s)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void Paraformer60s(benchmark::State& s) {
  ParaformerManager m(ParaformerModels::load(grafi() / "paraformer", ParaformerPrecision::fp16));
  // Loud and quiet frames in turn: a token fires every other frame.
  std::vector<float> ampiezze;
  for (std::size_t i = 0; i < campioni(s) / 960; ++i) ampiezze.push_back(i % 2 ? 0.0f : 0.6f);
  const auto audio = famiglie::frameCostanti(ampiezze);
  misura(s, [&] {
    const auto r = m.transcribeWithTimestamps(audio);
    return !r.empty() && r.front().text == "你";
  });
}
BENCHMARK(Paraformer60s)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void SenseVoice60s(benchmark::State& s) {
  SenseVoiceManager m(SenseVoiceModels::load(grafi() / "sensevoice", SenseVoiceEncoderPrecision::fp16));
  // "ciao", a pause, "mondo", a pause, over and over.
  std::vector<float> ampiezze;
  for (std::size_t i = 0; i < campioni(s) / 960; ++i) ampiezze.push_back(std::array{0.3f, 0.0f, 0.6f, 0.0f}[i % 4]);
  const auto audio = famiglie::frameCostanti(ampiezze);
  misura(s, [&] {
    const auto r = m.transcribeDetailed(audio);
    return r.text.starts_with("ciao mondo ciao") && r.language == "en";
  });
}
BENCHMARK(SenseVoice60s)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void FrontEnd60s(benchmark::State& s) {
  const CohereMelSpectrogram mel(sonetrakit::CohereAsrConfig::melConfig());
  const auto x = voce(60 * 16000);
  for (auto _ : s) benchmark::DoNotOptimize(mel.compute(x));
  std::ifstream f(std::string(VELANTO_SORGENTI) + "/bench/riferimento-mel-numpy.json");
  const auto numpy = nlohmann::json::parse(f);
  s.counters["tempo_reale_x"] = benchmark::Counter(60.0 * static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
  s.counters["numpy_tempo_reale_x"] = 60.0 / numpy["secondi_numpy"].get<double>();
}
BENCHMARK(FrontEnd60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void PassoDelDecodificatore(benchmark::State& s) {
  auto logits = sonetrakit::CoherePipeline::MultiArray::make({1, 1, 16384}, piattaforma::mlcore::DataType::Float16);
  std::vector<int> dati;
  for (int i = 0; i < 100; ++i) dati.push_back((i * 7919) % 16384);
  int passo = 0;
  for (auto _ : s) {
    benchmark::DoNotOptimize(CoherePipeline::makeSelfAttentionMask(passo % 108, 108, true, logits->dataType()));
    auto v = CoherePipeline::floatArray(*logits);
    CoherePipeline::applyRepetitionPenalty(v, dati, 1.1f);
    CoherePipeline::banRepeatedNgrams(v, dati, 3);
    benchmark::DoNotOptimize(CoherePipeline::argmax(v));
    ++passo;
  }
}
BENCHMARK(PassoDelDecodificatore)->Unit(benchmark::kMicrosecond);

}  // namespace
