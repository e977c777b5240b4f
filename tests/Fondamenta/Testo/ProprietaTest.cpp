#include <gtest/gtest.h>

#include "Fondamenta/Testo/Proprieta.hpp"

using namespace fondamenta::testo;

TEST(Proprieta, TabellaDelleProprieta) {
  // letter, number, whitespace, newline, punctuation, symbol, upper, lower
  const struct {
    const char* c;
    bool l, n, s, a, p, y, M, m;
  } casi[] = {
      {"a", 1, 0, 0, 0, 0, 0, 0, 1},       {"\u00c9", 1, 0, 0, 0, 0, 0, 1, 0},
      {"E\u0301", 1, 0, 0, 0, 0, 0, 1, 0},  // cluster: upper by mapping
      {"e\u0301", 1, 0, 0, 0, 0, 0, 0, 1}, {"\u00df", 1, 0, 0, 0, 0, 0, 0, 1},
      {"\u00aa", 1, 0, 0, 0, 0, 0, 0, 1},                                       // ª is Lowercase though not Ll
      {"1", 0, 1, 0, 0, 0, 0, 0, 0},       {"\u00bd", 0, 1, 0, 0, 0, 0, 0, 0},  // ½
      {"\u00b2", 0, 1, 0, 0, 0, 0, 0, 0},                                       // ²
      {"\u00a0", 0, 0, 1, 0, 0, 0, 0, 0},                                       // no-break space is whitespace
      {"\r\n", 0, 0, 1, 1, 0, 0, 0, 0},    {"\u2028", 0, 0, 1, 1, 0, 0, 0, 0},
      {"\u00ab", 0, 0, 0, 0, 1, 0, 0, 0},                                       // «
      {"\u2019", 0, 0, 0, 0, 1, 0, 0, 0},                                       // ’
      {"+", 0, 0, 0, 0, 0, 1, 0, 0},       {"\u20ac", 0, 0, 0, 0, 0, 1, 0, 0},  // €
      {"\u2122", 0, 0, 0, 0, 0, 1, 0, 0},                                       // ™
      {"\u0301", 0, 0, 0, 0, 0, 0, 0, 0},  // lone combining acute: neither letter nor cased
      {"", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(eLettera(std::string_view(c.c)), c.l) << c.c;
    EXPECT_EQ(eNumero(std::string_view(c.c)), c.n) << c.c;
    EXPECT_EQ(eSpazio(std::string_view(c.c)), c.s) << c.c;
    EXPECT_EQ(eACapo(std::string_view(c.c)), c.a) << c.c;
    EXPECT_EQ(ePunteggiatura(std::string_view(c.c)), c.p) << c.c;
    EXPECT_EQ(eSimbolo(std::string_view(c.c)), c.y) << c.c;
    EXPECT_EQ(eMaiuscolo(c.c), c.M) << c.c;
    EXPECT_EQ(eMinuscolo(c.c), c.m) << c.c;
  }
}

TEST(Proprieta, Insiemi) {
  EXPECT_TRUE(appartiene(U'\u00a0', Insieme::spazi));
  EXPECT_FALSE(appartiene(U'\n', Insieme::spazi));
  EXPECT_TRUE(appartiene(U'\u0085', Insieme::spaziEACapo));
  EXPECT_TRUE(appartiene(U'\u2028', Insieme::aCapo));
  EXPECT_TRUE(appartiene(U'\u0301', Insieme::lettere));
  EXPECT_TRUE(appartiene(U'\u00bd', Insieme::alfanumerici));
  EXPECT_TRUE(appartiene(U'\u0663', Insieme::cifreDecimali));  // Arabic-Indic three
  EXPECT_FALSE(appartiene(U'\u00b2', Insieme::cifreDecimali));
  EXPECT_TRUE(tuttoIn("perch\u00e9", Insieme::lettere));
  EXPECT_FALSE(tuttoIn("perch\u00e9?", Insieme::lettere));
  EXPECT_TRUE(qualcunoIn("ok!", Insieme::punteggiatura));
  EXPECT_FALSE(qualcunoIn("ok", Insieme::simboli));
}

TEST(Proprieta, Rifilatura) {
  EXPECT_EQ(rifila(" \t\u00a0ciao a te\u2029\n\u0085"), "ciao a te");  // U+2029 is Zp
  EXPECT_EQ(rifila("\nciao \n", Insieme::spazi), "\nciao \n");
  EXPECT_EQ(rifilaInizio("  x  "), "x  ");
  EXPECT_EQ(rifilaFine("  x  "), "  x");
  EXPECT_EQ(rifila(" \t "), "");
  // By scalar the orphan combining mark stays; by character it goes with its space.
  EXPECT_EQ(rifilaFine("ciao \u0301"), "ciao \u0301");
  EXPECT_EQ(togliSpaziFinali("ciao \u0301"), "ciao");
  EXPECT_EQ(togliSpaziFinali("ciao\u00a0\r\n \t"), "ciao");
  EXPECT_EQ(togliSpaziFinali("  "), "");
}
