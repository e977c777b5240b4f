// Audio benchmarks.
// - Conversion 48 kHz → 16 kHz in 20 ms blocks on one core: "tempo_reale" is
//   seconds of audio converted per second of processor time (×real time).
// - The audio thread's callback: time per 20 ms fragment handed to the capture,
//   and the allocations it makes on the audio thread per fragment
//   ("allocazioni_per_frammento", counted by this binary's operator new).
// - Capture latency: from the sound server's callback to the block in the
//   capture's stream, on the pipe source at 16 kHz. Needs the desktop harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_audio
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <numbers>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Audio/Convertitore.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Nucleo/Audio/SistemaAudioProva.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

// Allocations made by each thread, for the callback benchmark. (GCC takes the
// malloc/free pair of these replacements for a mismatch once inlined.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
thread_local std::size_t t_allocazioni = 0;
}
void* operator new(std::size_t n) {
  ++t_allocazioni;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

void BM_Conversione48a16(benchmark::State& stato) {
  const std::size_t blocco = static_cast<std::size_t>(stato.range(0));
  std::vector<float> segnale(48000 * 10);
  for (std::size_t i = 0; i < segnale.size(); ++i)
    segnale[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000) +
                                    0.1 * std::sin(2 * std::numbers::pi * 3100 * static_cast<double>(i) / 48000));
  auto c = nucleo::Convertitore::crea(48000);
  std::size_t usciti = 0;
  for (auto _ : stato) {
    for (std::size_t i = 0; i < segnale.size(); i += blocco) {
      std::vector<float> b(segnale.begin() + long(i), segnale.begin() + long(std::min(i + blocco, segnale.size())));
      usciti += c->converti(b).size();
    }
    usciti += c->svuota().size();
  }
  benchmark::DoNotOptimize(usciti);
  stato.counters["tempo_reale"] =
      benchmark::Counter(static_cast<double>(stato.iterations()) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Conversione48a16)->Arg(960)->Arg(8192)->Unit(benchmark::kMillisecond);

// The callback on the audio thread with a capture recording at 16 kHz: a 20 ms
// fragment (320 samples) per iteration. Every 256 fragments the clock stops until
// the capture's queue has caught up, so the ring never overflows and the
// figure is that of the ordinary path (a wake for the queue every 50 ms included).
void BM_CallbackFrammento(benchmark::State& stato) {
  constexpr std::size_t kCampioni = 320;
  constexpr int kLotto = 256;
  auto sistema = std::make_shared<prova_audio::SistemaAudioProva>();
  sistema->elenco = {prova_audio::sorgente(1, "usb", piattaforma::trasporto::usb, 16000)};
  nucleo::MicrofonoAUHAL m(sistema, std::nullopt, true, false);
  fondamenta::Seriale consumo("velanto.bench.consumo");
  std::atomic<std::size_t> ricevuti{0};
  auto fatto = fondamenta::avvia(consumo, [&ricevuti, f = m.avvia()]() mutable -> fondamenta::Compito<> {
    while (auto b = co_await f.prossimo()) ricevuti += b->size();
  });
  std::vector<float> frammento(kCampioni, 0.25f);
  std::size_t inviati = 0, allocazioni = 0;
  int nelLotto = 0;
  std::size_t prima = t_allocazioni;
  for (auto _ : stato) {
    sistema->alimenta(frammento);
    inviati += kCampioni;
    if (++nelLotto == kLotto) {
      allocazioni += t_allocazioni - prima;
      stato.PauseTiming();
      // Less than the wake mark (800 samples) may stay in the ring until the next wake.
      while (inviati - ricevuti.load() >= 800) std::this_thread::yield();
      nelLotto = 0;
      stato.ResumeTiming();
      prima = t_allocazioni;
    }
  }
  allocazioni += t_allocazioni - prima;
  m.ferma();
  while (!fatto.finito()) std::this_thread::yield();
  stato.counters["allocazioni_per_frammento"] =
      static_cast<double>(allocazioni) /
      static_cast<double>(std::max<benchmark::IterationCount>(stato.iterations(), 1));
}
BENCHMARK(BM_CallbackFrammento)->Unit(benchmark::kNanosecond);

// The ring's write alone, the part of the callback above on every fragment:
// 320 samples, read back outside the clock every 256 writes.
void BM_AnelloScrittura(benchmark::State& stato) {
  fondamenta::Anello<float> anello(192000);
  std::vector<float> frammento(320, 0.25f), fuori(320 * 256);
  int nelLotto = 0;
  for (auto _ : stato) {
    benchmark::DoNotOptimize(anello.scrivi(frammento.data(), frammento.size()));
    if (++nelLotto == 256) {
      stato.PauseTiming();
      anello.leggi(fuori.data(), fuori.size());
      nelLotto = 0;
      stato.ResumeTiming();
    }
  }
}
BENCHMARK(BM_AnelloScrittura)->Unit(benchmark::kNanosecond);

// Wraps the real sound system to stamp each slice as the server's callback hands it over.
class SistemaMisurato : public piattaforma::SistemaAudio {
 public:
  explicit SistemaMisurato(std::shared_ptr<piattaforma::SistemaAudio> s) : s_(std::move(s)) {}
  std::vector<piattaforma::Sorgente> sorgenti() override { return s_->sorgenti(); }
  std::optional<std::uint32_t> ingressoPredefinito() override { return s_->ingressoPredefinito(); }
  std::optional<piattaforma::Sorgente> sorgente(std::uint32_t id) override { return s_->sorgente(id); }
  std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f) override {
    return s_->ascolta(e, std::move(f));
  }
  void smettiDiAscoltare(std::uint64_t id) override { s_->smettiDiAscoltare(id); }
  std::unique_ptr<piattaforma::UnitaIngresso> apri(const piattaforma::Sorgente& s, piattaforma::RiceviCampioni r,
                                                   piattaforma::GuastoCattura g) override {
    return s_->apri(
        s,
        [this, r = std::move(r)](const float* p, std::size_t n) {
          {
            std::lock_guard l(m);
            timbri.push_back(fondamenta::orologio().adesso());
          }
          r(p, n);
        },
        std::move(g));
  }
  std::mutex m;
  std::deque<fondamenta::Istante> timbri;

 private:
  std::shared_ptr<piattaforma::SistemaAudio> s_;
};

void BM_LatenzaCattura(benchmark::State& stato) {
  if (!std::getenv("VELANTO_MIC_FIFO")) {
    stato.SkipWithError("serve l'ambiente desktop: tests/ambiente-desktop.sh build/release/bench/bench_audio");
    return;
  }
  auto sistema = std::make_shared<SistemaMisurato>(piattaforma::creaSistemaAudioPulse());
  nucleo::MicrofonoAUHAL m(sistema, std::nullopt, true, false);
  fondamenta::Seriale consumo("velanto.bench.consumo");
  std::mutex mr;
  std::vector<double> ritardi;  // ms
  std::atomic<std::size_t> campioni{0};
  auto file = prova_desktop::tono("latenza", 16000, 5.0);
  for (auto _ : stato) {
    auto f = m.avvia();
    auto fatto = fondamenta::avvia(consumo, [&, f = std::move(f)]() mutable -> fondamenta::Compito<> {
      while (auto b = co_await f.prossimo()) {
        auto ora = fondamenta::orologio().adesso();
        fondamenta::Istante t;
        {
          std::lock_guard l(sistema->m);
          if (sistema->timbri.empty()) continue;
          t = sistema->timbri.front();
          sistema->timbri.pop_front();
        }
        std::lock_guard l(mr);
        ritardi.push_back(fondamenta::secondi(ora - t) * 1000);
        campioni += b->size();
      }
    });
    auto pv = prova_desktop::alimenta(file, prova_desktop::fifo(), 32000);
    prova_desktop::finoA([&] { return campioni >= 80000; }, 20);
    prova_desktop::attendi(pv);
    m.ferma();
    prova_desktop::finoA([&] { return fatto.finito(); }, 10);
  }
  std::sort(ritardi.begin(), ritardi.end());
  if (ritardi.empty()) {
    stato.SkipWithError("nessun blocco arrivato");
    return;
  }
  auto q = [&](double p) {
    return ritardi[std::min(ritardi.size() - 1, static_cast<std::size_t>(p * ritardi.size()))];
  };
  stato.counters["blocchi"] = static_cast<double>(ritardi.size());
  stato.counters["p50_ms"] = q(0.50);
  stato.counters["p95_ms"] = q(0.95);
  stato.counters["max_ms"] = ritardi.back();
}
BENCHMARK(BM_LatenzaCattura)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
