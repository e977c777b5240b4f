/*
 * Checks how a channel settles on its spoken language. Each update brings a detected language, its
 * table of probabilities and a score, and the object answers with what the next request should ask
 * for: a settled language, or "auto" with the current one beside it. State builds up from update
 * to update, so the order and number of calls in each test are part of what it checks.
 */
#include <gtest/gtest.h>

#include "Cervello/Riunioni/LinguaCanale.hpp"

using cervello::LinguaCanale;
using R = LinguaCanale::Richiesta;

namespace {
const std::map<std::string, double> kNessuna;
// The faint second entry makes the table look like a real detection, while the given language
// stays the most probable.
std::map<std::string, double> tabella(const std::string& l, double p) { return {{l, p}, {"zz", 0.01}}; }
}  // namespace

TEST(LinguaCanaleTest, FixedLanguageIgnoresUpdates) {
  LinguaCanale l;
  l.fissata = "de";
  l.aggiorna("it", tabella("it", 0.99), -3.0, true, 2);
  EXPECT_EQ(l.richiesta(), (R{"de", std::nullopt}));
  EXPECT_EQ(l.attuale(), "de");
  EXPECT_TRUE(l.confermata());
}

TEST(LinguaCanaleTest, ConfirmedThenCheckedAgain) {
  LinguaCanale l;
  l.aggiorna("it", tabella("it", 0.9), std::nullopt, false, 2);
  EXPECT_EQ(l.richiesta(), (R{"auto", "it"}));
  l.aggiorna("it", tabella("it", 0.8), std::nullopt, false, 2);
  EXPECT_EQ(l.richiesta(), (R{"it", std::nullopt}));
  // After two confirmations the requests name "it", so updates bring no detection. Four of these
  // leave the request alone; the fifth turns it back to "auto" to check the language again.
  for (int i = 0; i < 4; ++i) l.aggiorna(std::nullopt, kNessuna, -0.5, false, 2);
  EXPECT_EQ(l.richiesta(), (R{"it", std::nullopt})) << "four updates without detection";
  l.aggiorna(std::nullopt, kNessuna, -0.5, false, 2);
  EXPECT_EQ(l.richiesta(), (R{"auto", "it"})) << "the fifth asks again";
}

TEST(LinguaCanaleTest, LowScoreAsksForADetection) {
  // The two scores stand on either side of the limit: -1.2 asks for a detection, -0.9 does not.
  for (auto [punteggio, auto_] : {std::pair{-1.2, true}, std::pair{-0.9, false}}) {
    LinguaCanale l;
    l.aggiorna("it", tabella("it", 0.9), std::nullopt, false, 2);
    l.aggiorna("it", tabella("it", 0.9), std::nullopt, false, 2);
    l.aggiorna(std::nullopt, kNessuna, punteggio, false, 2);
    EXPECT_EQ(l.richiesta().lingua == "auto", auto_) << punteggio;
  }
}

TEST(LinguaCanaleTest, ACandidateNeedsSightingsInARow) {
  LinguaCanale l;
  l.lingua = "it";
  l.conferme = 2;
  l.aggiorna("en", tabella("en", 0.9), std::nullopt, false, 3);
  l.aggiorna("en", tabella("en", 0.9), std::nullopt, false, 3);
  EXPECT_EQ(l.lingua, "it");
  EXPECT_EQ(l.volteCandidata, 2);
  l.aggiorna(std::nullopt, kNessuna, std::nullopt, false, 3);  // no table: the count stays
  // Third sighting out of the three required: "en" takes over, its confirmations start from 1 and
  // the candidate is cleared.
  l.aggiorna("en", tabella("en", 0.9), std::nullopt, false, 3);
  EXPECT_EQ(l.lingua, "en");
  EXPECT_EQ(l.conferme, 1);
  EXPECT_FALSE(l.candidata);

  LinguaCanale m;
  m.lingua = "it";
  m.aggiorna("en", tabella("en", 0.9), std::nullopt, false, 3);
  m.aggiorna("it", tabella("it", 0.9), std::nullopt, false, 3);
  m.aggiorna("en", tabella("en", 0.9), std::nullopt, false, 3);
  m.aggiorna("en", tabella("en", 0.9), std::nullopt, false, 3);
  EXPECT_EQ(m.lingua, "it") << "a sighting of the current language starts the count again";

  LinguaCanale n;
  n.lingua = "it";
  n.aggiorna("en", tabella("en", 0.5), std::nullopt, false, 2);
  n.aggiorna("en", tabella("en", 0.5), std::nullopt, false, 2);
  EXPECT_EQ(n.lingua, "en") << "with two sightings required the second switches";
}

TEST(LinguaCanaleTest, UnsureDetectionsAndFirstUpdates) {
  LinguaCanale l;
  l.lingua = "it";
  l.conferme = 3;
  // A probability of 0.6 is too low to confirm the current language: the three confirmations drop
  // to 0 and "auto" is requested again.
  l.aggiorna("it", tabella("it", 0.6), std::nullopt, false, 2);
  EXPECT_EQ(l.conferme, 0);
  EXPECT_EQ(l.richiesta(), (R{"auto", "it"}));

  LinguaCanale f;
  // With no language yet, the first detection is taken even without a table, but one confirmation
  // out of two does not settle it.
  f.aggiorna("fr", kNessuna, std::nullopt, false, 2);
  EXPECT_EQ(f.lingua, "fr");
  EXPECT_EQ(f.conferme, 1);
  EXPECT_FALSE(f.confermata());

  LinguaCanale r;
  r.aggiorna(std::nullopt, kNessuna, std::nullopt, true, 2);
  EXPECT_TRUE(r.daRicontrollare);
  // On a tie the first in alphabetical order wins, so the answer does not vary.
  EXPECT_EQ(LinguaCanale::piuProbabile({{"de", 0.4}, {"en", 0.4}, {"it", 0.2}})->first, "de");
  EXPECT_FALSE(LinguaCanale::piuProbabile({}));
}
