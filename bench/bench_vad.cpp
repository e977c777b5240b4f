// The voice activity detector on the real Silero weights (the graph wrapped into
// the detector's 256 ms geometry, as the tests build it) over 10 minutes of
// espeak-ng speech with pauses, on one thread: speed against real time (target
// at least 50×). The runtime and the graph come from the npm cache, prepared at start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EseguiProgramma.hpp"
#include "Sonetrakit/Vad/VadManager.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;

// Gathers what the benchmark needs in one object: a folder of its own, the detector loaded from a
// bundle written there, and 600 s of 16 kHz samples. banco() builds it on the first call and hands
// out the same instance afterwards, so the timed loop only runs processSamples over ready audio.
// The constructor's order matters: the scripts fill the folder, the runtime path is set, the
// bundle gets its graph and descriptions, and only then is the model loaded.
struct Banco {
  fs::path dir = fs::temp_directory_path() / ("velanto-bench-vad-" + std::to_string(::getpid()));
  std::shared_ptr<sonetrakit::VadManager> vad;
  std::vector<float> audio;

  Banco() {
    const std::string sorgenti(VELANTO_SORGENTI), npm = std::string(VELANTO_CACHE) + "/npm";
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Piattaforma/MLCore/prepara-prove.sh", (dir / "mlcore").string(), npm});
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Sonetrakit/ModelliVeri/prepara-silero.sh", (dir / "silero").string(), npm});
    ml::Model::setRuntimeLibraryPath(dir / "mlcore" / "libonnxruntime.so.1");
    const fs::path bundle = dir / "vad.mlmodelc";
    fs::create_directories(bundle);
    fs::copy_file(dir / "silero" / "silero-256ms.onnx", bundle / "model.onnx");
    std::ofstream(bundle / "descrizione.json")
        << R"({"inputs":[{"name":"audio_input","type":"Float32","shape":[1,4160]},)"
           R"({"name":"hidden_state","type":"Float32","shape":[1,128]},{"name":"cell_state","type":"Float32","shape":[1,128]}],)"
           R"("outputs":[{"name":"vad_output","type":"Float32","shape":[1,1]},)"
           R"({"name":"new_hidden_state","type":"Float32","shape":[1,128]},{"name":"new_cell_state","type":"Float32","shape":[1,128]}]})";
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // Model::load is given the bundle.
    std::ofstream(bundle / "coremldata.bin") << ml::onnxBundleMarker() << "\n";
    ml::ModelConfiguration c;
    c.computeUnits = ml::ComputeUnits::cpuOnly;
    c.threadCount = 1;
    vad = std::make_shared<sonetrakit::VadManager>(sonetrakit::VadConfig{}, ml::Model::load(bundle, c));
    std::ifstream f(dir / "silero" / "parlato-pause.raw", std::ios::binary);
    const std::string byte{std::istreambuf_iterator<char>(f), {}};
    std::vector<float> clip(byte.size() / 2);
    for (std::size_t i = 0; i < clip.size(); ++i) {
      std::int16_t s;
      std::memcpy(&s, byte.data() + 2 * i, 2);
      // Samples land in [-1, 1): -32768 gives -1.0 and 16384 gives 0.5.
      clip[i] = static_cast<float>(s) / 32768.0f;
    }
    while (audio.size() < 600u * 16000u) audio.insert(audio.end(), clip.begin(), clip.end());
    // Whole copies can overshoot the length, so the surplus is cut to leave exactly 9,600,000
    // samples, the 600 s that the speed counter assumes.
    audio.resize(600u * 16000u);
  }
  ~Banco() { fs::remove_all(dir); }
};

Banco& banco() {
  static Banco b;
  return b;
}

void BM_VadDieciMinuti(benchmark::State& s) {
  auto& b = banco();
  for (auto _ : s) benchmark::DoNotOptimize(b.vad->processSamples(b.audio));
  // Seconds of audio over seconds measured: two iterations taking 20 s in all give 1200 / 20 =
  // 60×.
  s.counters["xTempoReale"] =
      benchmark::Counter(600.0 * static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VadDieciMinuti)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
