// The word and mark counts take a byte road when the text is ASCII and a
// character road otherwise; the byte road is right only where its condition
// holds. These texts stay outside it after folding (letters that fold to no
// ASCII, digits of other scripts, a carriage return), so each answer is the
// character road's, held against the ASCII text it stands for.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"

using namespace cervello;
using V = std::vector<std::string>;

TEST(StradaAscii, ParoleNormalizzateConLettereCheNonDiventanoAscii) {
  const std::pair<const char*, V> casi[] = {
      {"\u0141\u00f3d\u017a \u00e8 bella", {"\u0142odz", "e", "bella"}},
      {"\u039a\u03b1\u03bb\u03ae \u03bc\u03ad\u03c1\u03b1, amici", {"\u03ba\u03b1\u03bb\u03b7", "\u03bc\u03b5\u03c1\u03b1", "amici"}},
      {"\u041e\u043d\u0438 \u0437\u0434\u0435\u0441\u044c.", {"\u043e\u043d\u0438", "\u0437\u0434\u0435\u0441\u044c"}},
      {"S\u00f8ren-\u0110uro", {"s\u00f8ren", "\u0111uro"}},
      {"vano\u0663 e x\u00b2", {"vano\u0663", "e", "x\u00b2"}},
      {"Stra\u00dfe 12", {"strasse", "12"}},  // folds to ASCII: the byte road
  };
  for (const auto& [t, atteso] : casi) EXPECT_EQ(StrumentiTesto::paroleNormalizzate(t), atteso) << t;
}

// Content words: more than two characters (not bytes), no number character of
// any script. Each line: a text outside ASCII, the words it keeps.
TEST(StradaAscii, ParoleDiContenutoContanoCaratteriECifreDiOgniScrittura) {
  const std::pair<const char*, V> casi[] = {
      {"\u043c\u044b \u0434\u0430 \u043e\u043d", {}},  // like "we do it": all too short
      {"\u043e\u043d\u0438 \u0434\u0430", {"\u043e\u043d\u0438"}},
      {"\u03bc\u03b7 \u03b5\u03c3\u03cd", {"\u03b5\u03c3\u03c5"}},
      {"area metri\u00b2 vano\u0663 \u0141\u00f3d\u017a", {"area", "\u0142odz"}},  // like "metri2 vano3"
      {"lotto \uff11\uff12", {"lotto"}},  // fullwidth digits fold to ASCII ones
  };
  for (const auto& [t, atteso] : casi) EXPECT_EQ(Guardia::paroleContenuto(t), atteso) << t;
  EXPECT_EQ(Guardia::paroleContenuto("we do it metri2 vano3"), V{});
}

// A list word of two characters resembles nothing, however many bytes it has.
TEST(StradaAscii, SomiglianzaSoloAParoleDiPiuDiDueCaratteri) {
  const struct {
    V parole;
    const char* parola;
    bool somiglia;
  } casi[] = {
      {{"da"}, "dan", false},
      {{"\u0434\u0430"}, "\u0434\u0430\u043d", false},
      {{"\u03bc\u03b7"}, "\u03bc\u03b7\u03bd", false},
      {{"dai"}, "dan", true},
      {{"\u0434\u0430\u0439"}, "\u0434\u0430\u043d", true},
  };
  for (const auto& c : casi) {
    Guardia::SomiglianzaLimitata s(c.parole);
    EXPECT_EQ(s.somiglia(c.parola), c.somiglia) << c.parole[0] << " ~ " << c.parola;
  }
}

// Digits of any script are numbers, read whole and by runs as ASCII ones are.
TEST(StradaAscii, NumeriScrittiInAltreCifre) {
  using N = Guardia::InsiemeParole;
  EXPECT_EQ(Guardia::numeriScritti("12,5 euro"), (N{"125", "12", "5"}));
  const std::pair<const char*, N> casi[] = {
      {"\u0661\u0662,\u0665 euro", {"\u0661\u0662\u0665", "\u0661\u0662", "\u0665"}},
      {"\uff11\uff12:\uff13\uff10", {"\uff11\uff12\uff13\uff10", "\uff11\uff12", "\uff13\uff10"}},
      {"alle \u0967\u0966.\u0969\u0966", {"\u0967\u0966\u0969\u0966", "\u0967\u0966", "\u0969\u0966"}},
  };
  for (const auto& [t, atteso] : casi) EXPECT_EQ(Guardia::numeriScritti(t), atteso) << t;
}

// A carriage return makes "\r\n" one character: the byte road, which would
// count its "\n", is not taken then. Each text counts the same with a letter
// outside ASCII added, which forces the character road.
TEST(StradaAscii, ContaSegniConACapoDiWindows) {
  const char* casi[] = {
      "uno\r\ndue.\r\ntre",
      "uno\rdue\n",
      "a, b\r\n\r\n(c)...",
      "fine\r\n",
  };
  for (const char* t : casi)
    EXPECT_EQ(Guardia::contaSegni(t), Guardia::contaSegni(std::string(t) + " \u00e8")) << t;
}
