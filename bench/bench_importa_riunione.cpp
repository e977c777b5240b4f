// An imported audio file from the file to the transcribed meeting, as the app runs
// it: the file read into the archive, its spans transcribed by the real local
// speech service (release velanto-voce installed by its own script), the audio
// compressed with the app's own compressor.
//   BM_ImportaRiunione/<minutes>/<spans in flight>: a WAV of English speech made with
//     espeak-ng and sox (two voices taking turns, pauses of 0.4 to 1.4 s); in flight
//     0 is the transcriber's own choice for the processors it may run on (counter
//     in_volo), 1 one span at a time.
//     Counters: times real time for the whole import (read + transcription +
//     compression), the seconds to each step's end, cores busy meanwhile (this
//     process and the service), and the transcript's lines. The transcript of every
//     run is compared with the first one of the same length: a run whose text
//     differs fails.
// VELANTO_BANCO_MINUTI caps the length on a slow machine.
#include <algorithm>
#include <map>

#include "Fondamenta/Processori.hpp"
#include "Nucleo/Registrazione/ComprimiAudio.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"
#include "RiunioneDaBanco.hpp"
#include "WavPcm16.hpp"

namespace {

using namespace banco_riunione;
using cervello::Riunione;

constexpr int kHz = 16000;

// The live benchmark's turns and a few more, so the file repeats less.
const std::vector<std::string>& frasi() {
  static const std::vector<std::string> f = [] {
    auto v = kFrasiBanco;
    v.insert(v.end(), {"The new office opens in March and the move takes one weekend.",
                       "Please check the invoices from the printing company before we pay them.",
                       "We hired two engineers and one designer for the mobile application.",
                       "The customer asked for a discount on the second year of the contract."});
    return v;
  }();
  return f;
}

// `minuti` of speech: the phrases in turn, two voices, pauses that vary.
fs::path fileDiMinuti(int minuti) {
  const auto file = cartellaBanco() / ("importa-" + std::to_string(minuti) + ".wav");
  if (fs::exists(file)) return file;
  std::vector<std::vector<float>> parlati;
  for (std::size_t k = 0; k < frasi().size(); ++k)
    parlati.push_back(parlato(frasi()[k], k % 2 ? "en-gb+f3" : "en-us", "importa-frase" + std::to_string(k)));
  std::vector<float> audio;
  const std::size_t totale = static_cast<std::size_t>(minuti) * 60 * kHz;
  audio.reserve(totale);
  for (std::size_t k = 0; audio.size() < totale; ++k) {
    const auto& f = parlati[k % parlati.size()];
    audio.insert(audio.end(), f.begin(), f.end());
    audio.insert(audio.end(), static_cast<std::size_t>((0.4 + 0.1 * static_cast<double>(k % 11)) * kHz), 0.0f);
  }
  audio.resize(totale);
  std::vector<std::int16_t> pcm(audio.size());
  std::transform(audio.begin(), audio.end(), pcm.begin(), [](float x) {
    return static_cast<std::int16_t>(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
  });
  prova_wav::scriviWavPcm16(file, pcm);
  return file;
}

std::string testoDi(const Riunione& r) {
  std::string t;
  for (const auto& s : r.segmenti) t += s.testo + "\n";
  return t;
}

std::map<int, std::string>& testiDiRiferimento() {
  static std::map<int, std::string> m;
  return m;
}

void BM_ImportaRiunione(benchmark::State& state) {
  int minuti = static_cast<int>(state.range(0));
  if (const char* v = std::getenv("VELANTO_BANCO_MINUTI")) minuti = std::min(minuti, std::max(1, std::atoi(v)));
  const int inVolo = static_cast<int>(state.range(1));
  const auto file = fileDiMinuti(minuti);
  auto servizio = servizioBanco();
  for (auto _ : state) {
    const auto cartella = cartellaBanco() / ("archivio-" + std::to_string(minuti) + "-" + std::to_string(inVolo));
    fs::remove_all(cartella);
    auto archivio = nucleo::ArchivioRiunioni::apri(
        cartella, [](const std::vector<std::pair<fs::path, double>>& file, const fs::path& destinazione) {
          std::vector<nucleo::ComprimiAudio::Canale> canali;
          for (const auto& [percorso, ritardo] : file) canali.push_back({percorso, ritardo});
          return nucleo::ComprimiAudio::comprimi(canali, destinazione);
        });
    auto trascrittore = nucleo::TrascrittoreRiunione::crea(
        archivio, std::make_shared<nucleo::TrattiMLX>(servizio), nucleo::TrascrittoreRiunione::parametriDalVivo(),
        nucleo::TrascrittoreRiunione::parametriImportate(), {}, {}, nullptr, {}, nullptr,
        [] { return std::optional<std::set<std::string>>(std::set<std::string>{"en"}); });
    if (inVolo > 0) trascrittore->impostaTrattiInVolo(inVolo);
    double lettura = 0, trascritta = 0, segmenti = 0, cpuNoi = 0, cpuServizio = 0;
    std::string testo;
    eseguiSulCiclo([&]() -> Compito<void> {
      auto avvio = servizio->avvia();
      co_await std::move(avvio);
      const auto noiPrima = misura(getpid()), servizioPrima = misura(servizio->pidCorrente().value_or(0));
      const auto inizio = Orologio::now();
      nucleo::ImportaAudio::Opzioni opzioni;
      opzioni.lingua = cervello::LinguaDettatura::en;
      opzioni.tieniAudio = true;
      auto leggi = nucleo::ImportaAudio::leggi(file, archivio, opzioni, std::nullopt, std::chrono::system_clock::now(),
                                               nullptr);
      auto esito = co_await std::move(leggi);
      lettura = std::chrono::duration<double>(Orologio::now() - inizio).count();
      auto giro = trascrittore->trascriviConRiprova(esito.riunione.id, 3, std::chrono::seconds(1));
      co_await std::move(giro);
      trascritta = std::chrono::duration<double>(Orologio::now() - inizio).count();
      const auto noi = misura(getpid()), dopo = misura(servizio->pidCorrente().value_or(0));
      cpuNoi = noi.cpu - noiPrima.cpu;
      cpuServizio = dopo.cpu - servizioPrima.cpu;
      auto finale = archivio->riunione(esito.riunione.id);
      auto r = co_await std::move(finale);
      if (r) {
        segmenti = static_cast<double>(r->segmenti.size());
        testo = testoDi(*r);
        if (r->stato != Riunione::Stato::riassunto) segmenti = -1;
      }
    });
    state.SetIterationTime(trascritta);
    if (segmenti <= 0) {
      state.SkipWithError("la riunione importata non è stata trascritta");
      break;
    }
    auto& riferimento = testiDiRiferimento()[minuti];
    if (riferimento.empty()) riferimento = testo;
    else if (riferimento != testo) {
      state.SkipWithError("il trascritto è diverso da quello della prima corsa");
      break;
    }
    state.counters["minuti_audio"] = minuti;
    state.counters["in_volo"] =
        inVolo > 0 ? inVolo
                   : nucleo::TrascrittoreRiunione::trattiInVoloPredefiniti(
                         static_cast<unsigned>(fondamenta::processoriConcessi()));
    state.counters["processori"] = fondamenta::processoriConcessi();
    state.counters["segmenti"] = segmenti;
    state.counters["volte_tempo_reale"] = minuti * 60.0 / trascritta;
    state.counters["s_lettura"] = lettura;
    state.counters["s_a_riunione_trascritta"] = trascritta;
    state.counters["core_usati"] = (cpuNoi + cpuServizio) / trascritta;
    state.counters["core_servizio"] = cpuServizio / trascritta;
    fs::remove_all(cartella);
  }
  auto spegni = [&]() -> Compito<void> {
    auto s = servizio->spegni();
    co_await std::move(s);
  };
  eseguiSulCiclo(spegni);
}
BENCHMARK(BM_ImportaRiunione)
    ->Args({5, 1})
    ->Args({5, 0})
    ->Args({60, 1})
    ->Args({60, 0})
    // The curve the default count is chosen from, run under taskset on 2, 4, 8 and
    // all processors.
    ->ArgsProduct({{5}, {2, 3, 4, 6, 7, 8, 10, 12, 14, 15}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
