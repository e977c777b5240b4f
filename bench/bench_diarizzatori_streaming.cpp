// The streaming diarizers' own cost: one timeline chunk (6 final and 7
// provisional frames of 4 slots), one speaker-cache compression at the fast
// preset's size, and over an hour of audio the Sortformer and LS-EEND
// diarizers' time per chunk beside the model calls (do-nothing in-process
// models, timed inside), with the resident memory before and after the hour
// and its high-water mark over the hour. One thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "MemoriaProcesso.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Diarizer/LSEENDDiarizer.hpp"
#include "Sonetrakit/Diarizer/OfflineSortformerDiarizer.hpp"
#include "Sonetrakit/Diarizer/SortformerDiarizer.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;

// The second field of statm counts resident pages, hence the product with the page size: 25600
// pages of 4096 bytes give 100 MiB. An unreadable file gives 0.
double residenteMiB() {
  std::ifstream f("/proc/self/statm");
  long totale = 0, residente = 0;
  f >> totale >> residente;
  return static_cast<double>(residente) * static_cast<double>(sysconf(_SC_PAGE_SIZE)) / 1048576.0;
}

// An hour of speech-like noise bursts and pauses, made once.
const std::vector<float>& ora() {
  // 57.6 million floats, about 220 MiB, stay allocated until exit and so are part of the resident
  // figures taken after the first call.
  static const std::vector<float> x = [] {
    std::vector<float> v(3600u * 16000u);
    std::mt19937 g(7);
    std::normal_distribution<float> n(0, 0.1f);
    // Blocks of 24000 samples last 1.5 s, and every third one is silent: 3 s of noise, then 1.5 s
    // of pause. The fixed seed makes the hour the same in every run.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i / 24000) % 3 == 2 ? 0.0f : n(g);
    return v;
  }();
  return x;
}

// Running totals of model time and model calls, shared by the hour-long benchmarks. Each of them
// resets both just before its clock starts.
std::atomic<long long> nanoModello{0};
std::atomic<long long> chiamate{0};

// Adds its own lifetime to the totals when it goes out of scope. It is declared first in each
// predict, so it is destroyed last and covers the whole call, including the release of the other
// locals.
struct Cronometro {
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  ~Cronometro() {
    nanoModello += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    ++chiamate;
  }
};

ml::FeatureDescription arr(std::string n, std::vector<std::int64_t> s, ml::DataType t = ml::DataType::Float32) {
  ml::FeatureDescription f;
  f.name = std::move(n);
  f.shape = std::move(s);
  f.dataType = t;
  return f;
}

// Writes a bundle that refers to the registered model `chiave`, in a directory named after the
// process id so that parallel runs stay apart. The static registers the removal at exit once,
// however many bundles are written. That handler rebuilds the path because atexit takes a plain
// function, which cannot capture.
fs::path bundleDi(const std::string& chiave) {
  static const bool pulizia = [] {
    return std::atexit([] {
             fs::remove_all(fs::temp_directory_path() / ("velanto-bench-diarizzatori-" + std::to_string(::getpid())));
           }) == 0;
  }();
  (void)pulizia;
  auto d =
      fs::temp_directory_path() / ("velanto-bench-diarizzatori-" + std::to_string(::getpid())) / (chiave + ".mlmodelc");
  ml::writeBundle(d, chiave);
  return d;
}

// An hour fed one second at a time to the diarizer `crea` makes, then the end
// of the session: time per model call, the package's own and the model's, and
// the resident memory before, after the first minute and after the hour, with
// its high-water mark over the hour.
template <class Crea>
void oraInStreaming(benchmark::State& st, const Crea& crea) {
  // Fetched before any measurement, so that generating the hour enters neither the times nor the
  // memory figures.
  const auto& audio = ora();
  for (auto _ : st) {
    // Creating the diarizer and loading its model come before the resets and the clock, so their
    // cost and any model call they make stay out of the counters.
    auto d = crea();
    nanoModello = 0;
    chiamate = 0;
    // The high-water mark restarts here, with the audio and the diarizer already in memory.
    // Otherwise an earlier benchmark's peak could be reported as this one's.
    azzeraPiccoResidente();
    const double prima = residenteMiB();
    const auto t0 = std::chrono::steady_clock::now();
    double dopoMinuto = 0;
    for (std::size_t i = 0; i < audio.size(); i += 16000) {
      d->processSamples(std::span(audio).subspan(i, std::min<std::size_t>(16000, audio.size() - i)));
      // Read after the push that starts at second 60, so 61 s have gone in by then. Comparing it
      // with the figure after the hour shows whether memory keeps growing with the length of the
      // session.
      if (i == 60u * 16000u) dopoMinuto = residenteMiB();
    }
    d->finalizeSession();
    const double totale = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double modello = static_cast<double>(nanoModello.load()) * 1e-9;
    st.counters["chunks"] = static_cast<double>(chiamate.load());
    // What is left after the model's time, final flush included, divided by model calls and not by
    // the 3600 pushes. With 10 s in total, 4 s in the model and 6000 calls, it is 1 ms per call.
    st.counters["own_ms_per_chunk"] = (totale - modello) * 1e3 / static_cast<double>(chiamate.load());
    st.counters["model_ms_per_chunk"] = modello * 1e3 / static_cast<double>(chiamate.load());
    st.counters["rtf"] = totale / 3600.0;
    st.counters["rss_before_MiB"] = prima;
    st.counters["rss_after_1min_MiB"] = dopoMinuto;
    // Taken while the diarizer is still alive, so it includes whatever the session has
    // accumulated.
    st.counters["rss_after_hour_MiB"] = residenteMiB();
    st.counters["rss_peak_MiB"] = campoStatoMiB("VmHWM");
  }
}

void BM_TimelineChunk(benchmark::State& st) {
  auto c = DiarizerTimelineConfig::make(4, 0.08f);
  c.maxStoredFrames = 1000;
  DiarizerTimeline t(c);
  std::mt19937 g(1);
  std::uniform_real_distribution<float> u(0, 1);
  // Random chunks are made beforehand and used in rotation, so the loop does not time the
  // generator. The sizes are frames times slots: 6 x 4 = 24 final values and 7 x 4 = 28
  // provisional ones.
  std::vector<std::vector<float>> fin(64, std::vector<float>(24)), ten(64, std::vector<float>(28));
  for (auto& v : fin)
    for (auto& x : v) x = u(g) < 0.3f ? 0.9f : 0.1f;
  for (auto& v : ten)
    for (auto& x : v) x = u(g);
  std::size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(t.addChunk(fin[i % 64], ten[i % 64]));
    ++i;
  }
}
BENCHMARK(BM_TimelineChunk);

void BM_CacheCompression(benchmark::State& st) {
  const auto c = SortformerConfig::fastV2_1();
  SortformerStateUpdater u(c);
  auto base = SortformerStreamingState::make(c);
  // A full cache plus one update period, so there is an excess for the compression to remove. The
  // embeddings (512 per frame), the predictions (4 per frame) and spkcacheLength must all describe
  // these same L frames.
  const int L = c.spkcacheLen + c.spkcacheUpdatePeriod;
  std::mt19937 g(2);
  std::uniform_real_distribution<float> r(0, 1);
  base.spkcache.resize(static_cast<std::size_t>(L) * 512);
  for (auto& x : base.spkcache) x = r(g);
  base.spkcachePreds = std::vector<float>(static_cast<std::size_t>(L) * 4);
  for (auto& x : *base.spkcachePreds) x = r(g);
  base.spkcacheLength = L;
  for (auto _ : st) {
    // Compression works on the state in place, so each run needs a fresh copy. The copy is inside
    // the timed loop and is part of the figure.
    auto s = base;
    u.compressSpeakerCache(s);
    benchmark::DoNotOptimize(s.spkcache.data());
  }
}
BENCHMARK(BM_CacheCompression);

void BM_SortformerStreamingHour(benchmark::State& st) {
  const auto c = SortformerConfig::fastV2_1();
  ml::InProcessModel m;
  m.description.inputs = {arr("chunk", {1, c.chunkMelFrames(), 128}), arr("chunk_lengths", {1}, ml::DataType::Int32),
                          arr("spkcache", {1, c.spkcacheLen, 512}),   arr("spkcache_lengths", {1}, ml::DataType::Int32),
                          arr("fifo", {1, c.fifoLen, 512}),           arr("fifo_lengths", {1}, ml::DataType::Int32)};
  // The -1 marks a length that varies from call to call, since the outputs follow the number of
  // valid frames and not the fixed input sizes.
  m.description.outputs = {arr("speaker_preds", {1, -1, 4}), arr("chunk_pre_encoder_lengths", {1}, ml::DataType::Int32),
                           arr("chunk_pre_encoder_embs", {1, -1, 512})};
  m.predict = [](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    Cronometro t;
    const auto S = static_cast<std::int64_t>((*in.featureValue("spkcache_lengths")->multiArray())[0]);
    const auto F = static_cast<std::int64_t>((*in.featureValue("fifo_lengths")->multiArray())[0]);
    // Eight mel frames make one output frame, rounded up: 48 give 6 and 49 give 7. The predictions
    // then cover cache, queue and new chunk in that order, S + F + W frames in all.
    const auto W = (static_cast<std::int64_t>((*in.featureValue("chunk_lengths")->multiArray())[0]) + 7) / 8;
    auto p = ml::MultiArray::make({1, S + F + W, 4}, ml::DataType::Float32);
    auto* v = static_cast<float*>(p->data());
    // i advances by one frame of 4 slots, so i / 40 changes every ten frames: slot 0 is active for
    // frames 0 to 9, slot 1 for 10 to 19, and so on.
    for (std::int64_t i = 0; i < (S + F + W) * 4; i += 4) v[i + (i / 40) % 2] = 0.9f;
    auto l = ml::MultiArray::make({1}, ml::DataType::Int32);
    l->setLinear(0, static_cast<double>(W));
    out["speaker_preds"] = ml::FeatureValue::make(p);
    out["chunk_pre_encoder_lengths"] = ml::FeatureValue::make(l);
    out["chunk_pre_encoder_embs"] = ml::FeatureValue::make(ml::MultiArray::make({1, W, 512}, ml::DataType::Float32));
  };
  auto reg = ml::InProcessRegistry::shared().add("bench-sortformer", std::move(m));
  // The lambda uses c and reg by reference. Both are locals of this function and outlast the call.
  oraInStreaming(st, [&] {
    auto d = std::make_unique<SortformerDiarizer>(c);
    d->initialize(bundleDi(reg.key()), ml::ComputeUnits::cpuOnly);
    return d;
  });
}
BENCHMARK(BM_SortformerStreamingHour)->Iterations(1)->Unit(benchmark::kSecond);

// LS-EEND at a 500 ms step (5 output frames of 100 ms per call) on 16 kHz
// audio: 23 mel bands, a mel context of 7 frames at a subsampling of 10 (so a
// right context of -2), 4 speaker slots, caches of a 256-unit, 4-head model
// with 4 encoder and 2 decoder layers, written back in place by the model.
void BM_LSEENDStreamingHour(benchmark::State& st) {
  const std::string config =
      R"({"chunk_size":5,"frame_duration_seconds":0.1,"max_speakers":4,"sample_rate":16000,"max_nspks":6,)"
      R"("hop_length":160,"win_length":400,"n_mels":23,"context_size":7,"subsampling":10,"conv_delay":9,)"
      R"("n_units":256,"n_heads":4,"enc_n_layers":4,"dec_n_layers":2,"conv_kernel_size":15})";
  const auto meta = LSEENDMetadata::fromJson(config);
  // Built for the shapes of its arrays, so that the cache inputs and outputs declared below match
  // the state the diarizer will hold.
  const LSEENDState forme(meta);
  const std::vector<std::pair<std::string, LSEENDState::Array>> cache{
      {"enc_kv", forme.encRetKv},         {"enc_scale", forme.encRetScale}, {"enc_conv_cache", forme.encConvCache},
      {"cnn_window", forme.cnnWindow},    {"dec_kv", forme.decRetKv},       {"dec_scale", forme.decRetScale}};
  ml::InProcessModel m;
  m.description.inputs = {arr("features", {1, meta.inputMelFrames(), meta.nMels}), arr("valid_mask", {meta.chunkSize})};
  m.description.outputs = {arr("probs", {1, meta.chunkSize, meta.maxSpeakers})};
  std::vector<std::string> nomi;
  // Each cache is declared as an input under its own name and as an output with "_new" added;
  // predict relies on the same naming.
  for (const auto& [n, a] : cache) {
    m.description.inputs.push_back(arr(n, a->shape()));
    m.description.outputs.push_back(arr(n + "_new", a->shape()));
    nomi.push_back(n);
  }
  m.description.metadata = {{"config", config}};
  // Names and metadata are captured by value because the function is moved into the registry
  // together with the model.
  m.predict = [nomi, meta](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    Cronometro t;
    for (const auto& n : nomi) out[n + "_new"] = *in.featureValue(n);
    auto p = ml::MultiArray::make({1, meta.chunkSize, meta.maxSpeakers}, ml::DataType::Float32);
    auto* v = static_cast<float*>(p->data());
    // The count grows when Cronometro is destroyed, so during the first call it is still 0. Calls
    // 0 to 39 make slot 0 speak and 40 to 79 slot 1; at half a second per call, the voice changes
    // every 20 s.
    const auto n = static_cast<std::int64_t>(chiamate.load());
    for (int f = 0; f < meta.chunkSize; ++f) v[f * meta.maxSpeakers + (n / 40) % 2] = 0.9f;
    out["probs"] = ml::FeatureValue::make(p);
  };
  auto reg = ml::InProcessRegistry::shared().add("bench-lseend", std::move(m));
  oraInStreaming(st, [&] {
    return std::make_unique<LSEENDDiarizer>(std::make_shared<LSEENDModel>(bundleDi(reg.key()), ml::ComputeUnits::cpuOnly));
  });
}
BENCHMARK(BM_LSEENDStreamingHour)->Iterations(1)->Unit(benchmark::kSecond);

// The whole hour goes in with a single call and the diarizer cuts it into windows itself, so model
// calls are reported as windows. The do-nothing model answers 384 frames for 3072 mel frames, one
// for every eight, and changes voice every ten.
void BM_OfflineSortformerHour(benchmark::State& st) {
  ml::InProcessModel m;
  m.description.inputs = {arr("mel", {1, 128, 3072}), arr("mel_length", {1}, ml::DataType::Int32)};
  m.description.outputs = {arr("speaker_preds", {1, 384, 4})};
  m.predict = [](const ml::FeatureProvider&, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    Cronometro t;
    auto p = ml::MultiArray::make({1, 384, 4}, ml::DataType::Float32);
    auto* v = static_cast<float*>(p->data());
    for (int f = 0; f < 384; ++f) v[f * 4 + (f / 10) % 2] = 0.9f;
    out["speaker_preds"] = ml::FeatureValue::make(p);
  };
  auto reg = ml::InProcessRegistry::shared().add("bench-offline-sortformer", std::move(m));
  const auto& audio = ora();
  for (auto _ : st) {
    OfflineSortformerDiarizer d;
    d.initialize(bundleDi(reg.key()), ml::ComputeUnits::cpuOnly);
    // Reset after initialize, so that the totals match the interval measured around
    // processComplete.
    nanoModello = 0;
    chiamate = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto t = d.processComplete(audio);
    const double totale = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double modello = static_cast<double>(nanoModello.load()) * 1e-9;
    st.counters["windows"] = static_cast<double>(chiamate.load());
    st.counters["own_ms_per_window"] = (totale - modello) * 1e3 / static_cast<double>(chiamate.load());
    st.counters["rtf"] = totale / 3600.0;
    // Read with the diarizer and the finished timeline still in memory; the shared audio is
    // included too.
    st.counters["rss_after_hour_MiB"] = residenteMiB();
    benchmark::DoNotOptimize(t->numFrames());
  }
}
BENCHMARK(BM_OfflineSortformerHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
