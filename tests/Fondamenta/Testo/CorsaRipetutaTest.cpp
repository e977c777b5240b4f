// The periodic stretches of a sequence and the longest run of one unit in a word,
// against the plain search that tries every period over every position: the same
// stretches, and the same run on a tie, on texts made to hold many of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Fondamenta/Testo/CorsaRipetuta.hpp"

namespace {

namespace t = fondamenta::testo;
using Tratto = std::tuple<std::size_t, std::size_t, std::size_t>;  // from, to, period

// Every stretch of each period that goes no further, by looking.
std::set<Tratto> cercati(const std::vector<std::uint32_t>& s, std::size_t volte, std::size_t minimo) {
  std::set<Tratto> r;
  const std::size_t n = s.size();
  for (std::size_t p = 1; p <= n; ++p) {
    for (std::size_t da = 0; da + p <= n;) {
      std::size_t j = da;
      while (j + p < n && s[j] == s[j + p]) ++j;
      const std::size_t a = j + p;
      if (a - da >= std::max(minimo, volte * p)) r.insert({da, a, p});
      da = j + 1;
    }
  }
  return r;
}

std::set<Tratto> trovati(const std::vector<std::uint32_t>& s, std::size_t volte, std::size_t minimo) {
  std::set<Tratto> r;
  std::size_t visti = 0;
  t::trattiPeriodici(
      s, volte, minimo,
      [&](std::size_t da, std::size_t a, std::size_t p) {
        r.insert({da, a, p});
        ++visti;
      },
      [] { return std::size_t{0}; });
  EXPECT_EQ(visti, r.size()) << "a stretch given twice";
  return r;
}

// The run as the plain search finds it: every unit length over the whole word.
std::optional<t::CorsaRipetuta> corsaCercata(const std::vector<std::string_view>& c) {
  std::optional<t::CorsaRipetuta> migliore;
  const std::size_t n = c.size();
  if (n < t::caratteriLoopAttaccato) return migliore;
  std::size_t coperti = 0;
  for (std::size_t u = 1; u * t::ripetizioniLoopAttaccato <= n; ++u) {
    for (std::size_t da = 0, j = 0; j + u <= n; ++j) {
      if (j + u < n && c[j] == c[j + u]) continue;
      const std::size_t r = (j + u - da) / u, lunghezza = r * u;
      const bool conTesto =
          std::any_of(c.begin() + long(da), c.begin() + long(da + u), [](std::string_view x) { return x != "."; });
      if (r >= t::ripetizioniLoopAttaccato && lunghezza >= t::caratteriLoopAttaccato && lunghezza > coperti &&
          conTesto) {
        coperti = lunghezza;
        migliore = t::CorsaRipetuta{da, u, r};
      }
      da = j + 1;
    }
  }
  return migliore;
}

// Random sequences over few symbols, with repeats of random units pasted in: many
// stretches of many periods, overlapping, nested, side by side.
std::vector<std::uint32_t> conRipetizioni(std::mt19937& caso, std::size_t n, std::uint32_t simboli) {
  std::uniform_int_distribution<std::uint32_t> simbolo(0, simboli - 1);
  std::vector<std::uint32_t> s;
  while (s.size() < n) {
    if (caso() % 3 == 0) {
      std::vector<std::uint32_t> unita(1 + caso() % 7);
      for (auto& x : unita) x = simbolo(caso);
      for (std::size_t v = 0, volte = 2 + caso() % 8; v < volte; ++v) s.insert(s.end(), unita.begin(), unita.end());
      for (std::size_t k = 0, resto = caso() % 4; k < resto && k < unita.size(); ++k) s.push_back(unita[k]);
    } else {
      s.push_back(simbolo(caso));
    }
  }
  s.resize(n);
  return s;
}

TEST(CorsaRipetuta, EveryStretchOfEveryPeriodIsFoundOnceAsThePlainSearchFindsIt) {
  std::mt19937 caso(20261231);
  for (int i = 0; i < 3000; ++i) {
    const auto n = static_cast<std::size_t>(caso() % 120);
    const auto s = conRipetizioni(caso, n, 1 + caso() % 3);
    const std::size_t volte = 2 + caso() % 4, minimo = caso() % 20;
    ASSERT_EQ(trovati(s, volte, minimo), cercati(s, volte, minimo))
        << "volte " << volte << ", minimo " << minimo << ", " << ::testing::PrintToString(s);
  }
  // Nothing, and one symbol all through: every period up to a third of it.
  EXPECT_TRUE(trovati({}, 3, 3).empty());
  const std::vector<std::uint32_t> uguali(30, 7);
  const auto tutti = trovati(uguali, 3, 3);
  EXPECT_EQ(tutti.size(), 10u);
  EXPECT_EQ(tutti, cercati(uguali, 3, 3));
}

TEST(CorsaRipetuta, TheLongestRunIsThePlainSearchsTiesIncluded) {
  std::mt19937 caso(31122026);
  // Characters of one and two bytes and a dot, which alone is no text.
  const std::vector<std::string_view> alfabeto{"a", "b", ".", "\u00E8"};
  for (int i = 0; i < 1500; ++i) {
    const auto s = conRipetizioni(caso, 20 + caso() % 200, 1 + caso() % 4);
    std::vector<std::string_view> c;
    for (auto x : s) c.push_back(alfabeto[x % alfabeto.size()]);
    const auto atteso = corsaCercata(c);
    const auto corsa = t::corsaPiuLunga(t::codici(c), [&](std::size_t k) { return c[k] != "."; });
    ASSERT_EQ(corsa.has_value(), atteso.has_value()) << ::testing::PrintToString(c);
    if (!atteso) continue;
    EXPECT_EQ(std::tuple(corsa->da, corsa->unita, corsa->ripetizioni),
              std::tuple(atteso->da, atteso->unita, atteso->ripetizioni))
        << ::testing::PrintToString(c);
  }
}

// The runaway of the recogniser, one word up to the speech client's largest answer:
// found whole; and a long word with no run in it is no run.
TEST(CorsaRipetuta, AWordOfFourMebibytesIsSearchedWhole) {
  constexpr std::size_t kMassimo = std::size_t{4} << 20;
  // "Go1.0.1.0.…": G, o, 1, dot, 0, dot.
  std::vector<std::uint32_t> fuga{0, 1};
  while (fuga.size() + 4 <= kMassimo)
    for (std::uint32_t x : {2, 3, 4, 3}) fuga.push_back(x);
  const auto corsa = t::corsaPiuLunga(fuga, [&](std::size_t k) { return fuga[k] != 3; });
  ASSERT_TRUE(corsa);
  EXPECT_EQ(corsa->da, 2u);
  EXPECT_EQ(corsa->unita, 4u);
  EXPECT_EQ(corsa->ripetizioni, (fuga.size() - 2) / 4);

  // A mebibyte of characters each new: nothing repeats.
  std::vector<std::uint32_t> diversi(kMassimo / 4);
  for (std::size_t k = 0; k < diversi.size(); ++k) diversi[k] = static_cast<std::uint32_t>(k);
  EXPECT_FALSE(t::corsaPiuLunga(diversi, [](std::size_t) { return true; }));
}

}  // namespace
