/*
 * Checks how custom terms become a score bonus for tokens, first on the bias object alone and then
 * in the manager's argmax. Terms are normalised to a scalar form, tokens that can begin or
 * continue a form become candidates, and each observed token moves the tail that decides which
 * continuations are on offer. No model runs here: logits are written by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Sonetrakit/Multilingual/NemotronVocabularyBias.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;

namespace {
const std::map<std::int64_t, std::string> kVocabolario{{0, "\u2581New"}, {1, "\u2581n"}, {2, "york"}, {3, "\u2581york"},
                                                       {4, "<en>"},      {5, "\u2581ne"}, {6, "w"}, {7, "\u2581yo"}};
std::set<std::int64_t> ids(const std::vector<NemotronVocabularyBias::Candidate>& c) {
  std::set<std::int64_t> r;
  for (const auto& x : c) r.insert(x.tokenId);
  return r;
}
}  // namespace

TEST(Bias, FormeEGuardie) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Caso {
    CustomVocabularyTerm termine;
    std::size_t forme;
    float bonus;
  };
  // "ab" and "a b" are too short to give a form, while two CJK characters are enough. Weight 6 is
  // used as given, 7 and NaN fall back to the 4.5 passed to make, and zero or less removes the
  // term. In the last row the alias "xy" is dropped, which leaves two forms.
  const Caso casi[] = {
      {{.text = "ab"}, 0, 0},
      {{.text = "abc"}, 1, 4.5f},
      {{.text = "a b"}, 0, 0},
      {{.text = "\u6771\u4eac"}, 1, 4.5f},
      {{.text = "abc", .weight = 7}, 1, 4.5f},
      {{.text = "abc", .weight = nan}, 1, 4.5f},
      {{.text = "abc", .weight = 6}, 1, 6},
      {{.text = "abc", .weight = 0}, 0, 0},
      {{.text = "abc", .weight = -1}, 0, 0},
      {{.text = "abc", .aliases = std::vector<std::string>{"xy", "a  bc d"}}, 2, 4.5f},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.termine.text);
    auto b = NemotronVocabularyBias::make({c.termine}, {}, 4.5f);
    if (c.forme == 0) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_TRUE(b);
    EXPECT_EQ(b->entries().size(), c.forme);
    EXPECT_EQ(b->entries()[0].boost, c.bonus);
  }
  // Spaces collapse into one marker and letters are lowercased and composed (E plus U+0301 gives
  // é). CJK text gets no marker, not even at a space.
  EXPECT_EQ(NemotronVocabularyBias::scalarForm("New  York"), U"\u2581new\u2581york");
  EXPECT_EQ(NemotronVocabularyBias::scalarForm("\u6771\u4eac \u30bf\u30ef\u30fc"), U"\u6771\u4eac\u30bf\u30ef\u30fc");
  EXPECT_EQ(NemotronVocabularyBias::scalarForm("\u00c9COLE"), U"\u2581\u00e9cole");
  EXPECT_EQ(NemotronVocabularyBias::scalarForm("E\u0301t\u00e9"), U"\u2581\u00e9t\u00e9");
  EXPECT_TRUE(containsCjkScalar("a\uac00"));
  EXPECT_FALSE(containsCjkScalar("abc\u3000"));
}

TEST(Bias, CandidatiECoda) {
  auto b = NemotronVocabularyBias::make({{.text = "New York"}}, kVocabolario, 4.5f);
  ASSERT_TRUE(b);
  // The cap is the length of "▁new▁york", the one form here: 9 scalars.
  EXPECT_EQ(b->tailCap(), 9u);
  // "▁n" is a single letter: no fresh start from it.
  EXPECT_EQ(ids(b->candidates()), (std::set<std::int64_t>{0, 5}));
  b->observe(5);  // "▁ne": "w" continues it, single letter or not
  EXPECT_EQ(ids(b->candidates()), (std::set<std::int64_t>{0, 5, 6}));
  b->observe(6);
  // With the tail at "▁new", both "▁york" and its prefix "▁yo" continue the form. Token 2, "york",
  // lacks the marker and does not fit. The fresh starts 0 and 5 stay on offer at any tail.
  EXPECT_EQ(ids(b->candidates()), (std::set<std::int64_t>{0, 3, 5, 7}));
  EXPECT_TRUE(b->hasCachedCandidates());
  b->observe(4);  // a tag: nothing changes
  EXPECT_TRUE(b->hasCachedCandidates());
  b->observe(3);
  EXPECT_FALSE(b->hasCachedCandidates());
  EXPECT_EQ(b->tail(), U"\u2581new\u2581york");
  // "▁new▁york▁york" has 14 scalars, so the first five are cut to respect the cap of 9.
  b->observe(3);
  EXPECT_EQ(b->tail().size(), 9u);
  EXPECT_EQ(b->tail(), U"york\u2581york");
  b->reset();
  EXPECT_TRUE(b->tail().empty());
  EXPECT_EQ(b->candidates(), std::vector<NemotronVocabularyBias::Candidate>({{0, 4.5f}, {5, 4.5f}}));
}

TEST(Bias, IlBonusPiuAltoVince) {
  auto b = NemotronVocabularyBias::make({{.text = "news", .weight = 2}, {.text = "new", .weight = 5}}, kVocabolario, 4.5f);
  ASSERT_TRUE(b);
  // "▁New" and "▁ne" are prefixes of both terms, so they could earn 2 or 5; the larger bonus is
  // kept.
  EXPECT_EQ(b->freshStartCandidates().at(0), 5.0f);
  EXPECT_EQ(b->freshStartCandidates().at(5), 5.0f);
}

TEST(Bias, ArgmaxConBias) {
  StreamingNemotronMultilingualAsrManager m;
  auto logits = [](std::vector<float> v) {
    auto a = ml::MultiArray::make({1, 1, 1, static_cast<std::int64_t>(v.size())}, ml::DataType::Float32);
    for (std::size_t i = 0; i < v.size(); ++i) a->setLinear(static_cast<std::int64_t>(i), v[i]);
    return a;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Ties go to the lowest index, NaN is passed over, and index 0 is the answer when nothing beats
  // minus infinity or there are no logits.
  EXPECT_EQ(m.biasedArgmax(*logits({1, 3, 3, 2})), 1);
  EXPECT_EQ(m.biasedArgmax(*logits({nan, 1, nan, 2})), 3);
  EXPECT_EQ(m.biasedArgmax(*logits({-inf, -inf})), 0);
  EXPECT_EQ(m.biasedArgmax(*logits({})), 0);
  EXPECT_FALSE(m.canApplyVocabularyBias());
  m.vocabularyBias = NemotronVocabularyBias::make({{.text = "New York"}, {.text = "nexx", .weight = 1}},
                                                  {{0, "\u2581new"}, {5, "\u2581ne"}, {9, "\u2581nex"}}, 4.5f);
  ASSERT_TRUE(m.vocabularyBias);
  // 0 and 5 boosted by 4.5, 9 by 1 (beyond the logits' length in the last case).
  EXPECT_EQ(m.biasedArgmax(*logits({0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0})), 5);
  EXPECT_EQ(m.biasedArgmax(*logits({0, 0, 10, 0, 0, 0, 0, 0, 0, 0})), 2);
  EXPECT_EQ(m.biasedArgmax(*logits({1, 0, 5, 0, 0, 1, 0, 0, 0, 0})), 0);  // ties keep the earlier candidate
  EXPECT_EQ(m.biasedArgmax(*logits({0, 0, 3, 0, 0, nan, 0, 0, 0})), 0);
}

TEST(Bias, InterruttoreDelRegistro) {
  // Null, empty, "0" and "false" in capitals mean off. Other text turns the log on, even "no" and
  // "00".
  const std::pair<const char*, bool> casi[] = {{nullptr, false}, {"", false}, {"0", false}, {"FALSE", false},
                                               {"1", true},      {"no", true}, {"00", true}};
  for (const auto& [v, atteso] : casi)
    EXPECT_EQ(StreamingNemotronMultilingualAsrManager::parseBiasLogEnabled(v), atteso) << (v ? v : "(assente)");
}
