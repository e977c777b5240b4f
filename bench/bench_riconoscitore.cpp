// The system recogniser (PocketSphinx, general US-English language model) on the
// five LibriVox recordings of Debian's pocketsphinx-testdata, one thread:
// - "RTF": processing time per second of audio (below 1: faster than real time),
//   model already loaded;
// - "errori_parole": word error rate against the data set's transcription;
// - the load of the model into a fresh decoder (checksums included).
#include <benchmark/benchmark.h>

#include "Piattaforma/Riconoscitore/ProvaParlato.hpp"
#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"

namespace {

using namespace piattaforma;
namespace pp = prova_parlato;

const ModuloRiconoscimento kInglese{ModuloRiconoscimento::Tipo::trascrittore, "en-US", false};

struct Registrazione {
  std::string riferimento;
  BufferAudio audio;
};

std::vector<Registrazione> registrazioni() {
  std::vector<Registrazione> r;
  std::ifstream ids(pp::kLibriVox / "fileids");
  std::string id;
  while (std::getline(ids, id)) {
    if (id.empty()) continue;
    Registrazione x;
    x.riferimento = pp::trascrizioneLibriVox(id);
    x.audio.formato = FormatoAudio{16000, 1, FormatoAudio::Campione::int16, false};
    x.audio.int16 = pp::leggiWav16(pp::kLibriVox / (id + ".wav"));
    r.push_back(std::move(x));
  }
  return r;
}

std::string testoDi(const std::vector<RisultatoRiconoscimento>& r) { return r.empty() ? "" : r.front().testo; }

void BM_PocketSphinxLibriVox(benchmark::State& stato) {
  auto regs = registrazioni();
  if (regs.size() != 5) {
    stato.SkipWithError("servono le cinque registrazioni di pocketsphinx-testdata");
    return;
  }
  auto ric = creaRiconoscitorePocketSphinx();
  ric->creaAnalizzatore(kInglese);  // load once, outside the measure
  double secondiAudio = 0;
  std::size_t errori = 0, parole = 0;
  for (auto& r : regs) {
    secondiAudio += static_cast<double>(r.audio.int16.size()) / 16000.0;
    parole += pp::parole(r.riferimento).size();
  }
  for (auto _ : stato) {
    errori = 0;
    for (auto& r : regs) {
      auto a = ric->creaAnalizzatore(kInglese);
      errori += pp::erroriParole(r.riferimento, testoDi(a->analizza(r.audio)));
    }
  }
  stato.counters["RTF"] =
      benchmark::Counter(secondiAudio, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  stato.counters["secondi_audio"] = secondiAudio;
  stato.counters["errori_parole"] = static_cast<double>(errori) / static_cast<double>(parole);
}
BENCHMARK(BM_PocketSphinxLibriVox)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_PocketSphinxCaricamento(benchmark::State& stato) {
  for (auto _ : stato) {
    auto ric = creaRiconoscitorePocketSphinx();
    benchmark::DoNotOptimize(ric->creaAnalizzatore(kInglese));
  }
}
BENCHMARK(BM_PocketSphinxCaricamento)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
