// The CTC decoders' own cost on a 15 s matrix (188 frames of a 1025-class
// vocabulary, the blank last), one thread:
// - best-path alignment of one vocabulary term, per term and per frame, for
//   terms of 2 to 8 tokens (the counter "ns_per_frame");
// - prefix beam search without and with a bigram model at widths 4, 8 and 16
//   with 8 candidate tokens per frame.
// The matrix is random log-probabilities with a likely blank, fixed seed.
#include <benchmark/benchmark.h>

#include <random>

#include "Sonetrakit/Ctc/CtcDPAlgorithm.hpp"
#include "Sonetrakit/Ctc/CtcDecoding.hpp"

namespace {

using namespace sonetrakit;

constexpr int kFrames = 188;
constexpr int kClasses = 1025;

const CtcRows& matrice() {
  static const CtcRows m = [] {
    std::mt19937 g(188);
    std::normal_distribution<float> n(0.0f, 2.0f);
    CtcRows r(kFrames, std::vector<float>(kClasses));
    for (auto& riga : r) {
      for (auto& x : riga) x = n(g);
      riga.back() += 6.0f;  // the blank
      float m = riga[0];
      for (float x : riga) m = std::max(m, x);
      float s = 0;
      for (float x : riga) s += std::exp(x - m);
      for (auto& x : riga) x = x - m - std::log(s);
    }
    return r;
  }();
  return m;
}

const CtcVocabulary& vocabolario() {
  static const CtcVocabulary v = [] {
    CtcVocabulary voc;
    for (int i = 0; i + 1 < kClasses; ++i) voc[i] = (i % 3 == 0 ? "\u2581" : "") + std::string(1, 'a' + i % 26);
    return voc;
  }();
  return v;
}

void AllineamentoTermine(benchmark::State& s) {
  const auto& m = matrice();
  std::vector<int> ids;
  for (int k = 0; k < s.range(0); ++k) ids.push_back(17 + 31 * k);
  for (auto _ : s) benchmark::DoNotOptimize(CtcDPAlgorithm::findOccurrences(m, ids, true, kClasses - 1, -15.0f));
  s.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(kFrames) * s.iterations(), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(AllineamentoTermine)->DenseRange(2, 8, 3)->Unit(benchmark::kMicrosecond);

void RicercaAFascio(benchmark::State& s) {
  const auto& m = matrice();
  ARPALanguageModel lm;
  for (int i = 0; i < 26; ++i) lm.unigrams[std::string(1, 'a' + i)] = {-1.5f, -0.3f};
  const ARPALanguageModel* modello = s.range(1) ? &lm : nullptr;
  for (auto _ : s)
    benchmark::DoNotOptimize(ctcPrefixBeamSearch(m, vocabolario(), modello, static_cast<int>(s.range(0)),
                                                 kClasses - 1, 0.5f, 1.0f, 8));
}
BENCHMARK(RicercaAFascio)->ArgsProduct({{4, 8, 16}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
