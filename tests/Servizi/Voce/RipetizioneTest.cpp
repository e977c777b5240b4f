// The service's early stop of a runaway decode: when a text has turned into one
// unit written again and again, and how many tokens a clip is decoded to at first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Servizi/Voce/ModelloWhisper.hpp"

using namespace servizi::voce;

namespace {

std::string volte(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace

TEST(Ripetizione, OnlyATextStillRepeatingOneUnitIsARunaway) {
  struct Caso {
    std::string testo;
    bool atteso;
    bool sola = false;  // nothing before the run: no transcript at all
  };
  const std::vector<Caso> casi{
      {"1" + volte(".0", 30) + ".", true, true},           // what the model wrote for "Quanto costa?"
      {"Costa" + volte(" 1" + volte(".0", 20), 1), true},  // the last word only
      {"Costa1" + volte(".0", 20), true},                  // a word before the run, in the same word
      {volte("ah", 20), true, true},                       // as long as the filter's shortest run
      {volte("\u00E0", 40), true, true},                   // characters, not bytes
      {"1.0.0.", false},                                   // a version number
      {volte("ah", 15), false},                            // laughter shorter than the rule's run
      {volte(".", 60), false},                             // no letter or digit
      {"1" + volte(".0", 30) + " grazie", false},          // the text went on after the run
      {volte(".0", 30) + "1234567", false},                // nor inside the word
      {"Please send the quarterly report to the whole team before Friday.", false},
      {"", false},
  };
  for (const auto& c : casi) {
    const auto r = ripetizioneInCorso(c.testo);
    EXPECT_EQ(r.has_value(), c.atteso) << c.testo;
    if (r) EXPECT_EQ(r->sola, c.sola) << c.testo;
  }
  const auto fuga = ripetizioneInCorso("1" + volte(".0", 30) + ".");
  ASSERT_TRUE(fuga);
  EXPECT_EQ(fuga->unita, ".0");
  EXPECT_EQ(fuga->ripetizioni, 30u);
}

// Far more tokens than the fastest speech of that length gives, never more than
// the decoder's longest output.
TEST(Ripetizione, TokensAClipIsDecodedToAtFirst) {
  EXPECT_EQ(tokenPerCampioni(0), tokenIniziali + tokenDiMargine);
  EXPECT_EQ(tokenPerCampioni(16000 * 2), tokenIniziali + 24 + tokenDiMargine);
  EXPECT_LT(tokenPerCampioni(16000 * 2), lunghezzaMassimaTesto / 4);
  EXPECT_EQ(tokenPerCampioni(16000 * 60), lunghezzaMassimaTesto);
}
