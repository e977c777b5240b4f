#pragma once
// One unit repeated with nothing between its repetitions ("1.0.0.0.0.…"): the rule
// by which the hallucination filter collapses such a run in a text. Here, below
// both, and header only, so that the speech service, a program of its own, stops
// a decode that has turned into such a run by the same rule.
//
// A runaway answer can be one word of megabytes: trying every unit length over
// the whole word would take hours there, so the runs are found in O(n log n) (see
// trattiPeriodici), with exactly the result of that plain search.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace dettaglio {

using Posizioni = std::vector<std::uint32_t>;

// z[i] for i < fino: how far x and x from i agree (z[0] = n); x(k) for k < n.
template <class X>
void zeta(X&& x, std::size_t n, std::size_t fino, Posizioni& z) {
  fino = std::min(fino, n);
  z.resize(fino);
  if (fino == 0) return;
  z[0] = static_cast<std::uint32_t>(n);
  for (std::size_t i = 1, l = 0, r = 0; i < fino; ++i) {
    std::size_t k = i < r ? std::min<std::size_t>(r - i, z[i - l]) : 0;
    while (i + k < n && x(k) == x(i + k)) ++k;
    z[i] = static_cast<std::uint32_t>(k);
    if (i + k > r) l = i, r = i + k;
  }
}

// e[i] for i < fino: how far x and y from i agree, y(k) for k < m, given zx,
// zeta(x) for at least fino positions.
template <class X, class Y>
void accordo(X&& x, std::size_t n, const Posizioni& zx, Y&& y, std::size_t m, std::size_t fino, Posizioni& e) {
  fino = std::min(fino, m);
  e.resize(fino);
  // [l, r) of y agrees with x from its start.
  for (std::size_t i = 0, l = 0, r = 0; i < fino; ++i) {
    std::size_t k = i < r ? std::min<std::size_t>(r - i, zx[i - l]) : 0;
    while (k < n && i + k < m && x(k) == y(i + k)) ++k;
    e[i] = static_cast<std::uint32_t>(k);
    if (i + k > r) l = i, r = i + k;
  }
}

}  // namespace dettaglio

// The elements as numbers: equal elements, equal numbers.
template <class Elementi>
std::vector<std::uint32_t> codici(const Elementi& c) {
  using Elemento = std::remove_cvref_t<decltype(*std::begin(c))>;
  std::unordered_map<Elemento, std::uint32_t> noti;
  std::vector<std::uint32_t> r;
  r.reserve(std::size(c));
  for (const auto& e : c) r.push_back(noti.emplace(e, static_cast<std::uint32_t>(noti.size())).first->second);
  return r;
}

// Every stretch [da, a) of `s` with period p (s[k] == s[k + p] all through it)
// that goes no further either way, at least `volte` periods and `minimo` elements
// long: visita(da, a, p), each once, in no set order. Any period, not only the
// shortest: "abababab" is one stretch of period 2 and, at volte 2, one of period 4.
// Such a stretch crosses the middle of the part of `s` being looked at, or lies in
// one of its halves, looked at next: at the middle m, how far the text agrees with
// itself p further on from m and back from m (z-functions of the two halves, and
// of each against the other side) gives, for every p at once, the stretch that
// crosses m. Each half is linear, so the whole is O(n log n); a part shorter than
// `utile()` (asked as the search goes) is not looked at.
template <class Visita, class Utile>
void trattiPeriodici(std::span<const std::uint32_t> s, std::size_t volte, std::size_t minimo, Visita&& visita,
                     Utile&& utile) {
  namespace d = dettaglio;
  const std::size_t n = s.size();
  volte = std::max<std::size_t>(volte, 2);  // at least a square, which holds m or m - p whole
  minimo = std::max(minimo, volte);
  d::Posizioni destra, sinistra, indietro, avanti;
  std::vector<std::pair<std::size_t, std::size_t>> parti{{0, n}};
  while (!parti.empty()) {
    const auto [l, r] = parti.back();
    parti.pop_back();
    if (r - l < std::max<std::size_t>(minimo, utile())) continue;
    const std::size_t m = l + (r - l) / 2;
    const std::size_t massimo = (r - l) / volte;
    // The stretch holding m and m + p, and the one holding m - p and m but not m + 1.
    const std::size_t pa = std::min(massimo, r - m - 1), pb = std::min(massimo, m - l);
    // s from m on, s back from m - 1, s back from m + pa - 1, and s from m - pb on.
    const auto dopo = [&](std::size_t k) { return s[m + k]; };
    const auto prima = [&](std::size_t k) { return s[m - 1 - k]; };
    const auto daPa = [&](std::size_t k) { return s[m + pa - 1 - k]; };
    const auto daPb = [&](std::size_t k) { return s[m - pb + k]; };
    const std::size_t fino = std::max(pa, pb) + 1;
    d::zeta(dopo, r - m, fino, destra);
    d::zeta(prima, m - l, fino, sinistra);
    d::accordo(prima, m - l, sinistra, daPa, m + pa - l, pa, indietro);
    d::accordo(dopo, r - m, destra, daPb, r - m + pb, pb, avanti);
    const auto riporta = [&](std::size_t da, std::size_t a, std::size_t p) {
      if (a - da < std::max(minimo, volte * p)) return;
      // Going on past this part: the part around it finds it whole.
      if (da > 0 && s[da - 1] == s[da - 1 + p]) return;
      if (a < n && s[a] == s[a - p]) return;
      visita(da, a, p);
    };
    for (std::size_t p = 1; p <= pa; ++p) {
      const std::size_t avantiM = p < destra.size() ? destra[p] : 0, indietroM = indietro[pa - p];
      // Starting at m it lies in the right half, where it is found.
      if (avantiM > 0 && indietroM > 0) riporta(m - indietroM, m + p + avantiM, p);
    }
    for (std::size_t p = 1; p <= pb; ++p) {
      const std::size_t avantiP = avanti[pb - p];
      // Past p it holds m as well: found above.
      if (avantiP == 0 || avantiP > p) continue;
      const std::size_t indietroP = p < sinistra.size() ? sinistra[p] : 0;
      riporta(m - p - indietroP, m + avantiP, p);
    }
    parti.emplace_back(m, r);
    parti.emplace_back(l, m);
  }
}

// The run covering the most of a word's characters, given as numbers (`c`, equal
// characters equal numbers: see codici), of a unit with text: `conTesto(k)` says
// whether character k has a letter or digit. The shortest unit, then the
// earliest, on a tie.
template <class ConTesto>
std::optional<CorsaRipetuta> corsaPiuLunga(std::span<const std::uint32_t> c, ConTesto&& conTesto) {
  std::optional<CorsaRipetuta> migliore;
  const std::size_t n = c.size();
  if (n < caratteriLoopAttaccato) return migliore;
  // Characters with text before each position: a unit has text when the count grows across it.
  std::vector<std::uint32_t> conTestoPrima(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) conTestoPrima[k + 1] = conTestoPrima[k] + (conTesto(k) ? 1 : 0);
  std::size_t coperti = 0;
  trattiPeriodici(
      c, ripetizioniLoopAttaccato, caratteriLoopAttaccato,
      [&](std::size_t da, std::size_t a, std::size_t u) {
        const std::size_t r = (a - da) / u, lunghezza = r * u;
        if (lunghezza < caratteriLoopAttaccato) return;
        if (migliore && (lunghezza < coperti ||
                         (lunghezza == coperti && std::pair(u, da) >= std::pair(migliore->unita, migliore->da))))
          return;
        if (conTestoPrima[da + u] == conTestoPrima[da]) return;
        coperti = lunghezza;
        migliore = CorsaRipetuta{da, u, r};
      },
      // A part shorter than the best run cannot hold one that covers more.
      [&] { return coperti; });
  return migliore;
}

}  // namespace fondamenta::testo
