// The meeting archive: opening an archive of 1,000 meetings (every "nota.json"
// read and decoded), with short and with hour-long transcripts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"

namespace {

namespace fs = std::filesystem;
using cervello::Canale;
using cervello::Riunione;

// The index goes into the id, the title and the start time, one hour apart. Ids must differ
// because each meeting's folder is named after its id, and a repeated one would overwrite an
// earlier note.
Riunione riunione(int i, int segmenti) {
  char id[40];
  // Zero padding keeps the last group at 12 digits, so 7 becomes 000000000007. The 36 characters
  // and the terminator fit in the 40 bytes.
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
  auto r = Riunione::registrata(*fondamenta::Uuid::da(id), "Riunione settimanale " + std::to_string(i),
                                std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + i * 3600)),
                                cervello::LinguaDettatura::it, "Zoom", {{"Anna Rossi", "anna@example.com"}}, false,
                                Riunione::Condivisione::privata, true, false);
  r.stato = Riunione::Stato::pronta;
  r.durata = segmenti * 6.0;
  r.riassunto = "## Decisioni\n- il budget del trimestre è approvato\n- la consegna slitta di una settimana";
  for (int s = 0; s < segmenti; ++s) {
    cervello::SegmentoRiunione seg;
    seg.canale = s % 2 ? Canale::altri : Canale::io;
    seg.da = s * 6.0;
    seg.a = s * 6.0 + 5.5;
    seg.testo = "allora per la prossima settimana ci serve il preventivo aggiornato con i costi del fornitore";
    r.segmenti.push_back(std::move(seg));
  }
  // Both channels are marked as transcribed to the end, counted at 16000 per second: 600 segments
  // give 3600 s, hence 57,600,000.
  r.trascrittoFino = {{"io", static_cast<std::int64_t>(r.durata * 16000)},
                      {"altri", static_cast<std::int64_t>(r.durata * 16000)}};
  return r;
}

// One root per transcript length, written once.
const fs::path& radice(int segmenti) {
  // The library may call a benchmark function several times while it settles the iteration count;
  // the static map lets those calls reuse the 1,000 files already written.
  static std::map<int, fs::path> radici;
  auto& r = radici[segmenti];
  if (r.empty()) {
    // A writable array is needed, since mkdtemp replaces the X characters in place.
    char modello[] = "/tmp/velanto-bench-riunioni-XXXXXX";
    r = fs::path(mkdtemp(modello)) / "riunioni";
    for (int i = 0; i < 1000; ++i) {
      const auto m = riunione(i, segmenti);
      fondamenta::FileAtomico::scrivi(r / m.id.testo() / "nota.json", m.datiJSON(), {.creaCartella = true});
    }
  }
  return r;
}

void BM_ApriArchivio1000(benchmark::State& stato) {
  // Fetched before the loop, so writing the files is never timed.
  const auto& r = radice(static_cast<int>(stato.range(0)));
  for (auto _ : stato) benchmark::DoNotOptimize(nucleo::ArchivioRiunioni::apri(r));
  stato.counters["riunioni"] = 1000;
}
// 20 segments: a short call; 600: about an hour of conversation.
BENCHMARK(BM_ApriArchivio1000)->Arg(20)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
