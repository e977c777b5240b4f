/*
 * Checks UTF-8 repair and the mapping between UTF-16 unit offsets and UTF-8 byte offsets. A table
 * drives repair and validation against each other; the offset tests then query a TestoUtf16
 * forwards and backwards, so an answer may not depend on the order of the questions.
 */
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include "Fondamenta/Testo/Utf8.hpp"

using namespace fondamenta::testo;

TEST(Utf8, RiparaOgniSequenzaNonValida) {
  const struct {
    std::string entrata;
    std::string attesa;
  } casi[] = {
      {"perch\u00e9", "perch\u00e9"},
      {"a\xC3(b", "a\uFFFD(b"},
      {"\xF0\x9F\x98", "\uFFFD"},              // truncated 4-byte sequence
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"x\xFFy", "x\uFFFDy"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(riparaUtf8(c.entrata), c.attesa);
    // Text is valid exactly when repair leaves it as it was, which here holds for the first row
    // alone.
    EXPECT_EQ(eUtf8Valido(c.entrata), c.entrata == c.attesa);
    EXPECT_TRUE(eUtf8Valido(riparaUtf8(c.entrata)));
  }
}

TEST(Utf8, OffsetInEntrambeLeDirezioni) {
  const std::string testo = "a\U0001F600\u00e9z";  // bytes 0,1,5,7 ; units 0,1,3,4
  TestoUtf16 t(testo);
  EXPECT_EQ(t.utf16().length(), 5);
  // The last pair is the end of the text: 1+2+1+1 = 5 units and 1+4+2+1 = 8 bytes.
  const std::pair<std::int32_t, std::size_t> punti[] = {{0, 0}, {1, 1}, {3, 5}, {4, 7}, {5, 8}};
  for (auto [u, b] : punti) EXPECT_EQ(t.aByte(u), b);
  for (auto it = std::rbegin(punti); it != std::rend(punti); ++it) {  // backwards too
    EXPECT_EQ(t.aByte(it->first), it->second);
    EXPECT_EQ(t.aUnita(it->second), it->first);
  }
  EXPECT_EQ(daUnicodeString(t.utf16(), 1, 4), "\U0001F600\u00e9");
}

TEST(Utf8, OffsetConCoppieAiBordi) {
  const std::string testo = "\U0001F600\u00e9\U0001F600";  // bytes 0,4,6 ; units 0,2,3
  TestoUtf16 t(testo);
  EXPECT_EQ(t.utf16().length(), 5);
  const std::pair<std::int32_t, std::size_t> punti[] = {{0, 0}, {2, 4}, {3, 6}, {5, 10}};
  for (auto [u, b] : punti) EXPECT_EQ(t.aByte(u), b);
  for (auto it = std::rbegin(punti); it != std::rend(punti); ++it) {  // backwards to the start
    EXPECT_EQ(t.aByte(it->first), it->second) << it->first;
    EXPECT_EQ(t.aUnita(it->second), it->first) << it->second;
  }
  EXPECT_EQ(daUnicodeString(t.utf16(), 0, 2), "\U0001F600");
  EXPECT_EQ(daUnicodeString(t.utf16(), 3, 5), "\U0001F600");
}

TEST(Utf8, OffsetSuTestoNonValido) {
  TestoUtf16 t("a\xFF\xE2\x82\xAC");  // a, U+FFFD, €
  // Offsets count the bytes as given: the stray byte is one, not the three of U+FFFD, so € starts
  // at 2, not 4.
  EXPECT_EQ(t.aByte(2), 2u);
  EXPECT_EQ(t.aByte(1), 1u);
  EXPECT_EQ(t.aUnita(5), 3);
}
