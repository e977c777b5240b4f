// Speech package audio benchmarks, on one core:
// - log-mel features (defaults: 128 bands, 512-point DFT, hop 160) of 60 s of
//   16 kHz audio. "tempo_reale" is seconds of audio per second of wall time
//   (target at least 200); "x_numpy" is how many times faster than the plain NumPy
//   reference that tools/oro_mel.py timed on this machine
//   (bench/riferimento-mel-numpy.json), named in the label.
// - one hour of 48 kHz stereo (16-bit WAV, made by ffmpeg on first use and removed
//   at exit) converted to a disk-backed 16 kHz mono source: FFmpeg decoding,
//   libsoxr at very high quality, written to the temporary file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Piattaforma/FileAudio/FissiAudio.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"

namespace {

double secondiNumPy() {
  std::ifstream f(std::string(VELANTO_SORGENTI) + "/bench/riferimento-mel-numpy.json");
  if (!f) return 0;
  try {
    return nlohmann::json::parse(f).value("secondi_numpy", 0.0);
  } catch (...) {
    return 0;
  }
}

void BM_LogMel60s(benchmark::State& stato) {
  std::vector<float> x(60 * 16000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 0.3f * std::sin(0.1727f * static_cast<float>(i)) + 0.05f * std::sin(1.31f * static_cast<float>(i));
  sonetrakit::AudioMelSpectrogram mel;
  for (auto _ : stato) {
    auto r = mel.computeFlatCentered(x);
    benchmark::DoNotOptimize(r.values.data());
  }
  stato.counters["tempo_reale"] = benchmark::Counter(60.0 * static_cast<double>(stato.iterations()),
                                                     benchmark::Counter::kIsRate);
  const double numpy = secondiNumPy();
  if (numpy > 0) {
    // Seconds of NumPy work per iteration over our seconds per iteration.
    stato.counters["x_numpy"] =
        benchmark::Counter(numpy * static_cast<double>(stato.iterations()), benchmark::Counter::kIsRate);
    stato.SetLabel("NumPy 60 s: " + std::to_string(numpy) + " s");
  } else {
    stato.SetLabel("no NumPy reference: run tools/oro_mel.py");
  }
}
BENCHMARK(BM_LogMel60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConversioneUnOra48kStereo(benchmark::State& stato) {
  auto file = prova_file_audio::Fissi::condivisi().ffmpeg(
      "un-ora-48k-stereo.wav",
      {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3600", "-ac", "2", "-c:a", "pcm_s16le"});
  sonetrakit::AudioSourceFactory f;
  for (auto _ : stato) {
    auto [s, secondi] = f.makeDiskBackedSource(file, 16000);
    benchmark::DoNotOptimize(s.sampleCount());
    s.cleanup();
  }
  stato.counters["tempo_reale"] = benchmark::Counter(3600.0 * static_cast<double>(stato.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConversioneUnOra48kStereo)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
