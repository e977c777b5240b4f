/*
 * Checks how streaming chunks are joined: which tokens of a new window repeat those already held,
 * and which held tokens the new window replaces. A fake window inference returns a scripted
 * hypothesis and records the request it was given, so the seam logic runs without a model. The
 * tests go from word rules on token texts, through joins by id and by time, to an exhaustive
 * comparison with a brute-force search. Window frames are local, and the window's offset is added
 * before they are compared with the previous tokens' recording frames.
 */
#include <gtest/gtest.h>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"

using sonetrakit::AsrManager;
using sonetrakit::TdtDecoderState;
using sonetrakit::TdtHypothesis;
using V = std::vector<std::string>;
using I = std::vector<int>;

TEST(TdtTokenTexts, WordRulesOnTokenTexts) {
  using O = std::optional<std::size_t>;
  // A word starting at index 0 gives no result, just as a list without a word start does. In the
  // second case the marker at index 1 has a token before it, so 1 comes back.
  EXPECT_EQ(AsrManager::lastWordStartIndex({"\u2581a", "b"}), O{});
  EXPECT_EQ(AsrManager::lastWordStartIndex({"a", "\u2581b", "c"}), O{1});
  EXPECT_EQ(AsrManager::lastWordStartIndex({"a", " b", "\u2581c", "."}), O{2});
  EXPECT_EQ(AsrManager::lastWordStartIndex({"a", "b"}), O{});
  // The word marker is taken off before the test, so a marked full stop counts as punctuation
  // while the bare marker, with nothing left, does not.
  EXPECT_TRUE(AsrManager::isPunctuationText("\u2581."));
  EXPECT_FALSE(AsrManager::isPunctuationText("\u2581"));
  EXPECT_FALSE(AsrManager::isPunctuationText("a."));
  // Marked punctuation starts a word if an unmarked, non-punctuation token follows: "-" then "x"
  // does, "-" then "." or the end of the list does not.
  const std::vector<std::tuple<V, std::size_t, bool>> inizi{{{"\u2581a"}, 0, true},
                                                             {{"\u2581."}, 0, false},
                                                             {{"\u2581-", "x"}, 0, true},
                                                             {{"\u2581-", "."}, 0, false},
                                                             {{"\u2581-"}, 0, false},
                                                             {{"a"}, 0, false}};
  for (const auto& [t, i, atteso] : inizi) EXPECT_EQ(AsrManager::startsWord(t, i), atteso) << t[0];
  // The result is one past the word's last token. An apostrophe stays inside when unmarked letters
  // follow it, so l ' ac x ends at 4; before a newly marked word it is trailing punctuation and
  // the end is 1.
  EXPECT_EQ(AsrManager::wordEnd({"\u2581div", "ano", "\u2581x"}, 0), 2u);
  EXPECT_EQ(AsrManager::wordEnd({"\u2581l", "'", "ac", "x"}, 0), 4u);
  EXPECT_EQ(AsrManager::wordEnd({"\u2581l", "'", "\u2581ac"}, 0), 1u);
  EXPECT_EQ(AsrManager::wordEnd({"\u2581a", "."}, 0), 1u);
  // Texts are compared in lower case, accented letters included, with the curly apostrophe made
  // straight and outer punctuation and white space removed. Pure punctuation gives an empty
  // string.
  EXPECT_EQ(AsrManager::normalizedWordText({"\u2581L", "\u2019", "Ac,"}), "l'ac");
  EXPECT_EQ(AsrManager::normalizedWordText({"\u2581\u00C8", "\t..."}), "\u00E8");
  EXPECT_EQ(AsrManager::normalizedWordText({"\u2581", "."}), "");
  // The limit counts tokens, not words: with 2 the list stops after "gat", so the second word is
  // "gat" and not "gatto".
  EXPECT_EQ(AsrManager::wordsWithStartFrames({"\u2581il", "\u2581gat", "to", "\u2581dorme"}, {10, 20, 21, 30}, 2),
            (std::vector<std::pair<std::string, int>>{{"il", 10}, {"gat", 20}}));
  // Lone punctuation gives no word, but a marked "-" that opens a word lends it its frame: "x" is
  // at frame 4 and is reported at 3.
  EXPECT_EQ(AsrManager::wordsWithStartFrames({".", "\u2581,", "\u2581-", "x"}, {1, 2, 3, 4}, 9),
            (std::vector<std::pair<std::string, int>>{{"x", 3}}));
  EXPECT_EQ(AsrManager::firstWordTexts({"ano", "\u2581sul", "\u2581x"}), (V{"\u2581sul"}));
  EXPECT_TRUE(AsrManager::firstWordTexts({".", "ano"}).empty());
}

namespace {

// il gatto dorme sul divano, in a vocabulary of six words and marks.
AsrManager gatto() {
  AsrManager m;
  // Ids 8 and 9 together spell the same word as id 2, which lets a test cut "gatto" in the middle.
  // Id 50 serves as filler that matches none of the previous tokens.
  m.vocabulary = {{1, "\u2581il"}, {2, "\u2581gatto"}, {3, "\u2581dorme"}, {4, "."},
                  {5, "\u2581sul"}, {6, "\u2581div"},  {7, "ano"},          {50, "\u2581e"},
                  {8, "\u2581gat"},  {9, "to"}};
  m.punctuationTokenIds = {4};
  m.version = sonetrakit::AsrModelVersion::v3;
  return m;
}

struct Finestra {
  I y, f;
  I soppressi = {}, soppressiF = {};
};

// The recording vectors grow by one entry per call of cuci, so index 0 is a test's first window
// and back() its latest.
struct Cucitura : ::testing::Test {
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;
  std::vector<std::optional<int>> tenute, inizi, reali;
  std::vector<float> statiVisti;
  void SetUp() override {
    precedente = fondamenta::installaDestinazioneRegistro(registro);
    // With debug messages let through, an empty registry also shows that no debug line was
    // written.
    sonetrakit::AppLogger::setMinimumLevel(sonetrakit::AppLogger::Level::debug);
  }
  void TearDown() override { fondamenta::installaDestinazioneRegistro(precedente); }

  AsrManager::StreamingChunkResult cuci(const Finestra& fin, const I& prima, const std::optional<I>& tempi,
                                        int offset = 0, int stabili = 0, int campioni = 48000) {
    auto m = gatto();
    m.windowInference = [&](const AsrManager::WindowRequest& r, const AsrManager::WindowLengths&,
                            sonetrakit::InferenceLengthPolicy, TdtDecoderState& s) {
      tenute.push_back(r.keepFromGlobalFrame);
      inizi.push_back(r.startFrameOverride);
      reali.push_back(r.actualLength);
      // Read when inference is entered, this tells a carried state (7) from a fresh one (0).
      statiVisti.push_back(static_cast<float>(s.hiddenState->atOffset(0)));
      TdtHypothesis h;
      h.ySequence = fin.y;
      h.timestamps = fin.f;
      h.tokenConfidences.assign(fin.y.size(), 0.9f);
      // The confidence encodes the token's position in the window, so after trimming the first
      // value shows how many leading tokens went.
      for (std::size_t i = 0; i < fin.y.size(); ++i) h.tokenConfidences[i] = 0.5f + 0.01f * static_cast<float>(i);
      h.suppressedTokens = fin.soppressi;
      h.suppressedTimestamps = fin.soppressiF;
      return AsrManager::WindowResult{h, 187};
    };
    TdtDecoderState s;
    s.hiddenState->setAtOffset(0, 7.0);
    return m.transcribeStreamingChunk(std::vector<float>(static_cast<std::size_t>(campioni), 0.1f), s, prima,
                                      tempi, offset, stabili, false, std::nullopt);
  }
};

}  // namespace

TEST_F(Cucitura, FirstWindowIsPaddedToWholeFramesAndKeepsItsState) {
  const auto r = cuci({{1, 2}, {0, 3}}, {}, std::nullopt, 0, 0, 1000);
  EXPECT_EQ(r.tokens, (I{1, 2}));
  EXPECT_EQ(r.encoderSequenceLength, 187);
  EXPECT_EQ(r.droppedPreviousCount, 0);
  // 1000 samples are rounded up to one encoder frame of 1280.
  EXPECT_EQ(reali, (std::vector<std::optional<int>>{1280}));
  EXPECT_EQ(statiVisti, (std::vector<float>{7.0f}));
  // Without previous tokens there is no seam, so neither a keep frame nor a start override is
  // requested.
  EXPECT_FALSE(tenute[0] || inizi[0]);
  EXPECT_TRUE(registro->righe().empty());
}

TEST_F(Cucitura, TokenStageWithoutTimestampsMatchesByIdAlone) {
  struct Caso {
    I prima, y, attesi;
  };
  I venti(20, 50), diciannove(19, 50);
  auto con = [](I a, const I& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A single repeated punctuation token is dropped, although one repeated word token is not
  // enough. When a duplicate run is found further in, everything before it goes as well: in the
  // fourth case 19 fillers and 2 matches, 21 of 22 tokens.
  const std::vector<Caso> casi{
      {{1, 2, 4}, {4, 3, 5}, {3, 5}},                            // a repeated full stop
      {{1, 2, 3}, {2, 3, 5}, {5}},                               // suffix-prefix of 2
      {{1, 2, 3}, {3, 5}, {3, 5}},                               // one token is no overlap
      {{1, 2, 3}, con(diciannove, {2, 3, 6}), {6}},              // duplicate starting at 19
      {{1, 2, 3}, con(venti, {2, 3, 6}), con(venti, {2, 3, 6})},  // at 20: beyond the bound
  };
  for (const auto& c : casi) {
    I f;
    for (std::size_t i = 0; i < c.y.size(); ++i) f.push_back(static_cast<int>(i) * 2);
    const auto r = cuci({c.y, f}, c.prima, std::nullopt);
    EXPECT_EQ(r.tokens, c.attesi);
    const auto tolti = c.y.size() - c.attesi.size();
    EXPECT_EQ(r.timestamps, I(f.begin() + static_cast<std::ptrdiff_t>(tolti), f.end()));
    ASSERT_EQ(r.confidences.size(), c.attesi.size());
    if (!c.attesi.empty()) {
      EXPECT_FLOAT_EQ(r.confidences[0], 0.5f + 0.01f * static_cast<float>(tolti));
    }
  }
  EXPECT_EQ(statiVisti, std::vector<float>(casi.size(), 7.0f));  // no seam start: state carried
}

TEST_F(Cucitura, TheRepeatedTailWordIsDroppedAtTheWordSeam) {
  // Previous: il gatto dorme at recording frames 110, 120, 130; the window starts at frame 100.
  const auto r = cuci({{3, 5}, {30, 40}}, {1, 2, 3}, I{110, 120, 130}, 100);
  EXPECT_EQ(r.tokens, (I{5}));
  EXPECT_EQ(r.timestamps, (I{40}));
  EXPECT_EQ(r.droppedPreviousCount, 0);
  // The last word starts at recording frame 130, which is 30 in the window; the keep frame lies 5
  // frames earlier, at 25.
  EXPECT_EQ(tenute[0], 25);
  EXPECT_EQ(inizi[0], 0);
  EXPECT_EQ(statiVisti[0], 0.0f);  // a fresh state
  EXPECT_TRUE(registro->contiene("Window seam: dropped 0 trailing previous token(s), 1 leading current token(s)"));
  // Later than the retained tokens reach: dropped as the tail word, unless the
  // suppressed tokens already hold it at the seam.
  EXPECT_EQ(cuci({{3, 5}, {38, 40}}, {1, 2, 3}, I{110, 120, 130}, 100).tokens, (I{5}));
  // Here a suppressed "dorme" at window frame 29 already accounts for the previous one, so the
  // token at 38 is a second utterance and stays.
  EXPECT_EQ(cuci({{3, 5}, {38, 40}, {3}, {29}}, {1, 2, 3}, I{110, 120, 130}, 100).tokens, (I{3, 5}));
  // A word cut by the window start is skipped with it.
  const auto orfano = cuci({{7, 3, 5}, {28, 30, 40}}, {1, 2, 3}, I{110, 120, 130}, 100);
  EXPECT_EQ(orfano.tokens, (I{5}));
}

TEST_F(Cucitura, ANewFirstWordReplacesThePreviousTail) {
  const auto r = cuci({{5, 6, 7}, {32, 45, 46}}, {1, 2, 3}, I{110, 120, 130}, 100);
  EXPECT_EQ(r.tokens, (I{5, 6, 7}));
  // "sul" at 100 + 32 = 132 is 2 frames after "dorme" at 130 and takes its place. The count tells
  // the caller how many tokens to remove from the end of its own list. At 136, 6 frames later,
  // both words stay.
  EXPECT_EQ(r.droppedPreviousCount, 1);
  EXPECT_TRUE(registro->contiene("Window seam: dropped 1 trailing previous token(s), 0 leading current token(s)"));
  // Too late after the last previous token: no replacement.
  EXPECT_EQ(cuci({{5, 6, 7}, {36, 45, 46}}, {1, 2, 3}, I{110, 120, 130}, 100).droppedPreviousCount, 0);
}

TEST_F(Cucitura, StableTokensMoveTheSeamAndTimesMustAgree) {
  // All previous tokens stable: a token seam at the largest frame, matched within 10 frames.
  const auto r = cuci({{2, 3, 5}, {20, 30, 40}}, {1, 2, 3}, I{110, 120, 130}, 100, 3);
  EXPECT_EQ(r.tokens, (I{5}));
  EXPECT_EQ(tenute[0], 25);
  EXPECT_TRUE(registro->contiene("Found exact suffix-prefix overlap of length 2"));
  // Both repeats are 11 frames late, 131 against 120 and 141 against 130, so the ids match but the
  // times do not.
  EXPECT_EQ(cuci({{2, 3, 5}, {31, 41, 50}}, {1, 2, 3}, I{110, 120, 130}, 100, 3).tokens, (I{2, 3, 5}));
  // Keep frame clamped at 0.
  cuci({{5}, {1}}, {1, 2, 3}, I{101, 102, 103}, 100, 3);
  // 103 - 100 - 5 would be -2.
  EXPECT_EQ(tenute.back(), 0);
  // Only the first previous token starts a word: a token seam.
  cuci({{5}, {50}}, {1, 7}, I{110, 140}, 100);
  EXPECT_EQ(tenute.back(), 35);
}

TEST_F(Cucitura, PublishedPartOfTheLastWordIsNotRepeated) {
  // "gat" of "gatto" is already stable: the seam moves inside the word.
  const auto r = cuci({{8, 9, 5}, {20, 21, 40}}, {1, 8, 9}, I{110, 120, 121}, 100, 2);
  EXPECT_EQ(r.tokens, (I{5}));
  EXPECT_EQ(r.timestamps, (I{40}));
  // The seam follows the largest previous frame, 121, and not the word's start at 120: 121 - 100 -
  // 5 = 16.
  EXPECT_EQ(tenute.back(), 16);
  // Frames too far apart: nothing of the window is taken for a repeat.
  EXPECT_EQ(cuci({{8, 9, 5}, {40, 41, 50}}, {1, 8, 9}, I{110, 120, 121}, 100, 2).tokens, (I{8, 9, 5}));
}

TEST_F(Cucitura, LastWordStartOfTokenIds) {
  const auto m = gatto();
  EXPECT_EQ(m.lastWordStartTokenIndex({1, 2, 3}), 2);
  // Unlike lastWordStartIndex, this returns a plain index: 0 stands for a word at the start, for
  // no later word start and for ids missing from the vocabulary.
  EXPECT_EQ(m.lastWordStartTokenIndex({7, 1}), 1);
  EXPECT_EQ(m.lastWordStartTokenIndex({1, 7}), 0);
  EXPECT_EQ(m.lastWordStartTokenIndex({99, 98}), 0);
}

namespace {

// Every sequence over {1, 2} up to `lunghezza` tokens.
std::vector<I> tutteLeSequenze(std::size_t lunghezza) {
  std::vector<I> r{{}};
  // The vector grows while it is walked, so the loop goes by index; a reference or iterator would
  // dangle after a reallocation.
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i].size() < lunghezza)
      for (int t : {1, 2}) {
        auto s = r[i];
        s.push_back(t);
        r.push_back(s);
      }
  return r;
}

// What the token stage removes, found by trying every candidate run.
std::size_t oracoloSovrapposizione(const I& p, const I& t, std::size_t limite) {
  if (p.empty() || t.empty()) return 0;
  // A suffix-prefix match wins over any longer run elsewhere. The loop ends at length 2, so a list
  // of one token skips it.
  for (std::size_t l = std::min({std::size_t{12}, p.size(), t.size()}); l >= 2; --l)
    if (std::equal(p.end() - static_cast<std::ptrdiff_t>(l), p.end(), t.begin())) return l;
  // Longest run, then earliest previous start, then earliest current start.
  std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> migliore;  // length, previous start, current start
  // A run may begin no earlier than the last 15 previous tokens.
  const auto s = std::min<std::size_t>(p.size(), 15);
  for (std::size_t l = 2; l <= std::min(t.size(), s); ++l)
    for (std::size_t a = p.size() - s; a + l <= p.size(); ++a)
      for (std::size_t c = 0; c + l <= t.size() && c < limite; ++c)
        if (std::equal(p.begin() + static_cast<std::ptrdiff_t>(a), p.begin() + static_cast<std::ptrdiff_t>(a + l),
                       t.begin() + static_cast<std::ptrdiff_t>(c))) {
          auto candidato = std::tuple{l, a, c};
          if (!migliore || std::get<0>(candidato) > std::get<0>(*migliore) ||
              (std::get<0>(candidato) == std::get<0>(*migliore) && std::tie(a, c) < std::tie(std::get<1>(*migliore),
                                                                                              std::get<2>(*migliore))))
            migliore = candidato;
        }
  // Tokens ahead of the run are removed too. With previous 1 1 2, current 2 1 2 1 and a limit of
  // 2, the run 1 2 starts at index 1, so 1 + 2 = 3 tokens go and a single 1 is left.
  return migliore ? std::get<2>(*migliore) + std::get<0>(*migliore) : 0;
}

}  // namespace

TEST(TdtTokenOverlap, MatchesABruteForceSearchOnATinyVocabulary) {
  auto m = gatto();
  // Clearing the version makes the configured bound of 2 apply, the same limit the oracle is
  // given. The bound of 20 seen with v3 could not matter in lists of at most 5 tokens.
  m.version.reset();
  m.config.tdtConfig.boundarySearchFrames = 2;
  I prossimi;
  m.windowInference = [&](const AsrManager::WindowRequest&, const AsrManager::WindowLengths&,
                          sonetrakit::InferenceLengthPolicy, TdtDecoderState&) {
    TdtHypothesis h;
    h.ySequence = prossimi;
    for (std::size_t i = 0; i < prossimi.size(); ++i) h.timestamps.push_back(static_cast<int>(i));
    h.tokenConfidences.assign(prossimi.size(), 0.9f);
    return AsrManager::WindowResult{h, 0};
  };
  const std::vector<float> breve(1280, 0.0f);
  int casi = 0;
  for (const auto& prima : tutteLeSequenze(4))
    for (const auto& dopo : tutteLeSequenze(5)) {
      prossimi = dopo;
      TdtDecoderState s;
      const auto r = m.transcribeStreamingChunk(breve, s, prima, std::nullopt, 0, 0, false, std::nullopt);
      const auto tolti = oracoloSovrapposizione(prima, dopo, 2);
      ASSERT_EQ(r.tokens, I(dopo.begin() + static_cast<std::ptrdiff_t>(tolti), dopo.end()))
          << ::testing::PrintToString(prima) << " " << ::testing::PrintToString(dopo);
      ASSERT_EQ(r.timestamps.size(), r.tokens.size());
      ++casi;
    }
  // There are 1+2+4+8+16 = 31 previous lists and 63 current ones, empty lists included; the count
  // guards against a generator that yields too few.
  EXPECT_EQ(casi, 31 * 63);
}
