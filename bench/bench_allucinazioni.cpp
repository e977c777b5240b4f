// The transcript filter on runaway answers up to the speech client's largest (4 MiB):
// one unit repeated as one word ("1.0.1.0.…", after a sentence), the same unit as
// words, and a word of random letters with no run in it, the filter's worst case.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"

namespace {

namespace a = cervello::Allucinazioni;

std::string attaccata(std::size_t byte) {
  std::string t = "Good morning. ";
  while (t.size() + 4 <= byte) t += "1.0.";
  return t;
}

std::string staccata(std::size_t byte) {
  std::string t = "Good morning.";
  while (t.size() + 4 <= byte) t += " 1.0";
  return t;
}

std::string lettere(std::size_t byte) {
  std::mt19937 caso(7);
  std::string t = "Good morning. ";
  while (t.size() < byte) t += static_cast<char>('a' + caso() % 26);
  return t;
}

template <std::string (*Testo)(std::size_t)>
void Pulisci(benchmark::State& stato) {
  const auto t = Testo(static_cast<std::size_t>(stato.range(0)));
  for (auto _ : stato) benchmark::DoNotOptimize(a::pulisci(t));
  stato.SetBytesProcessed(static_cast<std::int64_t>(stato.iterations() * t.size()));
}

void Dimensioni(benchmark::internal::Benchmark* b) {
  b->Arg(20 << 10)->Arg(80 << 10)->Arg(200 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(Pulisci, attaccata)->Apply(Dimensioni);
BENCHMARK_TEMPLATE(Pulisci, staccata)->Apply(Dimensioni);
BENCHMARK_TEMPLATE(Pulisci, lettere)->Apply(Dimensioni);

}  // namespace
