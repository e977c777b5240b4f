#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"

using namespace fondamenta::testo;

TEST(Maiuscole, MappaturaCompletaRadice) {
  EXPECT_EQ(maiuscolo("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(minuscolo("\u039f\u0394\u039f\u03a3 \u039f\u0394\u039f\u03a3"),
            "\u03bf\u03b4\u03bf\u03c2 \u03bf\u03b4\u03bf\u03c2");
  EXPECT_EQ(maiuscolo("perch\u00e9"), "PERCH\u00c9");
  EXPECT_EQ(minuscolo("ABC d"), "abc d");
  EXPECT_EQ(primaMaiuscola("\u00dfa"), "SSa");
  EXPECT_EQ(primaMaiuscola("e\u0301xy"), "E\u0301xy");
  EXPECT_EQ(primaMaiuscola("\u01c6a"), "\u01c4a");  // full upper, not title case
  EXPECT_EQ(primaMinuscola("ABC"), "aBC");
  EXPECT_EQ(primaMaiuscola(""), "");
}

TEST(Maiuscole, LocaleTurcaNonApplicata) {
  const icu::Locale prima = icu::Locale::getDefault();
  UErrorCode stato = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), stato);
  EXPECT_EQ(maiuscolo("i\u00e8"), "I\u00c8");
  EXPECT_EQ(minuscolo("I\u00c8"), "i\u00e8");
  EXPECT_EQ(piegaCompleta("I\u00c8"), "ie");
  icu::Locale::setDefault(prima, stato);
}

TEST(Pieghe, TrePiegheDistinte) {
  const struct {
    const char* testo;
    const char* completa;
    const char* piega;
  } casi[] = {
      {"Stra\u00dfe", "strasse", "stra\u00dfe"},
      {"\ufb01ne", "fine", "\ufb01ne"},
      {"Perch\u00c9", "perche", "perche"},
      {"Pe\u0301sca", "pesca", "pesca"},                    // decomposed input
      {"\uff21\uff22\uff43", "abc", "\uff41\uff42\uff43"},  // fullwidth: only the full fold narrows
      {"\uff76\uff9e", "\u30ac", "\uff76\uff9e"},           // halfwidth ka + voiced mark -> ガ
      {"x\u00b2 \u00bd \u2122", "x\u00b2 \u00bd \u2122", "x\u00b2 \u00bd \u2122"},  // no compatibility folding
      {"\u00d8\u0141\u0110", "\u00f8\u0142\u0111", "\u00f8\u0142\u0111"},           // ø ł đ stay
      {"l\u2019Aria", "l\u2019aria", "l\u2019aria"},                                // ’ is the caller's business
      {"\u0130stanbul", "istanbul", "istanbul"},
      {"ABC", "abc", "abc"},
      {"\u039f\u0394\u039f\u03a3 Xy", "\u03bf\u03b4\u03bf\u03c3 xy",
       "\u03bf\u03b4\u03bf\u03c2 xy"},  // final sigma in the lower fold only
      {"Citt\u00c0 e Citta\u0300, Pi\u00d9 <\u0338", "citta e citta, piu <", "citta e citta, piu <"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(piegaCompleta(c.testo), c.completa) << c.testo;
    EXPECT_EQ(piega(c.testo), c.piega) << c.testo;
  }
  EXPECT_EQ(senzaDiacritici("Perch\u00e9 COS\u00cc"), "Perche COSI");
  EXPECT_EQ(minuscolo("Perch\u00c9"), "perch\u00e9");
}

TEST(Pieghe, ChiaviNFC) {
  EXPECT_EQ(chiaveNFC("caffe\u0300"), "caff\u00e8");
  EXPECT_EQ(chiaveNFC("caff\u00e8"), "caff\u00e8");
  EXPECT_EQ(chiaveNFC("\u212b"), "\u00c5");    // Angstrom sign is canonically Å
  // Compatibility forms fold only under NFKC.
  EXPECT_EQ(formaNFKC("\ufb01ne \uff28 x\u00b2 caffe\u0300"), "fine H x2 caff\u00e8");
  EXPECT_EQ(chiaveNFC("\ufb01"), "\ufb01");
  EXPECT_EQ(chiaveNFC("x\u00b2"), "x\u00b2");  // compatibility forms untouched
  EXPECT_FALSE(eNFC("e\u0301"));
  EXPECT_TRUE(ugualiCanonici("e\u0301", "\u00e9"));
  EXPECT_FALSE(ugualiCanonici("e", "\u00e9"));
}
