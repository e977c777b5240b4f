// Audio-file import benchmarks: a whole file read, mixed to mono, converted to
// 16 kHz and written as PCM16 by the reader, on its one queue (one core).
// "tempo_reale" is seconds of audio converted per second of wall time.
// - One hour of MP3, 44.1 kHz stereo (a typical recording offered for import).
// - Four hours of silence (FLAC, 48 kHz mono): the longest file the import takes.
// The files are made by ffmpeg on first use (about a minute) and removed at exit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Audio/LettoreAudio.hpp"
#include "Piattaforma/FileAudio/FissiAudio.hpp"

namespace {

namespace la = nucleo::LettoreAudio;
using prova_file_audio::Fissi;

la::Risultato converti(const std::filesystem::path& file, const std::filesystem::path& dest) {
  static fondamenta::Seriale coda("velanto.bench.lettore");
  std::promise<la::Risultato> p;
  auto f = p.get_future();
  fondamenta::avvia(coda, [&]() -> fondamenta::Compito<> {
    try {
      auto c = la::converti(file, dest, la::durataMassimaImport, {});
      p.set_value(co_await std::move(c));
    } catch (...) {
      p.set_exception(std::current_exception());
    }
  });
  return f.get();
}

void misura(benchmark::State& stato, const std::filesystem::path& file, double secondi) {
  auto dest = Fissi::condivisi().cartella() / "io.pcm";
  for (auto _ : stato) benchmark::DoNotOptimize(converti(file, dest));
  stato.counters["tempo_reale"] =
      benchmark::Counter(secondi * static_cast<double>(stato.iterations()), benchmark::Counter::kIsRate);
}

void BM_UnOraDiMp3(benchmark::State& stato) {
  auto file = Fissi::condivisi().ffmpeg(
      "ora.mp3", {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=3600", "-f", "lavfi", "-i",
                  "anoisesrc=sample_rate=44100:amplitude=0.05:duration=3600", "-filter_complex",
                  "[0][1]amerge=inputs=2", "-c:a", "libmp3lame", "-b:a", "128k"});
  misura(stato, file, 3600);
}
BENCHMARK(BM_UnOraDiMp3)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_QuattroOreDiSilenzio(benchmark::State& stato) {
  auto file = Fissi::condivisi().ffmpeg(
      "silenzio.flac", {"-f", "lavfi", "-i", "anullsrc=sample_rate=48000:channel_layout=mono", "-t", "14400",
                        "-c:a", "flac"});
  misura(stato, file, 14400);
}
BENCHMARK(BM_QuattroOreDiSilenzio)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
