// The speakers of a ten-minute two-voice meeting as the app gets them once the
// meeting is imported: the recogniser the app composes (the package's offline
// diarizer in the speaker helper) over the recording file, on the generated
// graphs. Reported: the time of that step (file read, diarization, the turns'
// prints, voices numbered) and the diarizer's share of it (its two requests to
// the helper, the samples' transfer included). The helper's start (the models'
// load, once per run) is a counter of its own.
// The runtime comes from the npm cache; graphs and recording are written at start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "MaterialeDiarizzazione.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "NucleoVoci/DiarizzatoreIsolato.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"

namespace {

namespace fs = std::filesystem;
using fondamenta::Compito;
using Orologio = std::chrono::steady_clock;

fs::path cartellaBanco() { return fs::temp_directory_path() / ("velanto-bench-voci-" + std::to_string(::getpid())); }

const fs::path& materiale() { return materialeDiarizzazione(cartellaBanco); }

// The two-voice recording repeated to `secondi`, as a 16-bit WAV file.
fs::path registrazione(double secondi) {
  std::ifstream f(materiale() / "due" / "registrazione.wav", std::ios::binary);
  std::vector<char> tutto((std::istreambuf_iterator<char>(f)), {});
  std::vector<char> uno(tutto.begin() + 44, tutto.end());
  const auto byte = static_cast<std::size_t>(secondi * 16000) * 2;
  std::vector<char> dati;
  while (dati.size() < byte) dati.insert(dati.end(), uno.begin(), uno.end());
  dati.resize(byte);
  const std::uint32_t n = static_cast<std::uint32_t>(dati.size()), riff = 36 + n;
  std::memcpy(tutto.data() + 4, &riff, 4);
  std::memcpy(tutto.data() + 40, &n, 4);
  const auto wav = cartellaBanco() / "riunione.wav";
  std::ofstream o(wav, std::ios::binary);
  o.write(tutto.data(), 44);
  o.write(dati.data(), static_cast<std::streamsize>(dati.size()));
  return wav;
}

// The app's diarizer with the time spent in it added up.
struct Cronometrato : nucleo::DiarizzatoreOffline {
  std::unique_ptr<nucleo::DiarizzatoreOffline> vero;
  double* secondi;
  Compito<void> prepareModels(fs::path cartella) override {
    auto p = vero->prepareModels(cartella);
    co_await std::move(p);
  }
  Compito<sonetrakit::DiarizationResult> diarize(std::shared_ptr<const sonetrakit::AudioSampleSource> s) override {
    const auto t = Orologio::now();
    auto d = vero->diarize(s);
    auto r = co_await std::move(d);
    *secondi += std::chrono::duration<double>(Orologio::now() - t).count();
    co_return r;
  }
  Compito<std::vector<std::vector<float>>> embedSpans(std::shared_ptr<const sonetrakit::AudioSampleSource> s,
                                                      std::vector<std::pair<double, double>> tratti) override {
    const auto t = Orologio::now();
    auto e = vero->embedSpans(s, std::move(tratti));
    auto r = co_await std::move(e);
    *secondi += std::chrono::duration<double>(Orologio::now() - t).count();
    co_return r;
  }
};

// Runs a task on a real main loop on this thread until it ends.
template <class T>
T esegui(fondamenta::CicloEventi& ciclo, Compito<T> c) {
  std::exception_ptr errore;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> valore;
  fondamenta::avvia(fondamenta::principale(),
                    [&ciclo, &errore, &valore, c = std::make_shared<Compito<T>>(std::move(c))]() -> Compito<> {
                      try {
                        if constexpr (std::is_void_v<T>) {
                          co_await std::move(*c);
                          valore = true;
                        } else {
                          valore = co_await std::move(*c);
                        }
                      } catch (...) {
                        errore = std::current_exception();
                      }
                      ciclo.ferma();
                    });
  ciclo.esegui();
  if (errore) std::rethrow_exception(errore);
  if constexpr (!std::is_void_v<T>) return std::move(*valore);
}

void BM_VociDiUnaRiunioneDiDieciMinuti(benchmark::State& state) {
  const double secondi = 600;
  const auto modelli = cartellaBanco() / "voci";
  fs::create_directories(modelli);
  fs::copy(materiale() / "modelli" / "buoni" / "speaker-diarization", modelli / nucleo::VociSonetrakit::kSottocartella,
           fs::copy_options::recursive | fs::copy_options::skip_existing);
  const auto wav = registrazione(secondi);
  fondamenta::CicloEventi ciclo;
  fondamenta::installaPrincipale(&ciclo);
  double nelDiarizzatore = 0;
  const auto aiutante = nucleo::DiarizzatoreIsolato::aiutantePredefinito();
  auto voci = nucleo::VociSonetrakit::crea(modelli, std::nullopt, [&](const sonetrakit::OfflineDiarizerConfig& c) {
    auto d = std::make_unique<Cronometrato>();
    d->vero = std::make_unique<nucleo::DiarizzatoreIsolato>(aiutante, piattaforma::mlcore::Model::runtimeLibraryPath(), c);
    d->secondi = &nelDiarizzatore;
    return d;
  });
  const auto inizio = Orologio::now();
  esegui(ciclo, voci->prepara());
  state.counters["avvio_aiutante_s"] = std::chrono::duration<double>(Orologio::now() - inizio).count();
  double totale = 0;
  cervello::VociCanale canale;
  for (auto _ : state) {
    nelDiarizzatore = 0;
    const auto t = Orologio::now();
    canale = esegui(ciclo, voci->riconosci(wav));
    totale = std::chrono::duration<double>(Orologio::now() - t).count();
  }
  std::set<long long> numeri;
  for (const auto& t : canale.turni) numeri.insert(t.voce);
  state.counters["voci"] = static_cast<double>(numeri.size());
  state.counters["turni"] = static_cast<double>(canale.turni.size());
  state.counters["alle_voci_s"] = totale;
  state.counters["diarizzatore_s"] = nelDiarizzatore;
  state.counters["quota_diarizzatore"] = totale > 0 ? nelDiarizzatore / totale : 0;
  voci.reset();
  fondamenta::installaPrincipale(nullptr);
}
BENCHMARK(BM_VociDiUnaRiunioneDiDieciMinuti)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
