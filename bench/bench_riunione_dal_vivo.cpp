// A recorded meeting's pipeline measured as the app runs it, without the sound
// server: both channel files grow as the recorder writes them, the transcriber
// takes its live turns (a transcription run after every written stretch, one
// final-pass step per two seconds of audio) over the real local speech service
// (release velanto-voce installed by its own script), fed faster than real time.
//   BM_RiunioneDalVivo/60: CPU seconds of this process and of the service per hour
//     of audio (= average cores busy at real time), resident memory of both at
//     10, 30 and 60 minutes and their peaks.
//   BM_DalloStopATrascritta/10/{1,0}: after 10 minutes recorded with the live turns
//     (1) or without them (0: all the work waits for the stop), the time from the
//     stop to a transcribed meeting, and how late the main loop's 16 ms ticks ran
//     meanwhile (the pill lives on that loop). Two figures tell a blocked loop from
//     a busy machine: the main thread's CPU time between two ticks (work run on the
//     loop) and how late a plain thread's 16 ms sleeps ran over the same time, away
//     from the app's runtime (the machine's own scheduling delay).
// VELANTO_BANCO_MINUTI shortens the long run on a slow machine.
#include <algorithm>
#include <thread>

#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"
#include "RiunioneDaBanco.hpp"

namespace {

using namespace banco_riunione;
using cervello::Canale;
using cervello::Riunione;
using fondamenta::Compito;

constexpr int kHz = 16000;
constexpr int kPasso = 10;  // seconds of audio written between two live runs

// One minute of a two-voice conversation: turns every 7.5 s, alternating channels.
struct MinutoBanco {
  std::string io, altri;  // 16-bit PCM, 60 s each
};
const MinutoBanco& minuto() {
  static const MinutoBanco m = [] {
    std::vector<float> canali[2] = {std::vector<float>(60 * kHz), std::vector<float>(60 * kHz)};
    for (std::size_t k = 0; k < kFrasiBanco.size(); ++k) {
      auto c = parlato(kFrasiBanco[k], k % 2 ? "en-gb+f3" : "en-us", "frase" + std::to_string(k));
      auto& dest = canali[k % 2];
      const std::size_t da = static_cast<std::size_t>(7.5 * static_cast<double>(k) * kHz);
      for (std::size_t i = 0; i < c.size() && da + i < dest.size(); ++i) dest[da + i] = c[i];
    }
    return MinutoBanco{nucleo::campioniInPCM16(canali[0]), nucleo::campioniInPCM16(canali[1])};
  }();
  return m;
}

void percentili(benchmark::State& state, const std::string& nome, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  state.counters[nome + "_p50_ms"] = v[v.size() / 2];
  state.counters[nome + "_p99_ms"] = v[v.size() * 99 / 100];
  state.counters[nome + "_max_ms"] = v.back();
}

void aggiungi(const fs::path& file, const std::string& byte, std::size_t da, std::size_t n) {
  std::ofstream(file, std::ios::binary | std::ios::app).write(byte.data() + da, static_cast<std::streamsize>(n));
}

// One meeting recorded for `minuti` with the live turns; `segna` after each minute.
struct Banco {
  std::shared_ptr<nucleo::ServizioVoce> servizio = servizioBanco();
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::shared_ptr<nucleo::TrascrittoreRiunione> trascrittore;
  Riunione r;

  Compito<void> prepara(const std::string& nome) {
    archivio = nucleo::ArchivioRiunioni::apri(cartellaBanco() / nome);
    trascrittore = nucleo::TrascrittoreRiunione::crea(
        archivio, std::make_shared<nucleo::TrattiMLX>(servizio), nucleo::TrascrittoreRiunione::parametriDalVivo(),
        nucleo::TrascrittoreRiunione::parametriImportate(), {}, {}, nullptr, {}, nullptr,
        [] { return std::optional<std::set<std::string>>(std::set<std::string>{"en"}); });
    r = Riunione::registrata(fondamenta::Uuid::casuale(), "Banco", std::chrono::system_clock::now(),
                             cervello::LinguaDettatura::en, std::nullopt, {}, false, Riunione::Condivisione::privata,
                             true, false);
    co_await archivio->crea(r);
    auto avvio = servizio->avvia();
    co_await std::move(avvio);
  }
  // `giri`: the live turns run; without them all the work waits for the stop.
  Compito<void> registra(int minuti, std::function<void(int)> segna, bool giri = true) {
    const auto& m = minuto();
    const auto io = archivio->filePCM(r.id, Canale::io), altri = archivio->filePCM(r.id, Canale::altri);
    for (int s = 0; s < minuti * 60; s += kPasso) {
      const std::size_t da = static_cast<std::size_t>(s % 60) * kHz * 2, n = kPasso * kHz * 2;
      aggiungi(io, m.io, da, n);
      aggiungi(altri, m.altri, da, n);
      if (giri) {
        try {
          co_await trascrittore->trascrivi(r.id);
          for (int k = 0; k < kPasso / 2; ++k) co_await trascrittore->passataDefinitiva(r.id, 1, false, false);
        } catch (const std::exception&) {
          // As the app's loop: the next turn tries again.
        }
      }
      if ((s + kPasso) % 60 == 0) segna((s + kPasso) / 60);
    }
  }
  // The stop: what the controller runs after it, up to the transcribed meeting.
  Compito<void> ferma() {
    co_await archivio->aggiorna(r.id, [](Riunione& x) { x.stato = Riunione::Stato::trascrizione; });
    co_await trascrittore->trascriviConRiprova(r.id, 3, std::chrono::seconds(1));
  }
  Compito<void> spegni() {
    auto s = servizio->spegni();
    co_await std::move(s);
  }
  pid_t pidServizio() const { return servizio->pidCorrente().value_or(0); }
  // Transcript lines stored so far: the runs did transcribe.
  Compito<double> segmenti() {
    auto x = co_await archivio->riunione(r.id);
    co_return x ? static_cast<double>(x->segmenti.size()) : 0.0;
  }
};

int minutiLunghi(int predefiniti) {
  const char* v = std::getenv("VELANTO_BANCO_MINUTI");
  return v ? std::max(1, std::atoi(v)) : predefiniti;
}

void BM_RiunioneDalVivo(benchmark::State& state) {
  const int minuti = minutiLunghi(static_cast<int>(state.range(0)));
  minuto();
  for (auto _ : state) {
    Banco b;
    Misura noiPrima, servizioPrima;
    std::map<int, std::pair<Misura, Misura>> tappe;
    double segmenti = 0;
    const auto inizio = Orologio::now();
    eseguiSulCiclo([&]() -> Compito<void> {
      co_await b.prepara("lunga");
      noiPrima = misura(getpid());
      servizioPrima = misura(b.pidServizio());
      co_await b.registra(minuti, [&](int m) {
        if (m == 10 || m == 30 || m == 60 || m == minuti) tappe[m] = {misura(getpid()), misura(b.pidServizio())};
      });
      segmenti = co_await b.segmenti();
      co_await b.spegni();
    });
    const double secondi = std::chrono::duration<double>(Orologio::now() - inizio).count();
    const auto& [noi, servizio] = tappe.rbegin()->second;
    const double audio = minuti * 60.0;
    const double cpuNoi = noi.cpu - noiPrima.cpu, cpuServizio = servizio.cpu - servizioPrima.cpu;
    state.SetIterationTime(secondi);
    state.counters["minuti_audio"] = minuti;
    state.counters["segmenti"] = segmenti;
    state.counters["volte_tempo_reale"] = audio / secondi;
    state.counters["cpu_s_per_ora_app"] = cpuNoi / audio * 3600;
    state.counters["cpu_s_per_ora_servizio"] = cpuServizio / audio * 3600;
    state.counters["core_medi_a_tempo_reale"] = (cpuNoi + cpuServizio) / audio;
    for (const auto& [m, coppia] : tappe) {
      state.counters["rss_app_MB_" + std::to_string(m) + "min"] = coppia.first.rss;
      state.counters["rss_servizio_MB_" + std::to_string(m) + "min"] = coppia.second.rss;
    }
    state.counters["picco_app_MB"] = noi.picco;
    state.counters["picco_servizio_MB"] = servizio.picco;
  }
}
BENCHMARK(BM_RiunioneDalVivo)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_DalloStopATrascritta(benchmark::State& state) {
  const int minuti = static_cast<int>(state.range(0));
  minuto();
  for (auto _ : state) {
    Banco b;
    double secondi = 0, segmenti = 0;
    std::vector<double> ritardi, lavoro, riferimento;
    eseguiSulCiclo([&]() -> Compito<void> {
      co_await b.prepara("breve");
      co_await b.registra(minuti, [](int) {}, state.range(1) != 0);
      // The main loop's 16 ms ticks while the stop's work runs, with the loop's own
      // CPU time between two ticks.
      std::atomic<bool> finito{false};
      auto battito = fondamenta::avvia(fondamenta::principale(), [&]() -> Compito<void> {
        auto atteso = Orologio::now() + std::chrono::milliseconds(16);
        double cpu = cpuFiloMs();
        while (!finito) {
          co_await fondamenta::dormi(std::chrono::milliseconds(16));
          const auto ora = Orologio::now();
          const double adesso = cpuFiloMs();
          ritardi.push_back(std::chrono::duration<double, std::milli>(ora - atteso).count());
          lavoro.push_back(adesso - cpu);
          atteso = ora + std::chrono::milliseconds(16);
          cpu = adesso;
        }
      });
      // The same ticks on a plain thread: the machine's delay, whatever the loop does.
      std::thread confronto([&] {
        while (!finito) {
          const auto prima = Orologio::now();
          std::this_thread::sleep_for(std::chrono::milliseconds(16));
          riferimento.push_back(
              std::chrono::duration<double, std::milli>(Orologio::now() - prima - std::chrono::milliseconds(16))
                  .count());
        }
      });
      const auto inizio = Orologio::now();
      co_await b.ferma();
      secondi = std::chrono::duration<double>(Orologio::now() - inizio).count();
      finito = true;
      confronto.join();
      co_await battito.fine();
      segmenti = co_await b.segmenti();
      co_await b.spegni();
    });
    state.SetIterationTime(secondi);
    percentili(state, "ritardo_battito", std::move(ritardi));
    percentili(state, "cpu_ciclo_tra_battiti", std::move(lavoro));
    percentili(state, "ritardo_filo_semplice", std::move(riferimento));
    state.counters["minuti_audio"] = minuti;
    state.counters["giri_dal_vivo"] = static_cast<double>(state.range(1));
    state.counters["segmenti"] = segmenti;
  }
}
BENCHMARK(BM_DalloStopATrascritta)->Args({10, 1})->Args({10, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
