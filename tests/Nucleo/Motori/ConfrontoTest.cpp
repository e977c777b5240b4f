/*
 * Checks how two transcripts are made comparable and how their difference is scored. Text is first
 * turned into words in one common form (lower case, a single accent form, numbers as digits,
 * symbols as words), and the word error counts are taken on that form, so spelling "21" or
 * "ventuno" costs nothing. An error count travels with the length of the reference, which is what
 * turns it into a rate. The functions are called without any shared state, so the tests can run in
 * any order.
 */
#include "Nucleo/Motori/Confronto.hpp"

#include <gtest/gtest.h>

namespace nucleo {
namespace {

using Parole = std::vector<std::string>;

struct CasoParole {
  const char* testo;
  Parole attese;
};

// Different spellings must meet in one form: "50%" and "cinquanta percento" both give 50, per,
// cento, and the euro sign moves behind its number but stays put without one. Dots that group
// thousands go, while "3.5" and "3,5" stay distinct. "uno", "una" and "un" remain words, as they
// are also articles.
TEST(Confronto, NormalizzaComeSiScriveESiParla) {
  const std::vector<CasoParole> casi{CasoParole{"l'acqua", {"l", "acqua"}},
                                     CasoParole{"dell\u2019anno", {"dell", "anno"}},
                                     CasoParole{"E' vero", {"è", "vero"}},
                                     CasoParole{"Perché NO", {"perchè", "no"}},
                                     CasoParole{"€5", {"5", "euro"}},
                                     CasoParole{"€ 5,50", {"5,50", "euro"}},
                                     CasoParole{"costa €", {"costa", "euro"}},
                                     CasoParole{"50%", {"50", "per", "cento"}},
                                     CasoParole{"cinquanta percento", {"50", "per", "cento"}},
                                     CasoParole{"cento", {"100"}},
                                     CasoParole{"1.000.000", {"1000000"}},
                                     CasoParole{"3.5 3,5 10:30", {"3.5", "3,5", "10:30"}},
                                     CasoParole{"tre virgola cinque", {"3,5"}},
                                     CasoParole{"due mila", {"2000"}},
                                     CasoParole{"tre mila cinquecento", {"3500"}},
                                     CasoParole{"uno una un", {"uno", "una", "un"}},
                                     CasoParole{"zero 007", {"0", "7"}},
                                     CasoParole{"centotto centottanta", {"centotto", "centottanta"}},
                                     CasoParole{"3d abc123", {"3", "d", "abc123"}},
                                     CasoParole{"ventitré", {"23"}},
                                     CasoParole{"primo\u2014secondo", {"primo", "secondo"}},
                                     CasoParole{"e\u0301 (decomposto)", {"è", "decomposto"}}};
  for (const auto& c : casi) EXPECT_EQ(Confronto::parole(c.testo), c.attese) << c.testo;
  // The words are joined again by single spaces, so the double space and the exclamation mark
  // disappear.
  EXPECT_EQ(Confronto::normalizza("Ventuno  GATTI!"), "21 gatti");
}

// Both the elided and the full form are read: "ventuno" and "ventiuno" are 21. What is not
// accepted gives no value, which is why "centotto" stays a word in the test above.
TEST(Confronto, NumeriInLettere) {
  const std::vector<std::pair<const char*, std::int64_t>> casi{
      {"ventuno", 21},    {"ventiuno", 21},         {"ventotto", 28},       {"novantanove", 99},   {"centouno", 101},
      {"duecento", 200},  {"milleottocento", 1800}, {"duemilaventi", 2020}, {"centomila", 100000}, {"mille", 1000},
      {"milleuno", 1001}, {"diciannove", 19},       {"trentotto", 38},      {"duemilauno", 2001}};
  for (auto [parola, valore] : casi) EXPECT_EQ(Confronto::numeroInLettere(parola), valore) << parola;
  // "ventitredici" would be 20 + 13 and "ventiventi" 20 + 20: after a ten only a single unit may
  // follow.
  for (const char* parola : {"uno", "unmila", "centotto", "millemila", "ventitredici", "", "ventiventi"})
    EXPECT_EQ(Confronto::numeroInLettere(parola), std::nullopt) << parola;
  EXPECT_EQ(Confronto::numero("un"), std::nullopt);
  EXPECT_EQ(Confronto::numero("-12"), -12);
  // Twenty nines exceed a 64-bit integer (about 9.2e18), so there is no value rather than a
  // wrapped one.
  EXPECT_EQ(Confronto::numero("99999999999999999999"), std::nullopt);
}

// Errori holds the errors, then the length of the reference: "buon giorno" against "buon" is one
// missing word out of two, a rate of 0.5. With an empty reference the rate is 0 without errors and
// 1 with them, never a division by zero.
TEST(Confronto, ErroriDiParoleECaratteri) {
  EXPECT_EQ(Confronto::erroriParole("", ""), (Confronto::Errori{0, 0}));
  EXPECT_EQ(Confronto::erroriParole("", "").tasso(), 0.0);
  EXPECT_EQ(Confronto::erroriParole("", "due parole"), (Confronto::Errori{2, 0}));
  EXPECT_EQ(Confronto::erroriParole("", "due parole").tasso(), 1.0);
  EXPECT_EQ(Confronto::erroriParole("buon giorno", "buon"), (Confronto::Errori{1, 2}));
  EXPECT_EQ(Confronto::erroriParole("buon giorno", "buon").tasso(), 0.5);
  // Spelling of numbers and case do not count as errors.
  EXPECT_EQ(Confronto::erroriParole("Ho 21 anni", "ho ventuno anni"), (Confronto::Errori{0, 3}));
  EXPECT_EQ(Confronto::erroriCaratteri("gatto", "gatti"), (Confronto::Errori{1, 5}));
  // Length is counted in characters, not in UTF-8 bytes: "è" takes two bytes but counts as 1. Here
  // the accent is an error.
  EXPECT_EQ(Confronto::erroriCaratteri("è", "e"), (Confronto::Errori{1, 1}));
  // A sum adds errors and lengths separately, so the total rate is 3/10, weighted by length, and
  // not the mean of 1/4 and 2/6.
  auto somma = Confronto::Errori{1, 4} + Confronto::Errori{2, 6};
  EXPECT_EQ(somma, (Confronto::Errori{3, 10}));
}

TEST(Confronto, Distanza) {
  using V = std::vector<int>;
  EXPECT_EQ(Confronto::distanza(V{}, V{1, 2, 3}), 3);
  EXPECT_EQ(Confronto::distanza(V{1, 2}, V{}), 2);
  EXPECT_EQ(Confronto::distanza(V{1, 2, 3}, V{1, 3}), 1);
  // Three edits: drop the 1, turn the 3 into 1, append the 5; the 2 and the 4 are kept.
  EXPECT_EQ(Confronto::distanza(V{1, 2, 3, 4}, V{2, 1, 4, 5}), 3);
  EXPECT_EQ(Confronto::distanza(V{7, 8, 9}, V{7, 8, 9}), 0);
}

// Matches do not overlap: in three "a" the pair is found once and the search resumes after it. An
// empty sequence occurs zero times.
TEST(Confronto, Occorrenze) {
  EXPECT_EQ(Confronto::occorrenze(Parole{"a", "a"}, Parole{"a", "a", "a"}), 1);
  EXPECT_EQ(Confronto::occorrenze(Parole{"a", "a"}, Parole{"a", "a", "a", "a"}), 2);
  EXPECT_EQ(Confronto::occorrenze(Parole{}, Parole{"a"}), 0);
  EXPECT_EQ(Confronto::occorrenze(Parole{"a", "b"}, Parole{"a"}), 0);
  EXPECT_EQ(Confronto::occorrenze("per cento", Confronto::parole("il 5% e il 10%")), 2);
}

}  // namespace
}  // namespace nucleo
