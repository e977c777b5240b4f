// The history store: storing one dictation with its audio, searching and opening
// a database of 100,000 entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace {

namespace fs = std::filesystem;

// mkdtemp writes the generated name over the six X characters, so the template must be a writable
// local array and not a pointer to a literal. The returned path is built from that buffer before
// it goes out of scope.
fs::path cartellaNuova() {
  char modello[] = "/tmp/velanto-bench-storico-XXXXXX";
  return mkdtemp(modello);
}

// The index goes into the timestamp and into both texts, so no two entries of a run are alike:
// entry 7 is one second later than entry 6 and ends in "numero 7".
nucleo::VoceStorico voce(int i) {
  nucleo::VoceStorico v;
  v.data = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + i));
  v.app = i % 3 ? "org.telegram.desktop" : "com.apple.mail";
  v.grezzo = "allora domani mattina ci vediamo alle nove davanti alla stazione numero " + std::to_string(i);
  v.finale = "Allora domani mattina ci vediamo alle nove davanti alla stazione numero " + std::to_string(i) + ".";
  v.motoreTrascrizione = "mlx-whisper";
  v.motoreFormattazione = "regole";
  v.note = {"silenzio tolto"};
  v.tempi.audio = 5;
  v.tempi.totale = 0.3;
  return v;
}

// One database of 100,000 entries, filled once for the search and opening runs.
const fs::path& grande() {
  // Being a static, the lambda runs at the first call alone, and later benchmarks reuse the
  // folder. The filling store is destroyed when the lambda returns, so it is closed before a
  // benchmark opens the same database.
  static fs::path c = [] {
    auto c = cartellaNuova();
    nucleo::StoricoSQLite s(c);
    // One transaction encloses the inserts; left to itself, SQLite commits each writing statement
    // separately, which would make the filling far slower.
    s.esegui("BEGIN");
    for (int i = 0; i < 100'000; ++i) s.aggiungiSubito(voce(i), std::nullopt);
    s.esegui("COMMIT");
    return c;
  }();
  return c;
}

void BM_AggiungiConAudio5s(benchmark::State& stato) {
  auto c = cartellaNuova();
  nucleo::StoricoSQLite s(c);
  std::vector<float> campioni(5 * 16000, 0.1f);
  int i = 0;
  for (auto _ : stato) benchmark::DoNotOptimize(s.aggiungiSubito(voce(i++), campioni));
  fs::remove_all(c);
}
BENCHMARK(BM_AggiungiConAudio5s)->Unit(benchmark::kMillisecond);

void BM_Cerca100000(benchmark::State& stato) {
  nucleo::StoricoSQLite s(grande());
  // Entries 4242 and 42420 to 42429 contain this text, eleven in all, so the search has few hits
  // among many rows.
  for (auto _ : stato) benchmark::DoNotOptimize(s.cerca("numero 4242", 50));
}
BENCHMARK(BM_Cerca100000)->Unit(benchmark::kMillisecond);

void BM_Apri100000(benchmark::State& stato) {
  const auto& c = grande();
  for (auto _ : stato) {
    // The store is built and destroyed inside the loop, so closing it is timed along with opening
    // it and the first read.
    nucleo::StoricoSQLite s(c);
    benchmark::DoNotOptimize(s.ultime(10));
  }
}
BENCHMARK(BM_Apri100000)->Unit(benchmark::kMillisecond);

}  // namespace
