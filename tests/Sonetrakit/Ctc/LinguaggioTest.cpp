// The ARPA bigram model, the CTC prefix beam search against exhaustive
// enumeration scored by an independent reader of the same ARPA file, greedy
// decoding and token text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Comune.hpp"
#include "Piattaforma/MLCore/MultiArray.hpp"
#include "Sonetrakit/Ctc/ARPALanguageModel.hpp"
#include "Sonetrakit/Ctc/CtcDecoding.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"

using namespace sonetrakit;
using namespace prova_ctc;

namespace {

// Natural log of probability zero, used for scores that no path or word can reach.
constexpr float meno = -std::numeric_limits<float>::infinity();

class Arpa : public ConCartella {
 protected:
  // Overwrites the same lm.arpa on each call, so a test may load several models in turn. It needs
  // the folder that SetUp creates.
  ARPALanguageModel carica(const std::string& testo) {
    scriviFile(cartella / "lm.arpa", testo);
    return ARPALanguageModel::load(cartella / "lm.arpa");
  }
};

// Changes LC_NUMERIC to a decimal comma for one scope.
struct VirgolaDecimale {
  // setlocale returns null and changes nothing when the locale is not installed, so a test has to
  // check ok before relying on the comma.
  VirgolaDecimale() { ok = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr; }
  // The locale belongs to the whole process: left on the comma it would leak into later tests. The
  // destructor also runs when a failed ASSERT returns early.
  ~VirgolaDecimale() { std::setlocale(LC_NUMERIC, "C"); }
  bool ok = false;
};

// Each odd line exercises one rule: a missing back-off, extra fields, a word where the number
// belongs, a space instead of a tab, a bigram with one word, a 3-gram section, a section header
// without its colon, CRLF endings, a hexadecimal float, and an entry after the end marker.
const std::string fileCompleto =
    "\\data\\\n"
    "ngram 1=3\n"
    "ngram 2=1\n"
    "\n"
    "\\1-grams:\n"
    "-1.0\tuno\n"
    "-1.0\tmezzo\t-0.5\n"
    "-1.0\tdue\t-0.5\n"
    "   -0.25\tspazi\t-0.1\t\tresto\n"
    "uno\t-1.0\n"
    "-1.0 tre\n"
    "-0.3\tdue\tnonnumero\n"
    "\\2-grams:\n"
    "-0.5\tuno\tdue\n"
    "-0.7\tsolo\n"
    "\\3-grams:\n"
    "-0.1\tuno\tdue\ttre\n"
    "\\1-grams\n"
    "-0.1\tperso\n"
    "\\1-grams:\r\n"
    "0x1p-1\tesadecimale\r\n"
    "-inf\tmai\n"
    "\\end\\\n"
    "-0.1\tdopo\n";

}  // namespace

TEST_F(Arpa, ReadsUnigramsAndBigramsAsThePartTells) {
  for (bool virgola : {false, true}) {
    SCOPED_TRACE(virgola ? "virgola decimale" : "locale C");
    // Switches to the comma in both passes; the first pass then puts "C" back below. A parser that
    // followed the locale would stop at the point and read -0.25 as zero.
    VirgolaDecimale v;
    if (virgola) ASSERT_TRUE(v.ok) << "locale it_IT.UTF-8 non installata: la genera scripts/prepara.sh";
    else std::setlocale(LC_NUMERIC, "C");
    // The log lasts for the whole test, so without this the second pass would also find the first
    // pass's two warnings.
    registro->svuota();
    const auto lm = carica(fileCompleto);
    using E = ARPALanguageModel::Entry;
    // The six are uno, mezzo, due, spazi, esadecimale and mai.
    EXPECT_EQ(lm.unigrams.size(), 6u);
    // ARPA files hold base-10 logs and the model keeps natural ones: -1.0 * ln 10 = -2.3025851,
    // and the back-off -0.5 becomes -1.1512926.
    EXPECT_EQ(lm.unigrams.at("mezzo"), (E{-2.3025851f, -1.1512926f}));
    EXPECT_EQ(lm.unigrams.at("uno"), (E{-2.3025851f, 0}));
    // A later line replaces an earlier one; its unparsable back-off counts as 0.
    EXPECT_EQ(lm.unigrams.at("due"), (E{-0.3f * 2.3025851f, 0}));
    // Leading blanks are skipped and the fields after the back-off are ignored.
    EXPECT_EQ(lm.unigrams.at("spazi"), (E{-0.25f * 2.3025851f, -0.1f * 2.3025851f}));
    EXPECT_EQ(lm.unigrams.at("esadecimale"), (E{0.5f * 2.3025851f, 0}));
    EXPECT_EQ(lm.unigrams.at("mai").logProb, meno);
    EXPECT_FALSE(lm.unigrams.contains("tre"));
    EXPECT_FALSE(lm.unigrams.contains("perso"));
    EXPECT_FALSE(lm.unigrams.contains("dopo"));
    EXPECT_EQ(lm.bigrams.size(), 1u);
    EXPECT_EQ(lm.bigrams.at("uno").at("due"), (E{-1.1512926f, 0}));
    // The one-word bigram "solo" and the 3-gram line are dropped without a warning, so just these
    // two lines are logged.
    EXPECT_EQ(messaggi("ARPALanguageModel"),
              (std::vector<std::string>{"Skipping malformed ARPA line: uno\t-1.0",
                                        "Skipping malformed ARPA line: -1.0 tre"}));
  }
}

TEST_F(Arpa, ScoresWithOneBackOffStepAndTheUnknownFloor) {
  const auto lm = carica(
      "\\1-grams:\n-1.0\tw1\t-0.30400745\n-0.5\tw2\n-2.0\tw3\n\\2-grams:\n-0.1\tw1\tw2\n");
  // Back-off of w1 in natural log, about -0.7. It is added when w1 comes before a word it has no
  // bigram with: w3 then scores about -0.7 - 4.605 = -5.305. After w2, which has no back-off, or
  // after an unseen word, the unigram score stands alone.
  const float bo = -0.30400745f * ARPALanguageModel::ln10();
  const struct {
    const char* parola;
    std::optional<std::string_view> prima;
    float atteso;
  } casi[] = {
      {"w2", "w1", -0.1f * 2.3025851f},
      {"ignota", "w1", bo + -23.026f},
      {"w3", "w1", bo + -2.0f * 2.3025851f},
      {"w3", "w2", -2.0f * 2.3025851f},
      {"w3", "mai-vista", -2.0f * 2.3025851f},
      {"w2", std::nullopt, -0.5f * 2.3025851f},
      {"ignota", std::nullopt, -23.026f},
  };
  for (const auto& c : casi) EXPECT_FLOAT_EQ(lm.score(c.parola, c.prima), c.atteso) << c.parola;
  EXPECT_EQ(ARPALanguageModel{}.score("x", std::nullopt), -23.026f);
  // A file without entries loads normally, and an unknown previous word adds no back-off to the
  // floor.
  EXPECT_EQ(carica("\\data\\\nngram 1=0\n\\end\\\n").score("x", "y"), -23.026f);
}

TEST_F(Arpa, LinesAcrossReadChunksNoFinalNewlineAndInvalidUtf8) {
  // Enough lines that several fall across the 64 KB reads.
  std::string testo = "\\1-grams:\n";
  // About 143 KB in all, so the text runs past two read boundaries. A line split there and not
  // rejoined would change the entry count or lose a word.
  for (int i = 0; i < 9000; ++i) testo += "-1.5\tparola" + std::to_string(i) + "\n";
  testo += "-0.5\tultima";  // no line feed
  auto lm = carica(testo);
  EXPECT_EQ(lm.unigrams.size(), 9001u);
  EXPECT_TRUE(lm.unigrams.contains("parola4321"));
  EXPECT_EQ(lm.unigrams.at("ultima").logProb, -0.5f * 2.3025851f);

  // Reading stops at the invalid byte without an exception: the entry before it stays, the one
  // after it is never reached.
  lm = carica("\\1-grams:\n-1\tprima\n-1\tbad\xff\n-1\tdopo\n");
  EXPECT_EQ(lm.unigrams.size(), 1u);
  EXPECT_TRUE(lm.unigrams.contains("prima"));
}

// A line past the cap refuses the file with a clear error and a short warning,
// not a copy of the line; a malformed line is logged shortened.
TEST_F(Arpa, AnOverlongLineRefusesTheFileAndTheLogStaysShort) {
  // Three bytes over the cap, because the number and tab come on top of maxLineBytes letters.
  const std::string enorme = "-1\t" + std::string(ARPALanguageModel::maxLineBytes, 'x');
  try {
    carica("\\1-grams:\n-1\tuno\n" + enorme + "\n-1\tdue\n");
    ADD_FAILURE() << "doveva fallire";
  } catch (const ARPAError& e) {
    EXPECT_EQ(e.kind(), ARPAError::Kind::lineTooLong);
    EXPECT_EQ(e.descrizione(), "ARPA file " + (cartella / "lm.arpa").string() + " has a line longer than " +
                                   std::to_string(ARPALanguageModel::maxLineBytes) + " bytes (line 3)");
  }
  auto righe = messaggi("ARPALanguageModel");
  ASSERT_EQ(righe.size(), 1u);
  // The quoted start is 80 characters: the 3 of "-1" and its tab, then 77 letters.
  EXPECT_EQ(righe[0], "Refusing ARPA file " + (cartella / "lm.arpa").string() + ": line 3 is longer than " +
                          std::to_string(ARPALanguageModel::maxLineBytes) + " bytes; it begins: -1\t" +
                          std::string(77, 'x') + "\u2026");
  EXPECT_EQ(ARPALanguageModel::maxLineBytes, 1u << 20);

  registro->svuota();
  const auto lm = carica("\\1-grams:\nuno" + std::string(5000, 'y') + "\n-1\tdue\n");
  EXPECT_TRUE(lm.unigrams.contains("due"));
  // A malformed line is cut at 200 characters, 3 + 197, and loading goes on to the next line.
  EXPECT_EQ(messaggi("ARPALanguageModel"),
            (std::vector<std::string>{"Skipping malformed ARPA line: uno" + std::string(197, 'y') + "\u2026"}));
}

TEST_F(Arpa, AMissingFileIsCannotOpen) {
  const auto percorso = cartella / "manca.arpa";
  try {
    ARPALanguageModel::load(percorso);
    FAIL();
  } catch (const ARPAError& e) {
    EXPECT_EQ(e.kind(), ARPAError::Kind::cannotOpen);
    EXPECT_EQ(e.descrizione(), "Cannot open ARPA file: " + percorso.string());
  }
}

TEST(DecimalText, ShortestFloatWithItsSignWhateverTheLocale) {
  VirgolaDecimale v;
  // Without this check a missing locale would leave the point in place and the test would prove
  // nothing.
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(decimalText(-2.3025851f), "-2.3025851");
  EXPECT_EQ(decimalText(0.1f), "0.1");
  EXPECT_EQ(decimalText(-0.0f), "-0.0");
  EXPECT_EQ(decimalText(meno), "-inf");
}

TEST(BeamSearch, MatchesExhaustiveEnumerationScoredByASeparateReader) {
  const auto oro = nlohmann::json::parse(std::ifstream(dati("oro-ctc.json")));
  const auto lm = ARPALanguageModel::load(dati("bigrammi.arpa"));
  CtcVocabulary vocabolario;
  // JSON object keys are strings, so the token ids have to be turned back into integers.
  for (const auto& [k, v] : oro["vocabulary"].items()) vocabolario[std::stoi(k)] = v.get<std::string>();
  int casi = 0;
  for (const auto& c : oro["beam"]) {
    const auto righe = c["rows"].get<CtcRows>();
    // A full beam over every candidate is exact.
    const auto testo = ctcPrefixBeamSearch(righe, vocabolario, c["lm"].get<bool>() ? &lm : nullptr, 1000,
                                           oro["blankId"], c["lmWeight"], c["wordBonus"], 3);
    EXPECT_EQ(testo, c["text"].get<std::string>()) << c.dump();
    ++casi;
  }
  // Guards against an emptied or shortened data file, which would otherwise pass with fewer
  // comparisons.
  EXPECT_EQ(casi, 24);
}

TEST(BeamSearch, EdgeCasesOfThePart) {
  const CtcVocabulary v{{1, "\u2581a"}, {2, "b"}};
  // One id clearly dominates each frame.
  const auto righe = [](std::vector<int> ids) {
    CtcRows r;
    for (int id : ids) {
      std::vector<float> riga(3, std::log(0.005f));
      // 0.99 + 2 * 0.005 = 1, so each row is a proper distribution.
      riga[static_cast<std::size_t>(id)] = std::log(0.99f);
      r.push_back(riga);
    }
    return r;
  };
  // Repeated ids collapse unless a blank (0) separates them: 1, 1 gives one "a", while 1, 0, 1
  // gives two words, since piece 1 carries the word marker.
  const struct {
    std::vector<int> ids;
    const char* testo;
  } casi[] = {{{1, 1}, "a"}, {{1, 0, 1}, "a a"}, {{1, 2, 0, 1}, "ab a"}};
  for (const auto& c : casi) {
    EXPECT_EQ(ctcPrefixBeamSearch(righe(c.ids), v, nullptr, 8, 0, 0.7f, 3.0f, 2), c.testo);
    EXPECT_EQ(ctcGreedyDecode(righe(c.ids), v, 0), c.testo);
  }
  // No frames, a frame without values, and a zero or negative beam width or candidate count all
  // give empty text.
  EXPECT_EQ(ctcPrefixBeamSearch(CtcRows{}, v, nullptr, 8, 0, 0, 0, 2), "");
  EXPECT_EQ(ctcPrefixBeamSearch(CtcRows{{}}, v, nullptr, 8, 0, 0, 0, 2), "");
  EXPECT_EQ(ctcPrefixBeamSearch(righe({1, 2}), v, nullptr, 0, 0, 0, 0, 2), "");
  EXPECT_EQ(ctcPrefixBeamSearch(righe({1, 2}), v, nullptr, 8, 0, 0, 0, 0), "");
  EXPECT_EQ(ctcPrefixBeamSearch(righe({1, 2}), v, nullptr, -3, 0, 0, 0, -1), "");

  // Needs its own case: subtracting one -inf from the other would give NaN.
  EXPECT_EQ(logSumExp(meno, meno), meno);
  EXPECT_EQ(logSumExp(0, meno), 0);
  EXPECT_NEAR(logSumExp(std::log(0.5f), std::log(0.5f)), 0, 1e-6);
}

TEST(BeamSearch, AWordIsScoredWhenTheNextWordStartsAndOnceAtTheEnd) {
  // Pieces: ▁x, y, ▁ (a lone marker ends a word and starts an empty one).
  ARPALanguageModel lm;
  lm.unigrams["xy"] = {-1.0f, -0.5f};
  lm.unigrams["x"] = {-2.0f, 0};
  const CtcVocabulary v{{1, "\u2581x"}, {2, "y"}, {3, "\u2581"}};
  CtcBeam b;
  b.prefix = {1, 2, 3, 3};
  b.wordPieces = {};
  b.prevWord = "xy";
  // State after "xy" was already scored: weight 0.5 times -1.0, plus the word bonus 0.25, gives
  // -0.25.
  b.lmScore = 0.5f * -1.0f + 0.25f;
  auto fine = finalizeBeams({b}, &lm, 0.5f, 0.25f);
  EXPECT_EQ(fine[0].lmScore, b.lmScore);  // nothing in progress
  b.wordPieces = {"x"};
  fine = finalizeBeams({b}, &lm, 0.5f, 0.25f);
  // "x" is still in progress, so it is scored here. There is no bigram, so the back-off of "xy"
  // applies: 0.5 * (-0.5 - 2.0) + 0.25 = -1.0, for a total of -1.25.
  EXPECT_FLOAT_EQ(fine[0].lmScore, b.lmScore + 0.5f * (-0.5f + -2.0f) + 0.25f);
  // Without a model the word bonus is not added either.
  EXPECT_EQ(finalizeBeams({b}, nullptr, 0.5f, 0.25f)[0].lmScore, b.lmScore);
}

TEST(TokenText, PiecesMarkersAndTrimming) {
  // Id 9, used below, has no piece and is skipped. Leading white space is trimmed, but a final
  // line feed stays.
  const CtcVocabulary v{{5, "\u2581hel"}, {7, "lo"}, {1, "\u2581"}, {2, "x"}, {3, "\n"}, {4, "\t"}};
  const struct {
    std::vector<int> ids;
    const char* testo;
  } casi[] = {{{5, 7}, "hello"}, {{5, 9}, "hel"}, {{1, 2}, "x"}, {{4, 2, 3}, "x\n"}, {{}, ""}};
  for (const auto& c : casi) EXPECT_EQ(ctcTokensToText(c.ids, v), c.testo);
}

TEST(Greedy, FirstMaximumRepeatsAndEmptyRows) {
  const CtcVocabulary v{{1, "\u2581a"}, {2, "b"}};
  const auto riga = [](int id) {
    std::vector<float> r{-3, -3, -3};
    r[static_cast<std::size_t>(id)] = -0.1f;
    return r;
  };
  const CtcRows righe{riga(1), riga(1), riga(0), riga(1), riga(2), riga(2)};
  EXPECT_EQ(ctcGreedyDecode(righe, v, 0), "a ab");  // 1, 1, 2
  // An empty row is not a blank: the repeat across it still collapses, where a blank would give "a
  // a".
  EXPECT_EQ(ctcGreedyDecode(CtcRows{riga(1), {}, riga(1)}, v, 0), "a");
  // Equal values: the first id wins (0 here, which has no piece).
  EXPECT_EQ(ctcGreedyDecode(CtcRows{{-1, -1, -1}}, v, 1), "");

  // The multi-array forms read through strides: a padded [1, T, V] view.
  std::vector<float> memoria(1 * 6 * 5, 99.0f);
  auto a = piattaforma::mlcore::MultiArray::wrap(memoria.data(), {1, 6, 3}, piattaforma::mlcore::DataType::Float32,
                                                 {30, 5, 1});
  for (std::int64_t t = 0; t < 6; ++t)
    for (std::int64_t c = 0; c < 3; ++c) a->set({0, t, c}, righe[t][c]);
  EXPECT_EQ(ctcGreedyDecode(*a, v, 0), "a ab");
  EXPECT_EQ(ctcPrefixBeamSearch(*a, v, nullptr, 4, 0, 0, 0, 2), ctcPrefixBeamSearch(righe, v, nullptr, 4, 0, 0, 0, 2));
  auto piatta = piattaforma::mlcore::MultiArray::make({6, 3}, piattaforma::mlcore::DataType::Float32);
  EXPECT_EQ(ctcGreedyDecode(*piatta, v, 0), "");
}
