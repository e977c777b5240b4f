// Text helpers on a 1 kB Italian text: character count, full fold, and a
// compiled pattern's replacement (no compilation inside the loop).
#include <benchmark/benchmark.h>

#include <string>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Schema.hpp"

using namespace fondamenta::testo;

namespace {

// Returns at most the requested number of bytes. The accented letters here take two bytes each, so
// a cut that falls inside one gives a text one byte shorter.
std::string testoItaliano(std::size_t byte) {
  static const std::string paragrafo =
      "Perché la città è così silenziosa stamattina? Forse perché è lunedì, e più di metà degli abitanti "
      "è già partita per le vacanze. Il caffè al bar dell'angolo costa un euro e venti; "
      "l'edicola, però, è chiusa fino a giovedì. ";
  // Grown to at least the requested size, which keeps the boundary test in range: even when the
  // sizes are equal, it reads the string's terminating zero.
  std::string t;
  while (t.size() < byte) t += paragrafo;
  // Cut on a code point boundary.
  std::size_t n = byte;
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  t.resize(n);
  return t;
}

void ContaCaratteri(benchmark::State& stato) {
  const std::string t = testoItaliano(static_cast<std::size_t>(stato.range(0)));
  for (auto _ : stato) benchmark::DoNotOptimize(contaCaratteri(t));
  // Uses the real length of the text, which can be below the argument after the cut, so the
  // throughput stays exact.
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * t.size()));
}
// Two sizes, so that a cost growing faster than the text shows up as lower throughput at 16 KiB.
BENCHMARK(ContaCaratteri)->Arg(1024)->Arg(16 * 1024);

void PiegaCompleta(benchmark::State& stato) {
  const std::string t = testoItaliano(static_cast<std::size_t>(stato.range(0)));
  for (auto _ : stato) benchmark::DoNotOptimize(piegaCompleta(t));
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * t.size()));
}
BENCHMARK(PiegaCompleta)->Arg(1024)->Arg(16 * 1024);

void Piega(benchmark::State& stato) {
  const std::string t = testoItaliano(static_cast<std::size_t>(stato.range(0)));
  for (auto _ : stato) benchmark::DoNotOptimize(piega(t));
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * t.size()));
}
BENCHMARK(Piega)->Arg(1024);

void SostituisciConSchema(benchmark::State& stato) {
  const std::string t = testoItaliano(static_cast<std::size_t>(stato.range(0)));
  // Compiled before the loop. The first group takes the stem and the second the remaining letters,
  // so "città" becomes "<citt|à>" and "più" becomes "<pi|ù>".
  const Schema schema(R"(\b(perch|citt|pi)(\p{L}*)\b)", Opzioni::senzaMaiuscole);
  for (auto _ : stato) benchmark::DoNotOptimize(schema.sostituisci(t, "<$1|$2>"));
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * t.size()));
}
BENCHMARK(SostituisciConSchema)->Arg(1024)->Arg(16 * 1024);

void SpaziMultipli(benchmark::State& stato) {
  const std::string t = testoItaliano(static_cast<std::size_t>(stato.range(0)));
  // The sample text has single spaces only, so each match is one character replaced by an equal
  // one. The output equals the input, and the time is that of many tiny matches.
  const Schema schema(R"(\s+)");
  for (auto _ : stato) benchmark::DoNotOptimize(schema.sostituisci(t, " "));
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * t.size()));
}
BENCHMARK(SpaziMultipli)->Arg(1024);

// Building a Schema from the cache (what a call site pays per use).
void SchemaDallaCache(benchmark::State& stato) {
  // Pattern and options are the same as in SostituisciConSchema. The object is built anew in each
  // iteration, so its construction and destruction are what is timed.
  for (auto _ : stato) benchmark::DoNotOptimize(Schema(R"(\b(perch|citt|pi)(\p{L}*)\b)", Opzioni::senzaMaiuscole));
}
BENCHMARK(SchemaDallaCache);

}  // namespace
