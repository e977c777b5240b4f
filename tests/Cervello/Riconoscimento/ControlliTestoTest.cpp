// The shared text checks, against written values.
#include <gtest/gtest.h>

#include "Cervello/Riconoscimento/ControlliTesto.hpp"

using namespace cervello;

// Any script counts, Greek, Cyrillic and Arabic digits included; symbols, emoji and punctuation do
// not. On these values the two functions are opposites.
TEST(ControlliTesto, LettersOrDigitsAreWhatAReaderCanRead) {
  for (const char* t : {"", "   ", "…", "♪♫", "🎉🎉", "?!"}) EXPECT_FALSE(contieneLettereOCifre(t)) << t;
  EXPECT_TRUE(contieneLettereOCifre("\u0301")) << "a combining mark belongs to the letters";
  for (const char* t : {"7", "è", "λ", "ж", "♪ a ♪", "٣"}) {
    EXPECT_TRUE(contieneLettereOCifre(t)) << t;
    EXPECT_FALSE(senzaLettereOCifre(t)) << t;
  }
  EXPECT_TRUE(senzaLettereOCifre("... !"));
}

// Case, punctuation, symbols and extra spaces do not count, so "10€ + 5$" becomes "10 5". The
// curly apostrophe is kept as a straight one, and punctuation alone becomes empty.
TEST(ControlliTesto, PhrasesAreComparedInOneForm) {
  const std::pair<const char*, const char*> casi[] = {
      {"Ciao a tutti!", "ciao a tutti"},
      {"uno,   due ,tre", "uno due tre"},
      {"l\u2019acqua", "l'acqua"},
      {"...!?", ""},
      {"  Grazie  per la visione. ", "grazie per la visione"},
      {"10€ + 5$", "10 5"},
  };
  for (auto [in, out] : casi) EXPECT_EQ(normalizzaFrase(in), out) << in;
}
