// Meeting recording benchmarks (Release).
// - Two channels: one iteration is the audio path of one second of a meeting, the
//   system audio (48 kHz stereo folded, measured, converted to 16 kHz) and the
//   microphone, both written to their raw files on the meeting clock. Its process
//   time divided by 1 s is the share of one core (target: under 2 %).
// - Screen at 1080p: one iteration is one frame converted and encoded into the
//   HEVC movie; ten times its process time (all of the encoder's threads) is the
//   share of one core the screen recording takes.
// - Compression of one hour of a meeting (both channels) into AAC:
//   "tempo_reale" is meeting seconds compressed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Registrazione/CatturaSistema.hpp"
#include "Nucleo/Registrazione/ComprimiAudio.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Nucleo/Riunioni/ScrittorePCM.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"
#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"

namespace fs = std::filesystem;

namespace {

fs::path cartella(const char* nome) {
  auto p = fs::temp_directory_path() / nome;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

struct MonitorFinto : piattaforma::MonitorUscita {
  Ricevi ricevi;
  piattaforma::FormatoMonitor avvia(Ricevi r, std::function<void()>) override {
    ricevi = std::move(r);
    return {48000, 2, 48000};
  }
  piattaforma::FormatoMonitor rimonta() override { return {48000, 2, 48000}; }
  void ferma() override { ricevi = nullptr; }
};

void BM_DueCanali(benchmark::State& stato) {
  fondamenta::prova::Ambiente env;  // the capture's queue runs inline, on this core
  auto dir = cartella("velanto-bench-canali");
  auto orologio = std::make_shared<nucleo::OrologioRiunione>(0);
  auto io = std::make_shared<nucleo::ScrittorePCM>(dir / "io.pcm");
  auto altri = std::make_shared<nucleo::ScrittorePCM>(dir / "altri.pcm");
  auto m = std::make_unique<MonitorFinto>();
  auto* monitor = m.get();
  auto cattura = nucleo::CatturaSistema::crea(std::move(m));
  cattura->avvia([&](std::vector<float> x, std::optional<std::uint64_t> t) {
    if (t) altri->scrivi(x, orologio->campioni(*t));
    else altri->scrivi(x);
  });
  // 20 ms fragments: 960 stereo frames at 48 kHz from the output, 320 samples from the microphone.
  std::vector<float> uscita(960 * 2), mic(320);
  for (std::size_t i = 0; i < 960; ++i)
    uscita[2 * i] = uscita[2 * i + 1] = 0.3f * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000);
  for (std::size_t i = 0; i < mic.size(); ++i) mic[i] = 0.2f * std::sin(2 * std::numbers::pi * 300 * double(i) / 16000);
  std::uint64_t t = 1'000'000'000;
  for (auto _ : stato) {
    for (int k = 0; k < 50; ++k, t += 20'000'000) {  // one second of meeting
      monitor->ricevi(uscita.data(), uscita.size(), 2, t);
      env.eseguiFinoAQuiete();
      io->scrivi(mic);
    }
  }
  cattura->ferma();
  io->chiudi();
  altri->chiudi();
  fs::remove_all(dir);
}
BENCHMARK(BM_DueCanali)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Schermo1080p(benchmark::State& stato) {
  auto dir = cartella("velanto-bench-schermo");
  const int w = 1920, h = 1080;
  auto video = piattaforma::apriScrittoreVideo(dir / "schermo.mov", w, h, w * h);
  auto pixel = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 4);
  double s = 0;
  int n = 0;
  for (auto _ : stato) {
    // A screen that changes a little every frame, as a shared document does.
    for (std::size_t i = std::size_t(n % 97) * 4096; i < pixel->size(); i += 9973) (*pixel)[i] = std::uint8_t(n);
    video->scrivi(piattaforma::ImmagineSchermo{pixel, w, h, 0}, s);
    s += 0.1;
    ++n;
  }
  video->chiudi();
  fs::remove_all(dir);
}
BENCHMARK(BM_Schermo1080p)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(100);

void BM_ComprimiUnOra(benchmark::State& stato) {
  auto dir = cartella("velanto-bench-comprimi");
  const std::size_t n = 3600 * 16000;
  {
    std::vector<std::int16_t> x(n);
    for (std::size_t i = 0; i < n; ++i)
      x[i] = std::int16_t(6000 * std::sin(2 * std::numbers::pi * (200 + double(i % 160000) / 1000) * double(i) / 16000));
    std::ofstream(dir / "io.pcm", std::ios::binary).write(reinterpret_cast<const char*>(x.data()), std::streamsize(n * 2));
    std::ofstream(dir / "altri.pcm", std::ios::binary).write(reinterpret_cast<const char*>(x.data()), std::streamsize(n * 2));
  }
  for (auto _ : stato) {
    double d = nucleo::ComprimiAudio::comprimi({{dir / "io.pcm", 0}, {dir / "altri.pcm", 0.25}}, dir / "audio.m4a");
    benchmark::DoNotOptimize(d);
  }
  stato.counters["tempo_reale"] =
      benchmark::Counter(3600.0 * double(stato.iterations()), benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
BENCHMARK(BM_ComprimiUnOra)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
