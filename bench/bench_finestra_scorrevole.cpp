// The live recognisers' own work around the model calls:
// - "us_per_window": the sliding window's overhead per 15 s window (sample
//   bookkeeping, the state's copy, seam handling, token merging, transcript
//   rules and the update) over a window stage that decodes nothing;
// - "pct_of_chunk": the unified streaming manager's host work per window at
//   the 320 ms latency (the window's copy, the normalised mel front end and the
//   planning), as a percentage of the 320 ms of audio each window advances.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"
#include "Sonetrakit/Unified/UnifiedModel.hpp"

namespace {

using namespace sonetrakit;

void BM_FinestraScorrevole(benchmark::State& state) {
  fondamenta::prova::Ambiente amb;
  auto m = SlidingWindowAsrManager::make(SlidingWindowAsrConfig::defaultPreset());
  auto a = std::make_shared<AsrManager>();
  a->vocabulary = {{10, "\u2581a"}};
  a->windowInference = [](const AsrManager::WindowRequest&, const AsrManager::WindowLengths& l, InferenceLengthPolicy,
                          TdtDecoderState&) {
    TdtHypothesis h;
    h.ySequence = {10};
    h.timestamps = {0};
    h.tokenConfidences = {0.9f};
    h.tokenDurations = {1};
    return AsrManager::WindowResult{h, l.decodableFrames};
  };
  m->attachAsrManager(a);
  amb.completa(fondamenta::avvia(fondamenta::principale(),
                                 [&]() -> fondamenta::Compito<> { co_await m->start(AudioSource::microphone); }));
  const std::vector<float> chunk(176000, 0.01f);
  std::int64_t finestre = 0;
  for (auto _ : state) {
    const auto prima = m->processedChunks();
    m->appendSamplesAndProcess(chunk);
    finestre += m->processedChunks() - prima;
  }
  state.counters["us_per_window"] =
      benchmark::Counter(static_cast<double>(finestre), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FinestraScorrevole)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_UnificatoOspite320(benchmark::State& state) {
  const auto config = UnifiedConfig::parakeetEnglish(2, 2);
  UnifiedMelExtractor mel(config.melFeatures, config.windowSamples());
  UnifiedStreamingWindower w(config);
  std::vector<float> audio(static_cast<std::size_t>(config.windowSamples()) * 4);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  std::int64_t totale = config.windowSamples();
  for (auto _ : state) {
    totale += config.chunkSamples();  // one chunk more: one window
    auto f = w.nextWindow(totale, false);
    std::vector<float> finestra(static_cast<std::size_t>(config.windowSamples()), 0.0f);
    const auto da = static_cast<std::size_t>(f->start % (config.windowSamples() * 3));
    std::copy(audio.begin() + static_cast<std::ptrdiff_t>(da),
              audio.begin() + static_cast<std::ptrdiff_t>(da + static_cast<std::size_t>(f->end - f->start)),
              finestra.begin());
    benchmark::DoNotOptimize(mel.extract(finestra, f->end - f->start));
  }
  // Seconds per window over 0.32 s, in percent.
  state.counters["pct_of_chunk"] = benchmark::Counter(0.0032, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnificatoOspite320)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
