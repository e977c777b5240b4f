/*
 * Checks how the manager turns decoded token lists into timings, text and one confidence, and the
 * small predicates that judge a decode. The manager tests share a fixture that captures the log
 * and clears the emission delay variable, so each starts from the default delay. They go from
 * single steps (timings, removal of unknown tokens, confidence) to assemble, whose text, timings
 * and confidence reflect those same rules. The predicate tests need no fixture: they probe pure
 * functions on both sides of their limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"

using sonetrakit::AsrManager;
using sonetrakit::InferenceLengthPolicy;
using sonetrakit::TdtHypothesis;
using Lists = AsrManager::TokenLists;

namespace {

// The log destination and the environment belong to the whole process, so both are put back after
// each test. Without the second unsetenv, the last delay set by one test would shift the times of
// those that follow.
struct RegistroTdt : ::testing::Test {
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;
  void SetUp() override {
    precedente = fondamenta::installaDestinazioneRegistro(registro);
    unsetenv("TDT_EMISSION_DELAY_FRAMES");
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente);
    unsetenv("TDT_EMISSION_DELAY_FRAMES");
  }
};

using TokenTimingsTest = RegistroTdt;

// Id 4 has an empty text and id 9 has no entry at all: the tests use them as two different cases,
// since both add nothing to the text but an absent id is still timed, as "token_9".
AsrManager manager() {
  AsrManager m;
  m.vocabulary = {{0, "<unk>"}, {1, "\u2581buon"}, {2, "giorno"}, {3, "\u2581a"}, {4, ""}, {5, "."}};
  return m;
}

// Rounding to hundredths lets the pairs be compared with ==, because products of 0.08 need not
// equal the decimal literals bit for bit.
std::vector<std::pair<double, double>> estremi(const std::vector<sonetrakit::TokenTiming>& t) {
  std::vector<std::pair<double, double>> r;
  for (const auto& x : t) r.push_back({std::round(x.startTime * 100) / 100, std::round(x.endTime * 100) / 100});
  return r;
}

}  // namespace

TEST_F(TokenTimingsTest, StartsAndEndsFromFramesAndDurations) {
  using E = std::vector<std::pair<double, double>>;
  const auto m = manager();
  struct Caso {
    std::vector<int> frames, durate;
    E atteso;
  };
  // A start is (frame - 1) * 0.08, never below 0: frame 10 gives 0.72. A positive duration sets
  // the end, so 3 frames from 1.52 give 1.76; with a zero or no duration the end is the next
  // token's start, or one frame on for the last. Frames 0 and 1 both start at 0.0, and the first
  // still gets a full frame, ending at 0.08.
  const std::vector<Caso> casi{
      {{10, 12, 20}, {}, {{0.72, 0.88}, {0.88, 1.52}, {1.52, 1.60}}},
      {{10, 12, 20}, {1, 0, 3}, {{0.72, 0.80}, {0.88, 1.52}, {1.52, 1.76}}},
      {{0, 1, 2}, {}, {{0.0, 0.08}, {0.0, 0.08}, {0.08, 0.16}}},
      {{20, 10, 12}, {}, {{0.72, 0.88}, {0.88, 1.52}, {1.52, 1.60}}},  // sorted by frame
      {{10, 12, 20}, {2, 2}, {{0.72, 0.88}, {0.88, 1.04}}},           // short durations limit
  };
  for (const auto& c : casi)
    EXPECT_EQ(estremi(m.createTokenTimings({{1, 2, 3}, c.frames, {0.9f, 0.8f, 0.7f}, c.durate})), c.atteso);
  // Sorting moves id and confidence along with the frame: token 9, at frame 10, comes first and
  // keeps its 0.8.
  const auto t = m.createTokenTimings({{1, 9, 2}, {20, 10, 12}, {0.9f, 0.8f, 0.7f}, {}});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].token, "token_9");
  EXPECT_EQ(t[0].confidence, 0.8f);
  EXPECT_EQ(t[1].token, "giorno");
  EXPECT_EQ(t[2].token, " buon");
  // Mismatched lists give nothing.
  EXPECT_TRUE(m.createTokenTimings({{1, 2}, {1}, {0.5f, 0.5f}, {}}).empty());
  EXPECT_TRUE(m.createTokenTimings({{1, 2}, {1, 2}, {0.5f}, {}}).empty());
  EXPECT_TRUE(m.createTokenTimings({}).empty());
}

TEST_F(TokenTimingsTest, TheEmissionDelayIsReadEveryTime) {
  const auto m = manager();
  const Lists l{{1}, {10}, {1.0f}, {}};
  // The whole string has to be a number, otherwise the delay falls back to 1: "3x" gives 0.72, not
  // 0.56. A sign is accepted, so "-1" moves the start later, to 11 * 0.08 = 0.88, while "20" would
  // go below zero and stops at 0.
  const std::vector<std::pair<const char*, double>> casi{{"abc", 0.72}, {"0", 0.80}, {"+2", 0.64}, {"-1", 0.88},
                                                          {"3x", 0.72}, {"", 0.72},  {"20", 0.0}};
  for (const auto& [valore, inizio] : casi) {
    setenv("TDT_EMISSION_DELAY_FRAMES", valore, 1);
    EXPECT_NEAR(m.createTokenTimings(l).at(0).startTime, inizio, 1e-9) << valore;
  }
  EXPECT_EQ(AsrManager::parseEmissionDelay(nullptr), 1);
  // A value too large is capped rather than replaced by the default.
  EXPECT_EQ(AsrManager::parseEmissionDelay("99999999999999"), 1000000);
}

TEST_F(TokenTimingsTest, UnknownTokensAreDroppedFromEveryListOfTheSameLength) {
  auto m = manager();
  EXPECT_EQ(m.removeUnknownTokens({{1, 0, 2}, {1, 2, 3}, {0.1f, 0.2f, 0.3f}, {}}),
            (Lists{{1, 2}, {1, 3}, {0.1f, 0.3f}, {}}));
  // The durations list has one entry for two tokens, so it can't be matched by position and comes
  // back unchanged.
  EXPECT_EQ(m.removeUnknownTokens({{0, 0}, {1, 2}, {0.1f, 0.2f}, {4}}), (Lists{{}, {}, {}, {4}}));
  const Lists senza{{1, 2}, {1, 2}, {0.1f, 0.2f}, {1, 1}};
  EXPECT_EQ(m.removeUnknownTokens(senza), senza);
  // Id 0 is dropped only while the vocabulary has its entry; without it the same token stays.
  m.vocabulary.erase(0);
  EXPECT_EQ(m.removeUnknownTokens({{1, 0}, {1, 2}, {0.5f, 0.5f}, {}}), (Lists{{1, 0}, {1, 2}, {0.5f, 0.5f}, {}}));
}

TEST_F(TokenTimingsTest, ConfidenceOfTheWholeTranscript) {
  const auto m = manager();
  // An empty text gives the floor of 0.1 whatever the tokens say. Otherwise the mean is held
  // between 0.1 and 1.0, and NaN also ends at 0.1.
  EXPECT_EQ(m.calculateConfidence(2, true, {0.99f, 0.99f}), 0.1f);
  EXPECT_EQ(m.calculateConfidence(2, false, {1.2f, 1.2f}), 1.0f);
  EXPECT_EQ(m.calculateConfidence(2, false, {0.05f, 0.05f}), 0.1f);
  EXPECT_FLOAT_EQ(m.calculateConfidence(2, false, {0.5f, 0.7f}), 0.6f);
  EXPECT_EQ(m.calculateConfidence(1, false, {NAN}), 0.1f);
  // The log accumulates through the test, so this check has to precede the calls with mismatched
  // counts, which give 0.5.
  EXPECT_FALSE(registro->contiene("Expected token confidences"));
  EXPECT_EQ(m.calculateConfidence(2, false, {0.9f}), 0.5f);
  EXPECT_EQ(m.calculateConfidence(2, false, {}), 0.5f);
  EXPECT_TRUE(registro->contiene("Expected token confidences but got none - this should not happen"));
}

TEST_F(TokenTimingsTest, AssembledTranscript) {
  const auto m = manager();
  // Id 0 goes before timing, leaving five of the six tokens; ids 4 and 9 add no text but keep
  // their timings.
  const auto t = m.assemble({{1, 0, 2, 4, 3, 9}, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, {}});
  EXPECT_EQ(t.text, "buongiorno a");
  EXPECT_EQ(t.timings.size(), 5u);
  EXPECT_EQ(t.confidence, 1.0f);
  EXPECT_EQ(m.assemble({{4, 4}, {1, 2}, {0.9f, 0.9f}, {}}).confidence, 0.1f);  // only empty texts
}

// The ends are trimmed of space separators and tabs only: a line break the
// tokens carry at either end stays in the text.
TEST_F(TokenTimingsTest, TextTrimsSpacesButKeepsLineBreaks) {
  AsrManager m;
  // The unknown entry sits under id 3 here, so its absence from the text doesn't depend on id 0.
  m.vocabulary = {{1, "\u2581Hel"}, {2, "lo"}, {3, "<unk>"}, {4, "\u2581world"}, {5, "\n"},
                  {6, "\u00A0"}, {7, "\t"}, {8, "\u3000"}, {9, ""}};
  const std::vector<std::pair<std::vector<int>, std::string>> casi{
      {{1, 2, 3, 4}, "Hello world"},
      {{}, ""},
      {{42, 1, 2}, "Hello"},                        // an id without a text vanishes
      {{1, 2, 5}, "Hello\n"},                      // a final line break stays
      {{5, 4, 9}, "\n world"},                     // and so does a leading one
      {{7, 1, 2, 6}, "Hello"},                      // tab and no-break space trimmed
      {{8, 4, 8}, "world"},                         // the ideographic space is a space separator
  };
  for (const auto& [ids, testo] : casi) EXPECT_EQ(m.convertTokensToText(ids), testo);
  // A text of line breaks alone is empty for the confidence, not for the text.
  const auto t = m.assemble({{5}, {1}, {0.9f}, {}});
  EXPECT_EQ(t.text, "\n");
  EXPECT_EQ(t.confidence, 0.1f);
}

TEST(TdtPredicates, ConfidenceSummaryNeedsTwoConfidentTokens) {
  auto h = [](std::vector<int> y, std::vector<float> c) {
    TdtHypothesis t;
    t.ySequence = std::move(y);
    t.tokenConfidences = std::move(c);
    return TdtHypothesis::confidenceSummary(t);
  };
  EXPECT_FALSE(h({1}, {0.99f}));
  EXPECT_FALSE(h({1, 2}, {}));
  EXPECT_FALSE(h({1, 2}, {0.69f, 0.69f}));
  EXPECT_TRUE(h({1, 2}, {0.7f, 0.7f}));
  // Not every token has to reach 0.7: 0.5 passes beside 0.9.
  EXPECT_TRUE(h({1, 2}, {0.5f, 0.9f}));
}

TEST(TdtPredicates, SpeechEnergyOnBothSidesOfItsLimits) {
  const std::vector<float> forte(32000, 0.5f);
  EXPECT_TRUE(AsrManager::hasSpeechEnergy(forte, 32000));
  // Both the buffer and the stated length must reach 32000 samples; a larger stated length doesn't
  // make up for a short buffer.
  EXPECT_FALSE(AsrManager::hasSpeechEnergy(std::vector<float>(31999, 0.5f), 40000));
  EXPECT_FALSE(AsrManager::hasSpeechEnergy(forte, 31999));
  EXPECT_TRUE(AsrManager::hasSpeechEnergy(std::vector<float>(32000, 0.0031f), 32000));
  EXPECT_FALSE(AsrManager::hasSpeechEnergy(std::vector<float>(32000, 0.002f), 32000));
  // Padding measured when no limit cuts it: 2 s of speech in a 15 s window.
  std::vector<float> finestra(240000, 0.0f);
  std::fill(finestra.begin(), finestra.begin() + 32000, 0.005f);
  EXPECT_TRUE(AsrManager::hasSpeechEnergy(finestra, 32000));
  // Over the full window the silence dilutes the speech: the root mean square falls from 0.005 to
  // 0.005 * sqrt(32000 / 240000), about 0.0018, below the 0.002 already refused above.
  EXPECT_FALSE(AsrManager::hasSpeechEnergy(finestra, 240000));
}

TEST(TdtPredicates, TimedTokensAndTheirMatches) {
  using T = AsrManager::TimedToken;
  EXPECT_EQ(AsrManager::makeTimedTokens({1, 2}, std::vector<int>{5, 6}), (std::vector<T>{{1, 5}, {2, 6}}));
  // With lists of different lengths no time is kept, not even the first: every token gets -1,
  // which matches accepts against any frame as long as the ids agree.
  EXPECT_EQ(AsrManager::makeTimedTokens({1, 2}, std::vector<int>{5}), (std::vector<T>{{1, -1}, {2, -1}}));
  EXPECT_EQ(AsrManager::makeTimedTokens({1}, std::nullopt), (std::vector<T>{{1, -1}}));
  EXPECT_TRUE(AsrManager::makeTimedTokens({}, std::nullopt).empty());
  EXPECT_TRUE(T::matches({3, -1}, {3, 500}, 0));
  EXPECT_TRUE(T::matches({3, 10}, {3, 12}, 2));
  EXPECT_FALSE(T::matches({3, 10}, {3, 13}, 2));
  EXPECT_FALSE(T::matches({3, -1}, {4, -1}, 9));
}

TEST(TdtPredicates, PunctuationOnlyTexts) {
  for (const char* t : {"", ".", ",!?", "\u00BF\u2026"}) EXPECT_FALSE(AsrManager::containsNonPunctuation(t)) << t;
  // Spaces, the word marker and a byte that isn't valid UTF-8 all count as content.
  for (const char* t : {"a.", " ", "\u2581", "3", "\xff"}) EXPECT_TRUE(AsrManager::containsNonPunctuation(t)) << t;
}

TEST(TdtPredicates, FreshStateHasOneLayerOnlyForTheSmallModel) {
  AsrManager m;
  // With no version set the state has two layers.
  EXPECT_EQ(m.freshDecoderState().hiddenState->shape(), (std::vector<std::int64_t>{2, 1, 640}));
  m.version = sonetrakit::AsrModelVersion::tdtCtc110m;
  const auto s = m.freshDecoderState();
  EXPECT_EQ(s.cellState->shape(), (std::vector<std::int64_t>{1, 1, 640}));
  EXPECT_FALSE(s.lastToken || s.timeJump || s.predictorOutput);
}
