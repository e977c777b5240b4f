#pragma once
// One unit repeated with nothing between its repetitions ("1.0.0.0.0.…"): the rule
// by which the hallucination filter collapses such a run in a text. Here, below
// both, and header only, so that the speech service, a program of its own, stops
// a decode that has turned into such a run by the same rule.
#include <cstddef>
#include <iterator>
#include <optional>

namespace fondamenta::testo {

// Such a run is taken from this many characters and repetitions on, of a unit with
// a letter or digit: short laughter ("ahahah"), version numbers ("1.0.0") and
// long numbers stay.
inline constexpr std::size_t caratteriLoopAttaccato = 32;
inline constexpr std::size_t ripetizioniLoopAttaccato = 4;

// In characters of one word: the run starts at `da`, its unit is `unita` long.
struct CorsaRipetuta {
  std::size_t da = 0;
  std::size_t unita = 0;
  std::size_t ripetizioni = 0;
  std::size_t fine() const { return da + unita * ripetizioni; }
};

// The run covering the most of the word's characters `c` (a random-access range
// whose elements compare with ==), of a unit `conTesto(da, unita)` accepts: the
// shortest unit, then the earliest, on a tie.
template <class Caratteri, class ConTesto>
std::optional<CorsaRipetuta> corsaPiuLunga(const Caratteri& c, ConTesto&& conTesto) {
  std::optional<CorsaRipetuta> migliore;
  const std::size_t n = std::size(c);
  if (n < caratteriLoopAttaccato) return migliore;
  std::size_t coperti = 0;
  for (std::size_t u = 1; u * ripetizioniLoopAttaccato <= n; ++u) {
    // Runs of characters equal to the one u further on: [da, j) with such a run
    // is periodic over [da, j + u).
    for (std::size_t da = 0, j = 0; j + u <= n; ++j) {
      if (j + u < n && c[j] == c[j + u]) continue;
      const std::size_t r = (j + u - da) / u;
      const std::size_t lunghezza = r * u;
      if (r >= ripetizioniLoopAttaccato && lunghezza >= caratteriLoopAttaccato && lunghezza > coperti &&
          conTesto(da, u)) {
        coperti = lunghezza;
        migliore = CorsaRipetuta{da, u, r};
      }
      da = j + 1;
    }
  }
  return migliore;
}

}  // namespace fondamenta::testo
