// The long-audio runner's real-time factor (wall time / audio duration) over
// ten minutes of planted audio, with one worker and with four, through the
// whole offline road: window planning, the transducer set's networks
// (preprocessor, encoder, prediction and joint networks generated at start as
// small ONNX graphs that read each frame's planted symbol back, one intra-op
// thread each), the package's decoding loop, the seam merge and the seam-gap
// repair. The networks compute little, so the figure is mostly the package's
// own cost plus the runtime's call overhead; BM_ChunkedTranscriptionCalcolo
// runs the same with an encoder that works about 2.3 GFLOP per window, the
// order of a real one's, so that its workers' ratio shows model work. Counters:
// - "rtf": wall time / 600 s of audio;
// - "windows": windows decoded;
// - "cpu_per_wall": the process's CPU time over the wall time, how many cores
//   the run kept busy on average;
// - "decode_per_wall": wall time spent inside window decodes (all workers
//   summed) over the run's wall time: above 1 when windows overlap in time;
// - "rss_before_MiB", "rss_peak_MiB": resident memory before the run and its
//   high-water mark during it (the kernel's peak, reset before each run).
// Figures in CPU time, which other load on the machine does not inflate the
// way it inflates wall time:
// - "caller_cpu_s": the calling thread's CPU seconds per run (planning, handing
//   windows out, the merge; part of it overlaps the decodes);
// - "decode_cpu_s": CPU seconds per run inside window and probe decodes, every
//   worker summed;
// - "rtf_cpu": (caller_cpu_s + decode_cpu_s / workers) / 600 s, the factor the
//   run would reach on as many idle cores as workers, the caller's overlapped
//   work counted as if it were not.
// The run checks that every planted token comes back, or the benchmark fails.
// The runtime comes from the npm cache; the graphs are written at start. The
// same run reports the decoding loop's own cost per step (PassoTdt.hpp).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "EseguiProgramma.hpp"
#include "MemoriaProcesso.hpp"
#include "PassoTdt.hpp"
#include "Sonetrakit/Tdt/AsrModels.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"
#include "Sonetrakit/Tdt/Pianta.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;

constexpr int kSecondi = 600;

fs::path cartella() { return fs::temp_directory_path() / ("velanto-bench-tdt-lungo-" + std::to_string(::getpid())); }

const AsrModels& modelli() {
  static const AsrModels m = [] {
    const fs::path t = cartella();
    const std::string sorgenti = VELANTO_SORGENTI;
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Piattaforma/MLCore/prepara-prove.sh", t.string(),
                     std::string(VELANTO_CACHE) + "/npm"});
    eseguiProgramma({"/usr/bin/python3", sorgenti + "/tests/Sonetrakit/Tdt/grafi_tdt.py", (t / "tdt").string()});
    std::atexit([] { fs::remove_all(cartella()); });
    ml::Model::setRuntimeLibraryPath(t / "libonnxruntime.so.1");
    return AsrModels::loadLocal(t / "tdt" / "parakeet-ultra", AsrModelVersion::ultra, std::nullopt,
                                ParakeetEncoderPrecision::int8, std::nullopt);
  }();
  return m;
}

// The same set with an encoder that works as much per window as a real one
// (bench/grafi_tdt_calcolo.py): the workers' ratio then shows model work.
const AsrModels& modelliDiCalcolo() {
  static const AsrModels m = [] {
    modelli();
    const fs::path t = cartella() / "tdt-calcolo";
    const std::string sorgenti = VELANTO_SORGENTI;
    eseguiProgramma({"/usr/bin/python3", sorgenti + "/tests/Sonetrakit/Tdt/grafi_tdt.py", t.string()});
    eseguiProgramma({"/usr/bin/python3", sorgenti + "/bench/grafi_tdt_calcolo.py", (t / "parakeet-ultra").string()});
    return AsrModels::loadLocal(t / "parakeet-ultra", AsrModelVersion::ultra, std::nullopt,
                                ParakeetEncoderPrecision::int8, std::nullopt);
  }();
  return m;
}

// Ten minutes, a word of two pieces every 7 frames, a pause of about 3 s every 40 s.
const Pianta& audio() {
  static const Pianta p = pianta(kSecondi * 1000 / 80, 7, [](int f) { return f % 500 > 460; });
  return p;
}

// CPU seconds of the whole process (RUSAGE_SELF) or of the calling thread (RUSAGE_THREAD).
double secondiCpu(int chi = RUSAGE_SELF) {
  rusage u{};
  ::getrusage(chi, &u);
  auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// CPU nanoseconds of the calling thread.
long long nanoCpuFilo() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void trascriviConLavoratori(benchmark::State& st, const AsrModels& m) {
  const int lavoratori = static_cast<int>(st.range(0));
  const auto& p = audio();
  ASRConfig config;
  config.parallelChunkConcurrency = lavoratori;
  AsrManager gestore(config, m);
  std::atomic<long long> nanoDecodifica{0}, nanoCpuDecodifica{0};
  gestore.windowInference = [&, modello = gestore.windowInference](
                                const auto& r, const auto& l, auto politica, auto& s) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto c0 = nanoCpuFilo();
    auto esito = modello(r, l, politica, s);
    nanoCpuDecodifica += nanoCpuFilo() - c0;
    nanoDecodifica += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    return esito;
  };
  int finestre = 0;
  gestore.windowHandler = [&](const AsrManager::WindowProgress& w) { finestre = w.count; };
  double secondi = 0, cpu = 0, cpuChiamante = 0, prima = 0, picco = 0;
  for (auto _ : st) {
    azzeraPiccoResidente();
    prima = campoStatoMiB("VmRSS");
    auto stato = gestore.freshDecoderState();
    const double c0 = secondiCpu(), f0 = secondiCpu(RUSAGE_THREAD);
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = gestore.transcribeWithState(p.audio, stato, std::nullopt);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += secondiCpu() - c0;
    cpuChiamante += secondiCpu(RUSAGE_THREAD) - f0;
    st.SetIterationTime(s);
    secondi += s;
    picco = std::max(picco, campoStatoMiB("VmHWM"));
    if (!r.tokenTimings || r.tokenTimings->size() != p.attesi.size()) {
      st.SkipWithError("the planted tokens did not come back");
      return;
    }
  }
  const auto giri = static_cast<double>(st.iterations());
  const double cpuDecodifiche = static_cast<double>(nanoCpuDecodifica.load()) * 1e-9 / giri;
  st.counters["rtf"] = secondi / giri / kSecondi;
  st.counters["caller_cpu_s"] = cpuChiamante / giri;
  st.counters["decode_cpu_s"] = cpuDecodifiche;
  st.counters["rtf_cpu"] = (cpuChiamante / giri + cpuDecodifiche / lavoratori) / kSecondi;
  st.counters["windows"] = finestre;
  st.counters["cpu_per_wall"] = cpu / secondi;
  st.counters["decode_per_wall"] = static_cast<double>(nanoDecodifica.load()) * 1e-9 / secondi;
  st.counters["rss_before_MiB"] = prima;
  st.counters["rss_peak_MiB"] = picco;
}
void BM_ChunkedTranscription(benchmark::State& st) { trascriviConLavoratori(st, modelli()); }
BENCHMARK(BM_ChunkedTranscription)->Arg(1)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
void BM_ChunkedTranscriptionCalcolo(benchmark::State& st) { trascriviConLavoratori(st, modelliDiCalcolo()); }
BENCHMARK(BM_ChunkedTranscriptionCalcolo)->Arg(1)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
