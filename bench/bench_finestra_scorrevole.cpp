// The live recognisers' own work around the model calls, and how long a word
// waits for its confirmed text:
// - "us_per_window": the sliding window's overhead per 15 s window (sample
//   bookkeeping, the state's copy, seam handling, token merging, transcript
//   rules and the update) over a window stage that decodes nothing;
// - "pct_of_chunk" of BM_UnificatoOspite320: the unified streaming manager's
//   host work per window at the 320 ms latency (the window's copy, the
//   normalised mel front end keeping the previous window's frames, and the
//   planning), as a percentage of the 160 ms of audio (two encoder frames)
//   each window advances; the last window is checked bit for bit against its
//   whole recomputation;
// - BM_RitardoConferma: the sliding window over the generated transducer set
//   (the tests' models, written at start with the runtime from the npm cache),
//   and BM_UnificatoDalVivo, per latency preset, the unified streaming manager
//   over the generated unified set, each on a live 60 s stream of planted words
//   fed in 100 ms buffers. The models run behind a layer that times every call,
//   so "ospite_us_per_finestra" is the recogniser's own processor time per
//   window (per chunk) outside the bare model calls, "ospite_pct_chunk" that time as a
//   percentage of the chunk of audio a window advances (target: under 2 %),
//   "calcolo_ms_per_finestra" the whole processor time per window, and
//   "modelli_ms_per_finestra" and "chiamate_per_finestra" the model calls'
//   share. "ritardo_medio_s" and "ritardo_max_s" are the delay from the arrival
//   of the buffer carrying a word's end to the update that confirms it, in
//   audio time, plus that update's compute; "parole_confermate" counts the
//   words confirmed while the stream was live (the rest wait for the flush).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "EseguiProgramma.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"
#include "Sonetrakit/Streaming/Piantati.hpp"
#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"
#include "Sonetrakit/Unified/StreamingUnifiedAsrManager.hpp"
#include "Sonetrakit/Unified/UnifiedModel.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;
using Orologio = std::chrono::steady_clock;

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
  std::vector<float> finestra;
  std::int64_t validi = 0;
  std::pair<UnifiedArray, UnifiedArray> ultimo;
  for (auto _ : state) {
    totale += config.chunkSamples();  // one chunk more: one window
    auto f = w.nextWindow(totale, false);
    finestra.assign(static_cast<std::size_t>(config.windowSamples()), 0.0f);
    const auto da = static_cast<std::size_t>(f->start % (config.windowSamples() * 3));
    std::copy(audio.begin() + static_cast<std::ptrdiff_t>(da),
              audio.begin() + static_cast<std::ptrdiff_t>(da + static_cast<std::size_t>(f->end - f->start)),
              finestra.begin());
    validi = f->end - f->start;
    // As the manager does: the stream's position lets the frames of the window before be kept.
    ultimo = mel.extractFollowing(finestra, validi, f->start);
    benchmark::DoNotOptimize(ultimo);
  }
  // The last window as the whole recomputation gives it, to the bit.
  const auto intero = mel.extract(finestra, validi);
  const auto byte = [](const UnifiedArray& a) { return static_cast<std::size_t>(a->count()) * sizeof(float); };
  if (byte(intero.first) != byte(ultimo.first) ||
      std::memcmp(intero.first->data(), ultimo.first->data(), byte(intero.first)) != 0 ||
      (*intero.second)[0] != (*ultimo.second)[0])
    state.SkipWithError("il mel incrementale non è quello ricalcolato");
  // Seconds per window over the audio a window advances (two frames, 160 ms), in percent.
  const double centesimo = static_cast<double>(config.chunkSamples()) / static_cast<double>(config.sampleRate) / 100.0;
  state.counters["pct_of_chunk"] =
      benchmark::Counter(centesimo, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnificatoOspite320)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// This thread's processor time: the recognisers and the runtime (one thread
// per prediction) work on the caller's thread, and a busy machine's waits do
// not count.
double processoreDelFilo() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The processor time spent inside the model layer by the calls of a run.
struct TempoModelli {
  double secondi = 0;
  std::int64_t chiamate = 0;
};

// One call of the real model, timed, its outputs handed on as they are.
void chiamaCronometrata(const ml::Model& vero, const ml::FeatureProvider& ingressi, const ml::PredictionOptions& o,
                        std::map<std::string, ml::FeatureValue>& uscite, TempoModelli& t) {
  const double t0 = processoreDelFilo();
  const auto r = vero.predict(ingressi, o);
  for (const auto& n : r->featureNames())
    if (auto v = r->featureValue(n)) uscite.insert_or_assign(n, *v);
  t.secondi += processoreDelFilo() - t0;
  ++t.chiamate;
}

// A loaded model behind a backend that times its calls: the recogniser runs it
// as it would run the model itself.
class Cronometrato : public ml::ModelBackend {
 public:
  Cronometrato(std::shared_ptr<const ml::Model> vero, std::shared_ptr<TempoModelli> t)
      : vero_(std::move(vero)), t_(std::move(t)) {}
  void predict(const ml::FeatureProvider& ingressi, ml::State* stato, const ml::PredictionOptions& o,
               std::map<std::string, ml::FeatureValue>& uscite,
               std::map<std::string, std::shared_ptr<ml::MultiArray>>&) const override {
    if (stato) throw std::logic_error("stateful models are not timed here");
    chiamaCronometrata(*vero_, ingressi, o, uscite, *t_);
  }

 private:
  std::shared_ptr<const ml::Model> vero_;
  std::shared_ptr<TempoModelli> t_;
};

std::shared_ptr<ml::Model> cronometrato(const std::shared_ptr<const ml::Model>& vero,
                                        const std::shared_ptr<TempoModelli>& t) {
  if (!vero) return nullptr;
  return std::make_shared<ml::Model>(vero->description(), vero->configuration(),
                                     std::make_shared<Cronometrato>(vero, t));
}

// The runtime and the two generated model sets, once; each set also timed: the
// transducer set's networks wrapped in place, the unified folder's networks as
// in-process bundles that call the real ones (the unified managers load from a
// folder).
struct Materiale {
  fs::path dir = fs::temp_directory_path() / ("velanto-bench-finestra-" + std::to_string(::getpid()));
  std::shared_ptr<TempoModelli> tempo = std::make_shared<TempoModelli>();
  AsrModels transduttore;
  fs::path unificati = dir / "unificati-cronometrati";
  std::vector<ml::InProcessRegistry::Registration> registrati;

  Materiale() {
    const std::string sorgenti(VELANTO_SORGENTI), npm = std::string(VELANTO_CACHE) + "/npm";
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Piattaforma/MLCore/prepara-prove.sh", (dir / "mlcore").string(), npm});
    eseguiProgramma({"/usr/bin/python3", sorgenti + "/tests/Sonetrakit/Tdt/grafi_tdt.py", (dir / "tdt").string()});
    eseguiProgramma({"/usr/bin/python3", sorgenti + "/tests/Sonetrakit/Streaming/grafi_unificati.py",
                     (dir / "unificati").string()});
    ml::Model::setRuntimeLibraryPath(dir / "mlcore" / "libonnxruntime.so.1");
    transduttore = AsrModels::loadLocal(dir / "tdt" / "parakeet-ultra", AsrModelVersion::ultra, std::nullopt,
                                        ParakeetEncoderPrecision::int8, std::nullopt);
    for (auto* m : {&transduttore.preprocessor, &transduttore.encoder, &transduttore.decoder, &transduttore.joint,
                    &transduttore.ctcHead})
      *m = cronometrato(*m, tempo);
    for (auto& gradino : transduttore.encoderLadder) gradino.model = cronometrato(gradino.model, tempo);

    fs::create_directories(unificati);
    fs::copy_file(dir / "unificati" / UnifiedConfig::vocabularyFile, unificati / UnifiedConfig::vocabularyFile);
    for (const auto& e : fs::directory_iterator(dir / "unificati")) {
      if (e.path().extension() != ".mlmodelc" || !e.path().filename().string().starts_with("parakeet_unified"))
        continue;
      std::shared_ptr<const ml::Model> vero = ml::Model::load(e.path());
      ml::InProcessModel m;
      m.description = vero->description();
      m.predict = [vero, t = tempo](const ml::FeatureProvider& ingressi, ml::State*,
                                    std::map<std::string, ml::FeatureValue>& uscite) {
        chiamaCronometrata(*vero, ingressi, {}, uscite, *t);
      };
      const auto chiave = "bench-" + e.path().filename().string();
      registrati.push_back(ml::InProcessRegistry::shared().add(chiave, std::move(m)));
      ml::writeBundle(unificati / e.path().filename(), chiave);
    }
  }
  ~Materiale() { fs::remove_all(dir); }
};

Materiale& materiale() {
  static Materiale m;
  return m;
}

constexpr std::int64_t kBuffer = 1600;  // 100 ms at 16 kHz

// What one benchmark gathers over its runs.
struct Misure {
  double somma = 0, massimo = 0, calcolo = 0, modelli = 0;
  std::int64_t confermate = 0, finestre = 0, chiamate = 0;

  // A word whose audio ends at `fine`, confirmed by the update after the buffer
  // that ended at `arrivati` (`secondi` of wall time): from the arrival of the
  // buffer carrying its end.
  void conferma(std::int64_t arrivati, std::int64_t fine, double secondi) {
    const std::int64_t portatore = (fine + kBuffer - 1) / kBuffer * kBuffer;
    const double r = static_cast<double>(arrivati - portatore) / 16000.0 + secondi;
    somma += r;
    massimo = std::max(massimo, r);
    ++confermate;
  }
  void riporta(benchmark::State& state, double secondiChunk) const {
    const double f = static_cast<double>(std::max<std::int64_t>(1, finestre));
    const double ospite = (calcolo - modelli) / f;
    state.counters["ospite_us_per_finestra"] = 1e6 * ospite;
    state.counters["ospite_pct_chunk"] = 100.0 * ospite / secondiChunk;
    state.counters["calcolo_ms_per_finestra"] = 1000.0 * calcolo / f;
    state.counters["modelli_ms_per_finestra"] = 1000.0 * modelli / f;
    state.counters["chiamate_per_finestra"] = static_cast<double>(chiamate) / f;
    state.counters["ritardo_medio_s"] = confermate ? somma / static_cast<double>(confermate) : 0.0;
    state.counters["ritardo_max_s"] = massimo;
    state.counters["parole_confermate"] =
        static_cast<double>(confermate) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  }
};

void BM_RitardoConferma(benchmark::State& state) {
  auto& mat = materiale();
  const auto p = prova_piantati::paroleALivello(60 * 16000, 7);
  // Frame-aligned windows: 10.24 s chunks, 2 s of context each side, the default confirmation rule.
  const SlidingWindowAsrConfig config{10.24, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt};
  Misure misure;
  for (auto _ : state) {
    fondamenta::prova::Ambiente amb;
    auto m = SlidingWindowAsrManager::make(config);
    m->loadModels(mat.transduttore);
    amb.completa(fondamenta::avvia(fondamenta::principale(),
                                   [&]() -> fondamenta::Compito<> { co_await m->start(AudioSource::microphone); }));
    std::size_t giaConfermate = 0;
    for (std::size_t da = 0; da + kBuffer <= p.audio.size(); da += kBuffer) {
      const std::vector<float> pezzo(p.audio.begin() + static_cast<std::ptrdiff_t>(da),
                                     p.audio.begin() + static_cast<std::ptrdiff_t>(da + kBuffer));
      const auto prima = m->processedChunks();
      const auto modelliPrima = *mat.tempo;
      const auto t0 = Orologio::now();
      const double c0 = processoreDelFilo();
      m->appendSamplesAndProcess(pezzo);
      misure.calcolo += processoreDelFilo() - c0;
      const double secondi = std::chrono::duration<double>(Orologio::now() - t0).count();
      misure.modelli += mat.tempo->secondi - modelliPrima.secondi;
      misure.chiamate += mat.tempo->chiamate - modelliPrima.chiamate;
      if (m->processedChunks() == prima) continue;
      misure.finestre += m->processedChunks() - prima;
      std::size_t parole = 0;
      for (char c : m->confirmedTranscript()) parole += c == 'w';
      for (; giaConfermate < parole && giaConfermate < p.fine.size(); ++giaConfermate)
        misure.conferma(static_cast<std::int64_t>(da + kBuffer), p.fine[giaConfermate], secondi);
    }
    // The words so far are the planted ones in order, so each delay belongs to its word.
    const auto& presi = m->accumulatedTokens();
    if (presi.size() > p.token.size() || !std::equal(presi.begin(), presi.end(), p.token.begin())) {
      state.SkipWithError("the planted words did not come back");
      return;
    }
  }
  misure.riporta(state, config.chunkSeconds);
}
BENCHMARK(BM_RitardoConferma)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::vector<StreamingModelVariant> kPreset{
    StreamingModelVariant::parakeetUnified320ms, StreamingModelVariant::parakeetUnified640ms,
    StreamingModelVariant::parakeetUnified1120ms, StreamingModelVariant::parakeetUnified2080ms};

void BM_UnificatoDalVivo(benchmark::State& state) {
  auto& mat = materiale();
  const auto variante = kPreset[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(StreamingModelVariants::rawValue(variante));
  constexpr std::int64_t kCampioni = 60 * 16000;
  const auto p = prova_piantati::pianta(kCampioni / prova_piantati::kFrame, 11);
  const auto audio = prova_piantati::audio(p, kCampioni);
  Misure misure;
  double secondiChunk = 0;
  for (auto _ : state) {
    auto m = StreamingModelVariants::createManager(variante);
    auto& u = dynamic_cast<StreamingUnifiedAsrManager&>(*m);
    u.loadModelsFrom(mat.unificati);
    secondiChunk = static_cast<double>(u.config().chunkSamples()) / static_cast<double>(u.config().sampleRate);
    std::size_t emessi = 0;
    for (std::size_t da = 0; da + kBuffer <= audio.size(); da += kBuffer) {
      const auto b = prova_piantati::buffer(audio, da, kBuffer);
      const auto prima = u.processedChunks();
      const auto modelliPrima = *mat.tempo;
      const auto t0 = Orologio::now();
      const double c0 = processoreDelFilo();
      m->appendAudio(b);
      m->processBufferedAudio();
      misure.calcolo += processoreDelFilo() - c0;
      const double secondi = std::chrono::duration<double>(Orologio::now() - t0).count();
      misure.modelli += mat.tempo->secondi - modelliPrima.secondi;
      misure.chiamate += mat.tempo->chiamate - modelliPrima.chiamate;
      misure.finestre += u.processedChunks() - prima;
      // Every token is final when emitted: its word is confirmed by this update.
      for (const auto& t : u.takePendingTokenTimings()) {
        const auto frame = std::llround(t.startTime * static_cast<double>(u.config().sampleRate) /
                                        static_cast<double>(u.config().frameSamples));
        misure.conferma(static_cast<std::int64_t>(da + kBuffer), (frame + 1) * u.config().frameSamples, secondi);
        ++emessi;
      }
    }
    if (m->finish() != p.testo || emessi + u.takePendingTokenTimings().size() != p.token.size()) {
      state.SkipWithError("the planted words did not come back");
      return;
    }
  }
  misure.riporta(state, secondiChunk);
}
BENCHMARK(BM_UnificatoDalVivo)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
