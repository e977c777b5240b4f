/*
 * Checks the alignment of a pasted text with what the field holds now. pezzi cuts a text into
 * words and sentence marks with a folded key, passi pairs two such lists, allinea finds the region
 * of the paste and its coverage, and trova looks for a pasted text in a field. Piece positions
 * count characters, while steps and regions count pieces. When there is nothing to align the
 * result is empty, not an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cervello/Glossario/Apprendimento.hpp"

using namespace cervello;
using Apprendimento::Passo;
using Apprendimento::Pezzo;

namespace {
std::vector<std::string> chiavi(std::string_view testo) {
  std::vector<std::string> k;
  for (const auto& p : Apprendimento::pezzi(testo)) k.push_back(p.chiave);
  return k;
}
// n word pieces "w0 w1 …" (all different, so no piece matches by chance).
std::vector<Pezzo> parole(std::size_t n, const char* prefisso = "w") {
  std::vector<Pezzo> v;
  v.reserve(n);
  for (std::size_t i = 0; i < n; ++i) v.push_back(Pezzo{i, i + 1, prefisso + std::to_string(i), "", true});
  return v;
}
constexpr auto no = std::nullopt;
}  // namespace

TEST(AllineamentoPezzi, WordsAndSentenceMarks) {
  using V = std::vector<std::string>;
  const std::pair<const char*, V> casi[] = {
      {"l'uomo", {"l", "uomo"}},
      {"e-mail", {"e", "mail"}},
      {"gpt4", {"gpt4"}},
      {"ciao!!", {"ciao", "!", "!"}},
      {"   \n ", {}},
      {"Ciao, Marco\u2026 a domani!", {"ciao", ",", "marco", "\u2026", "a", "domani", "!"}},
      {"\u00abPerch\u00e9?\u00bb (s\u00ec; no: forse)", {"perche", "?", "si", ";", "no", ":", "forse"}},
  };
  for (const auto& [testo, atteso] : casi) EXPECT_EQ(chiavi(testo), atteso) << testo;

  auto p = Apprendimento::pezzi("Citt\u00e0, ok");
  ASSERT_EQ(p.size(), 3u);
  // Positions count characters: the first word ends at 5 although it takes 6 bytes in UTF-8. The
  // key is folded, while the fourth field keeps the text as written.
  EXPECT_EQ(p[0], (Pezzo{0, 5, "citta", "Citt\u00e0", true}));
  EXPECT_EQ(p[1], (Pezzo{5, 6, ",", ",", false}));
  EXPECT_EQ(p[2], (Pezzo{7, 9, "ok", "ok", true}));
}

TEST(AllineamentoPassi, Steps) {
  struct Caso {
    const char* a;
    const char* b;
    std::vector<Passo> passi;
    std::size_t inizio, fine;
  };
  // A step pairs a piece of the first list with one of the second, and "no" marks a missing side.
  // Extra words around the match get no step, so "oggi" and "dorme" fall outside the range 1 to 4,
  // whose end is excluded.
  const Caso casi[] = {
      {"il gatto nero", "oggi il gatto nero dorme", {{0, 1}, {1, 2}, {2, 3}}, 1, 4},
      {"il cane", "il gatto", {{0, 0}, {1, 1}}, 0, 2},  // a substitution, not a deletion and an insertion
      {"a b", "b", {{0, no}, {1, 0}}, 0, 1},
      {"a c", "a b c", {{0, 0}, {no, 1}, {1, 2}}, 0, 3},
      {"x", "", {{0, no}}, 0, 0},
  };
  for (const auto& c : casi) {
    auto r = Apprendimento::passi(Apprendimento::pezzi(c.a), Apprendimento::pezzi(c.b));
    ASSERT_TRUE(r) << c.a;
    EXPECT_EQ(r->passi, c.passi) << c.a << " / " << c.b;
    EXPECT_EQ(r->inizio, c.inizio) << c.a;
    EXPECT_EQ(r->fine, c.fine) << c.a;
  }
  EXPECT_FALSE(Apprendimento::passi({}, Apprendimento::pezzi("a")));
}

TEST(AllineamentoPassi, SizeLimits) {
  struct Caso {
    std::size_t n, m;
    bool allinea;
  };
  // The two sizes count together, as 1999 x 1999 passes and 2000 x 1999 does not, but a long list
  // is also refused against a tiny one: 1 x 10000, or 100000 x 0.
  const Caso casi[] = {
      {1999, 1999, true}, {2000, 1999, false}, {2000, 2000, false}, {1, 9999, true},
      {1, 10000, false},  {99999, 0, true},    {100000, 0, false},
  };
  for (const auto& c : casi)
    EXPECT_EQ(Apprendimento::passi(parole(c.n), parole(c.m, "v")).has_value(), c.allinea) << c.n << " x " << c.m;
}

TEST(AllineamentoIncollato, RegionAndCoverage) {
  auto al = Apprendimento::allinea("Buongiorno a tutti", "Ciao. Buongiorno a tutti!", "Ciao. ", "!");
  ASSERT_TRUE(al);
  // "Buongiorno" is piece 2 and "tutti" is piece 4: here the last piece is included, unlike "fine"
  // in the steps.
  EXPECT_EQ(al->regione, (std::pair<std::size_t, std::size_t>{2, 4}));
  EXPECT_EQ(al->testoA.size(), 25u);
  EXPECT_EQ(al->a.size(), 6u);
  EXPECT_DOUBLE_EQ(al->copertura, 1.0);

  struct Caso {
    const char *incollato, *ora, *prima, *dopo;
    double copertura;
  };
  const Caso casi[] = {
      {"uno due tre quattro", "uno due cinque sei", "", "", 0.5},
      {"uno due tre quattro", "UNO, d\u00fce tre quattro", "", "", 1.0},
      {"?!", "Ciao?!", "Ciao", "", 0.0},  // a region without words
      {"", "Ciao", "Ciao", "", 0.0},      // no region: no alignment
      {"ciao", "", "", "", 0.0},          // an empty field: no alignment
  };
  for (const auto& c : casi)
    EXPECT_DOUBLE_EQ(Apprendimento::copertura(c.incollato, c.ora, c.prima, c.dopo), c.copertura) << c.incollato;
  // Both inputs have coverage 0, so only allinea tells a region without words from no region.
  EXPECT_TRUE(Apprendimento::allinea("?!", "Ciao?!", "Ciao", ""));
  EXPECT_FALSE(Apprendimento::allinea("", "Ciao", "Ciao", ""));
}

TEST(AllineamentoTrova, FindsThePastedText) {
  using R = std::optional<std::pair<std::size_t, std::size_t>>;
  struct Caso {
    const char *testo, *campo;
    double soglia;
    R atteso;
  };
  // The range is in characters with its end excluded: 6 + 18 = 24. A coverage equal to the
  // threshold is enough.
  const Caso casi[] = {
      {"Buongiorno a tutti", "Ciao. Buongiorno a tutti, come va?", 0.8, R{{6, 24}}},
      {"uno due tre quattro", "uno due tre cinque", 0.8, std::nullopt},  // 3 of 4 words: 0.75
      {"uno due tre quattro", "uno due tre cinque", 0.75, R{{0, 18}}},
      {"...", "Ciao...", 0.0, std::nullopt},  // no words to look for
      {"ciao", "", 0.0, std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Apprendimento::trova(c.testo, c.campo, c.soglia), c.atteso) << c.testo;
}
