#pragma once
// FNV-1a over the bytes of what a run gave, so that a benchmark holds a faster
// run to the result the code gave before it was sped up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

struct Impronta {
  std::uint64_t h = 1469598103934665603ull;
  void byte(const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  }
  template <class T>
  void valore(const T& v) {
    byte(&v, sizeof v);
  }
  void testo(const std::string& s) {
    valore(s.size());
    byte(s.data(), s.size());
  }
};

// Shows the fingerprint as the run's label and fails the run when it is not
// `attesa`; 0 only reports it.
inline void confrontaImpronta(benchmark::State& state, std::uint64_t trovata, std::uint64_t attesa) {
  char esadecimale[32];
  std::snprintf(esadecimale, sizeof esadecimale, "%016llx", static_cast<unsigned long long>(trovata));
  state.SetLabel(esadecimale);
  if (attesa != 0 && trovata != attesa) state.SkipWithError("il risultato non è più quello di prima");
}
