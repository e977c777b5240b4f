// The Cohere front end over 60 s of audio (normalised log-mel with the model's
// own configuration), with its real-time factor beside the plain NumPy log-mel
// of bench/riferimento-mel-numpy.json; and the per-step host work of the decode
// loop that is not the model: masks, logits to floats, penalty, n-gram ban and
// the choice over a 16384-id vocabulary.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Sonetrakit/Cohere/CoherePipeline.hpp"

namespace {

using sonetrakit::CohereMelSpectrogram;
using sonetrakit::CoherePipeline;

std::vector<float> voce(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)) +
                              0.05 * std::sin(1e-6 * static_cast<double>(i) * static_cast<double>(i)));
  return x;
}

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
