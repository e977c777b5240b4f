// The segmentation-and-embedding diarizer's real-time factor (processing time /
// audio duration) over its chunked pipeline, per stage, on the generated graphs
// (two small ONNX models with the real models' geometry, so the figure is mostly
// the package's own cost: chunking, arrays, the runtime calls, the speaker
// database), and with do-nothing in-process models (the package alone). One
// intra-op thread. Also the peak resident memory over one hour of audio.
// The runtime comes from the npm cache; graphs and recording are written at start.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "EseguiProgramma.hpp"
#include "Sonetrakit/Diarizer/DiarizerManager.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;

const fs::path& materiale() {
  static const fs::path d = [] {
    fs::path t = fs::temp_directory_path() / ("velanto-bench-diarizer-" + std::to_string(::getpid()));
    std::string sorgenti = VELANTO_SORGENTI;
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Piattaforma/MLCore/prepara-prove.sh", t.string(),
            std::string(VELANTO_CACHE) + "/npm"});
    eseguiProgramma(
        {"/usr/bin/python3", sorgenti + "/tests/Sonetrakit/DiarizerGrafi/grafi_diarizer.py", (t / "d").string()});
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("velanto-bench-diarizer-" + std::to_string(::getpid())));
    });
    ml::Model::setRuntimeLibraryPath(t / "libonnxruntime.so.1");
    return t;
  }();
  return d;
}

// The two-voice recording repeated to at least `secondi`.
std::vector<float> audio(double secondi) {
  std::ifstream f(materiale() / "d/registrazione.f32", std::ios::binary | std::ios::ate);
  std::vector<float> uno(static_cast<std::size_t>(f.tellg()) / sizeof(float));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(uno.data()), static_cast<std::streamsize>(uno.size() * sizeof(float)));
  std::vector<float> r;
  while (static_cast<double>(r.size()) < secondi * 16000) r.insert(r.end(), uno.begin(), uno.end());
  return r;
}

ml::ModelConfiguration unFilo() {
  auto c = DiarizerModels::defaultConfiguration();
  c.threadCount = 1;
  return c;
}

DiarizerModels grafi() {
  return DiarizerModels::load(materiale() / "d" / kSegmentationModelName, materiale() / "d" / kEmbeddingModelName,
                              unFilo());
}

// Runs the pipeline per iteration; counters: the real-time factor overall and per stage.
void misura(benchmark::State& state, DiarizerManager& d, const std::vector<float>& a, double secondi) {
  double stadi[3] = {0, 0, 0};
  double volte = 0;
  for (auto _ : state) {
    auto r = d.performCompleteDiarization(a);
    benchmark::DoNotOptimize(r.segments.data());
    stadi[0] += r.timings->segmentationSeconds;
    stadi[1] += r.timings->embeddingExtractionSeconds;
    stadi[2] += r.timings->speakerClusteringSeconds;
    volte += 1;
  }
  const char* nomi[] = {"rtf_segmentazione", "rtf_embedding", "rtf_speaker_db"};
  for (int i = 0; i < 3; ++i) state.counters[nomi[i]] = stadi[i] / (secondi * volte);
  state.counters["rtf"] = benchmark::Counter(secondi, benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// The whole pipeline on the generated graphs; counters: rtf per stage, rtf overall.
void BM_PipelineGrafi(benchmark::State& state) {
  const double secondi = static_cast<double>(state.range(0));
  auto a = audio(secondi);
  a.resize(static_cast<std::size_t>(secondi * 16000));
  DiarizerConfig c;
  c.debugMode = true;
  DiarizerManager d(c);
  d.initialize(grafi());
  misura(state, d, a, secondi);
}
BENCHMARK(BM_PipelineGrafi)->Arg(60)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Do-nothing models: what the package itself costs per second of audio.
void BM_PipelineSoloPacchetto(benchmark::State& state) {
  auto registra = [](const std::string& chiave, ml::InProcessModel m) {
    return ml::InProcessRegistry::shared().add(chiave, std::move(m));
  };
  ml::InProcessModel seg;
  seg.description.inputs.push_back({.name = "audio", .shape = {1, 1, 160000}});
  seg.description.outputs.push_back({.name = "segments", .shape = {1, 589, 7}});
  seg.predict = [](const ml::FeatureProvider&, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    auto s = ml::MultiArray::make({1, 589, 7}, ml::DataType::Float32);
    auto* p = static_cast<float*>(s->data());
    for (int f = 0; f < 589; ++f) p[f * 7 + 1 + (f / 200) % 2] = 1;  // two voices in turn
    out["segments"] = ml::FeatureValue::make(s);
  };
  ml::InProcessModel emb;
  emb.description.inputs.push_back({.name = "waveform", .shape = {3, 160000}});
  emb.description.inputs.push_back({.name = "mask", .shape = {3, 589}});
  emb.description.outputs.push_back({.name = "embedding", .shape = {3, 256}});
  emb.predict = [](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    auto m = in.featureValue("mask")->multiArray();
    auto e = ml::MultiArray::make({3, 256}, ml::DataType::Float32);
    static_cast<float*>(e->data())[(*m)[0] > 0 ? 0 : 1] = 12;
    out["embedding"] = ml::FeatureValue::make(e);
  };
  auto r1 = registra("bench.seg", std::move(seg));
  auto r2 = registra("bench.emb", std::move(emb));
  fs::path dir = fs::temp_directory_path() / ("velanto-bench-diarizer-ip-" + std::to_string(::getpid()));
  ml::writeBundle(dir / "s.mlmodelc", "bench.seg");
  ml::writeBundle(dir / "e.mlmodelc", "bench.emb");
  const double secondi = static_cast<double>(state.range(0));
  std::vector<float> a(static_cast<std::size_t>(secondi * 16000), 0.1f);
  DiarizerConfig c;
  c.debugMode = true;
  DiarizerManager d(c);
  d.initialize(DiarizerModels::load(dir / "s.mlmodelc", dir / "e.mlmodelc", unFilo()));
  misura(state, d, a, secondi);
  fs::remove_all(dir);
}
BENCHMARK(BM_PipelineSoloPacchetto)->Arg(600)->Unit(benchmark::kMillisecond);

long kibDa(const char* campo) {
  std::ifstream f("/proc/self/status");
  std::string riga;
  std::string chiave = std::string(campo) + ":";
  while (std::getline(f, riga))
    if (riga.rfind(chiave, 0) == 0) return std::stol(riga.substr(chiave.size()));
  return 0;
}

// Starts the peak afresh from the current resident size.
void azzeraPicco() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One hour on the generated graphs, once: peak resident memory during the run, of
// which the audio buffer (the caller's, 220 MB of floats) is the largest share,
// and what the run adds on top of it.
void BM_UnOraPiccoMemoria(benchmark::State& state) {
  auto a = audio(3600);
  a.resize(3600 * 16000);
  DiarizerManager d;
  d.initialize(grafi());
  azzeraPicco();
  long prima = kibDa("VmRSS");
  for (auto _ : state) {
    auto r = d.performCompleteDiarization(a);
    benchmark::DoNotOptimize(r.segments.data());
    state.counters["segmenti"] = static_cast<double>(r.segments.size());
  }
  state.counters["picco_MB"] = static_cast<double>(kibDa("VmHWM")) / 1024.0;
  // What the run adds to the resident size it started from (models and audio loaded).
  state.counters["crescita_MB"] = static_cast<double>(kibDa("VmHWM") - prima) / 1024.0;
  state.counters["audio_MB"] = static_cast<double>(a.size() * sizeof(float)) / 1048576.0;
  state.counters["rtf"] = benchmark::Counter(3600, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnOraPiccoMemoria)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
