// The offline diarizer: real-time factor (processing time / audio duration) of
// each stage on the generated graphs (ONNX models with the shipped models'
// geometry: the figure is the runtime's convolutions plus the package's own
// cost), the clustering of 1,000 and 10,000 embeddings (agglomerative warm
// start, VBx, assignment) and of the centroid linkage alone, each held to the
// result it gave before it was sped up, and the peak memory over one hour read
// from a disk-backed file. Two intra-op threads, as in the app.
// The runtime comes from the npm cache; graphs and recording are written at start.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Impronta.hpp"
#include "MaterialeDiarizzazione.hpp"
#include "Sonetrakit/Clustering/CentroidLinkage.hpp"
#include "Sonetrakit/OfflineDiarization/AHCClustering.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;

fs::path cartellaBanco() { return fs::temp_directory_path() / ("velanto-bench-offline-" + std::to_string(::getpid())); }

const fs::path& materiale() { return materialeDiarizzazione(cartellaBanco); }

std::unique_ptr<OfflineDiarizerManager> gestore(OfflineDiarizerConfig c = {}) {
  ml::ModelConfiguration m;
  m.computeUnits = ml::ComputeUnits::cpuOnly;
  m.threadCount = 2;
  auto g = std::make_unique<OfflineDiarizerManager>(std::move(c));
  g->prepareModels(materiale() / "modelli" / "buoni", m);
  return g;
}

// The two-voice recording (16-bit samples after its 44-byte header) repeated to `secondi`.
std::vector<std::int16_t> campioni(double secondi) {
  std::ifstream f(materiale() / "due" / "registrazione.wav", std::ios::binary);
  std::vector<char> tutto((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::int16_t> uno((tutto.size() - 44) / 2);
  std::memcpy(uno.data(), tutto.data() + 44, uno.size() * 2);
  std::vector<std::int16_t> r;
  while (static_cast<double>(r.size()) < secondi * 16000) r.insert(r.end(), uno.begin(), uno.end());
  r.resize(static_cast<std::size_t>(secondi * 16000));
  return r;
}

std::shared_ptr<AudioSampleSource> sorgenteInMemoria(double secondi) {
  const auto c = campioni(secondi);
  std::vector<float> f(c.size());
  for (std::size_t i = 0; i < c.size(); ++i) f[i] = static_cast<float>(c[i]) / 32768.0f;
  return std::make_shared<ArrayAudioSampleSource>(std::move(f));
}

void BM_StadiSuGrafi(benchmark::State& state) {
  const double secondi = 300;
  auto g = gestore();
  auto s = sorgenteInMemoria(secondi);
  PipelineTimings t;
  for (auto _ : state) {
    auto r = g->processSource(s);
    t = *r.timings;
    benchmark::DoNotOptimize(r.segments.data());
  }
  state.counters["rtf_segmentazione"] = t.segmentationSeconds / secondi;
  state.counters["rtf_embedding"] = t.embeddingExtractionSeconds / secondi;
  state.counters["rtf_raggruppamento"] = t.speakerClusteringSeconds / secondi;
  state.counters["rtf_rifinitura"] = t.postProcessingSeconds / secondi;
  state.counters["rtf_totale"] =
      benchmark::Counter(secondi, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StadiSuGrafi)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// n embeddings of ten planted speakers, two local speakers per window.
PreparedDiarization preparatoSintetico(std::int64_t n) {
  std::mt19937_64 rng(20261217);
  std::normal_distribution<float> N;
  std::vector<std::vector<float>> centri(10, std::vector<float>(256));
  for (auto& c : centri)
    for (auto& v : c) v = N(rng);
  PreparedDiarization p;
  p.segmentation.numChunks = (n + 1) / 2;
  p.segmentation.numFrames = 10;
  p.segmentation.numSpeakers = 3;
  p.segmentation.frameDuration = 1.0;
  for (std::int64_t c = 0; c < p.segmentation.numChunks; ++c) {
    p.segmentation.chunkOffsets.push_back(static_cast<double>(c) * 2);
    p.segmentation.speakerWeights.push_back(std::vector<std::vector<float>>(10, {1, 1, 0}));
  }
  for (std::int64_t i = 0; i < n; ++i) {
    TimedEmbedding e;
    e.chunkIndex = i / 2;
    e.speakerIndex = i % 2;
    const auto& c = centri[static_cast<std::size_t>((i / 2 + 5 * (i % 2)) % 10)];
    for (float v : c) e.embedding256.push_back(v + 0.3f * N(rng));
    e.rho128.assign(e.embedding256.begin(), e.embedding256.begin() + 128);
    for (auto& v : e.rho128) v *= 3;
    e.startTime = static_cast<double>(e.chunkIndex) * 2;
    e.endTime = e.startTime + 10;
    p.timedEmbeddings.push_back(std::move(e));
  }
  return p;
}

std::uint64_t impronta(const DiarizationResult& r) {
  Impronta i;
  for (const auto& s : r.segments) {
    i.testo(s.speakerId);
    i.valore(s.startTimeSeconds), i.valore(s.endTimeSeconds), i.valore(s.qualityScore);
    i.byte(s.embedding.data(), s.embedding.size() * sizeof(float));
  }
  for (const auto& [nome, v] : *r.speakerDatabase) i.testo(nome), i.byte(v.data(), v.size() * sizeof(float));
  return i.h;
}

// The results fixed before the clustering was sped up.
std::uint64_t improntaAttesa(std::int64_t n) {
  return n == 1000 ? 0x73f67b5088645527ull : n == 10000 ? 0x230db91dadc95869ull : 0;
}

void BM_Raggruppamento(benchmark::State& state) {
  auto g = gestore();
  const auto p = preparatoSintetico(state.range(0));
  double cluster = 0;
  std::uint64_t trovata = 0;
  for (auto _ : state) {
    auto r = g->finalizeDiarization(p);
    cluster = r.timings->speakerClusteringSeconds;
    state.counters["parlanti"] = static_cast<double>(r.speakerDatabase->size());
    trovata = impronta(r);
  }
  state.counters["raggruppamento_s"] = cluster;
  confrontaImpronta(state, trovata, improntaAttesa(state.range(0)));
}
BENCHMARK(BM_Raggruppamento)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The centroid linkage alone over the same embeddings scaled to unit length,
// its every merge, distance and count held to the earlier result.
void BM_CollegamentoCentroidi(benchmark::State& state) {
  const auto p = preparatoSintetico(state.range(0));
  Matrix righe;
  for (const auto& e : p.timedEmbeddings) righe.emplace_back(e.embedding256.begin(), e.embedding256.end());
  scaleToUnitLength(righe, 0, true);
  std::vector<double> piatti;
  for (const auto& r : righe) piatti.insert(piatti.end(), r.begin(), r.end());
  const auto n = static_cast<std::uint64_t>(righe.size());
  std::vector<double> uscita(4 * (n - 1));
  for (auto _ : state) {
    if (fastcluster_compute_centroid_linkage(piatti.data(), n, 256, uscita.data(), uscita.size()) != 0)
      state.SkipWithError("il collegamento non è riuscito");
  }
  Impronta i;
  i.byte(uscita.data(), uscita.size() * sizeof(double));
  confrontaImpronta(state, i.h,
                    state.range(0) == 1000    ? 0xc2beb688acfac37dull
                    : state.range(0) == 10000 ? 0x5f3d58430f04752aull
                                              : 0);
}
BENCHMARK(BM_CollegamentoCentroidi)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

long kibOffline(const char* campo) {
  std::ifstream in("/proc/self/status");
  std::string riga;
  const std::string chiave = std::string(campo) + ":";
  while (std::getline(in, riga))
    if (riga.rfind(chiave, 0) == 0) return std::stol(riga.substr(chiave.size()));
  return 0;
}

// One hour from a 16-bit WAV used in place: the run's own anonymous memory
// (sampled at every 100th window and at the end; the mapped file's pages are
// cache) and the whole peak.
void BM_UnOraPiccoMemoria(benchmark::State& state) {
  const fs::path wav = cartellaBanco() / "un-ora.wav";
  {
    const auto c = campioni(3600);
    std::ifstream f(materiale() / "due" / "registrazione.wav", std::ios::binary);
    char h[44];
    f.read(h, 44);
    const std::uint32_t dati = static_cast<std::uint32_t>(c.size() * 2), riff = 36 + dati;
    std::memcpy(h + 4, &riff, 4);
    std::memcpy(h + 40, &dati, 4);
    std::ofstream o(wav, std::ios::binary);
    o.write(h, 44);
    o.write(reinterpret_cast<const char*>(c.data()), static_cast<std::streamsize>(dati));
  }
  auto g = gestore();
  std::ofstream("/proc/self/clear_refs") << "5";
  const long prima = kibOffline("RssAnon");
  long picco = prima;
  for (auto _ : state) {
    auto r = g->processFile(wav, [&](std::int64_t n, std::int64_t) {
      if (n % 100 == 0) picco = std::max(picco, kibOffline("RssAnon"));
    });
    picco = std::max(picco, kibOffline("RssAnon"));
    state.counters["segmenti"] = static_cast<double>(r.segments.size());
    state.counters["parlanti"] = static_cast<double>(r.speakerDatabase->size());
  }
  state.counters["anonima_crescita_MB"] = static_cast<double>(picco - prima) / 1024.0;
  state.counters["picco_MB"] = static_cast<double>(kibOffline("VmHWM")) / 1024.0;
  state.counters["rtf"] =
      benchmark::Counter(3600, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  fs::remove(wav);
}
BENCHMARK(BM_UnOraPiccoMemoria)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
