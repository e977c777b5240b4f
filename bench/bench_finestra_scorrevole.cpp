// The live recognisers' own work around the model calls:
// - "us_per_window": the sliding window's overhead per 15 s window (sample
//   bookkeeping, the state's copy, seam handling, token merging, transcript
//   rules and the update) over a window stage that decodes nothing;
// - "pct_of_chunk": the unified streaming manager's host work per window at
//   the 320 ms latency (the window's copy, the normalised mel front end and the
//   planning), as a percentage of the 320 ms of audio each window advances;
// - BM_RitardoConferma: the delay from a word's audio to its confirmed text in
//   the sliding window over the generated transducer set (the tests' models,
//   written at start with the runtime from the npm cache), on a live stream
//   fed in 100 ms buffers: the audio still to arrive after the word's end
//   before the window that confirms it is cut, plus that buffer's compute
//   ("ritardo_medio_s", "ritardo_max_s"); "calcolo_finestra_ms" is the wall
//   time of one window's decode, "parole_confermate" the words confirmed while
//   the stream was live (the rest wait for the flush at the end).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>

#include "EseguiProgramma.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"
#include "Sonetrakit/Unified/UnifiedModel.hpp"

namespace {

namespace fs = std::filesystem;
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

// The runtime and the generated transducer set, once.
struct Insieme {
  fs::path dir = fs::temp_directory_path() / ("velanto-bench-finestra-" + std::to_string(::getpid()));
  AsrModels modelli;
  Insieme() {
    const std::string sorgenti(VELANTO_SORGENTI), npm = std::string(VELANTO_CACHE) + "/npm";
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Piattaforma/MLCore/prepara-prove.sh", (dir / "mlcore").string(), npm});
    eseguiProgramma({"/usr/bin/python3", sorgenti + "/tests/Sonetrakit/Tdt/grafi_tdt.py", (dir / "tdt").string()});
    piattaforma::mlcore::Model::setRuntimeLibraryPath(dir / "mlcore" / "libonnxruntime.so.1");
    modelli = AsrModels::loadLocal(dir / "tdt" / "parakeet-ultra", AsrModelVersion::ultra, std::nullopt,
                                   ParakeetEncoderPrecision::int8, std::nullopt);
  }
  ~Insieme() { fs::remove_all(dir); }
};

void BM_RitardoConferma(benchmark::State& state) {
  static Insieme insieme;
  constexpr int kF = 1280, kFrames = 60 * 16000 / kF, kBuffer = 1600;
  // One-piece words (the level of their frame names the token), never the same twice running.
  std::mt19937 g(7);
  std::vector<float> audio(static_cast<std::size_t>(kFrames) * kF, 0.0f);
  std::vector<std::int64_t> fine;  // each word's end sample
  int ultimo = 0;
  for (int f = 4; f + 1 < kFrames; f += 3 + static_cast<int>(g() % 4)) {
    int id = 10 + static_cast<int>(g() % 80);
    if (id == ultimo) id = id == 89 ? 10 : id + 1;
    ultimo = id;
    std::fill_n(audio.begin() + static_cast<std::ptrdiff_t>(f) * kF, kF, static_cast<float>(id) / 1000.0f);
    fine.push_back(static_cast<std::int64_t>(f + 1) * kF);
  }
  // Frame-aligned windows: 10.24 s chunks, 2 s of context each side, the default confirmation rule.
  const SlidingWindowAsrConfig config{10.24, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt};
  double somma = 0, massimo = 0, calcolo = 0;
  std::int64_t confermate = 0, finestre = 0;
  for (auto _ : state) {
    fondamenta::prova::Ambiente amb;
    auto m = SlidingWindowAsrManager::make(config);
    m->loadModels(insieme.modelli);
    amb.completa(fondamenta::avvia(fondamenta::principale(),
                                   [&]() -> fondamenta::Compito<> { co_await m->start(AudioSource::microphone); }));
    std::size_t giaConfermate = 0;
    for (std::size_t da = 0; da < audio.size(); da += kBuffer) {
      const std::vector<float> pezzo(audio.begin() + static_cast<std::ptrdiff_t>(da),
                                     audio.begin() + static_cast<std::ptrdiff_t>(da + kBuffer));
      const auto prima = m->processedChunks();
      const auto t0 = std::chrono::steady_clock::now();
      m->appendSamplesAndProcess(pezzo);
      const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (m->processedChunks() == prima) continue;
      calcolo += secondi;
      finestre += m->processedChunks() - prima;
      std::size_t parole = 0;
      for (std::size_t i = 0; i < m->confirmedTranscript().size(); ++i)
        parole += m->confirmedTranscript()[i] == 'w';
      const auto arrivati = static_cast<std::int64_t>(da + kBuffer);
      for (; giaConfermate < parole && giaConfermate < fine.size(); ++giaConfermate) {
        const double r = static_cast<double>(arrivati - fine[giaConfermate]) / 16000.0 + secondi;
        somma += r;
        massimo = std::max(massimo, r);
        ++confermate;
      }
    }
  }
  state.counters["ritardo_medio_s"] = confermate ? somma / static_cast<double>(confermate) : 0.0;
  state.counters["ritardo_max_s"] = massimo;
  state.counters["calcolo_finestra_ms"] = finestre ? 1000.0 * calcolo / static_cast<double>(finestre) : 0.0;
  state.counters["parole_confermate"] =
      static_cast<double>(confermate) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_RitardoConferma)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
