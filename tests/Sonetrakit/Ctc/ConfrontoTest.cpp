// The groundwork of a comparison (exact occurrences, the occurrence guard,
// frame windows) with the worked values, the window score against every
// monotone path, and the constrained-CTC comparison's decisions: bonus gates,
// windows too short, possessives, and terms the audio cannot carry at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "ForzaBruta.hpp"
#include "Vocaboli.hpp"

namespace prova_confronto {

using namespace sonetrakit;
using namespace prova_ctc;
using VR = VocabularyRescorer;
using R = VR::Range;
constexpr float kMenoInf = -std::numeric_limits<float>::infinity();

std::vector<VR::WordTiming> parole(const std::vector<Parola>& p) { return VR::buildWordTimings(tempi(p)); }

VR::CTCMatchCandidate candidato(const std::vector<VR::WordTiming>& w, std::vector<int> span, const std::string& termine,
                                float somiglianza = 0.8f) {
  VR::CTCMatchCandidate c;
  c.origin = VR::CandidateOrigin::termCentricSingleWord;
  for (int i : span) c.originalPhrase += (c.originalPhrase.empty() ? "" : " ") + w[static_cast<std::size_t>(i)].word;
  c.vocabTerm = termine;
  c.vocabTokens = tokenizerProva()->encode(termine);
  c.similarity = somiglianza;
  c.spanLength = static_cast<int>(span.size());
  c.spanStartTime = w[static_cast<std::size_t>(span.front())].startTime;
  c.spanEndTime = w[static_cast<std::size_t>(span.back())].endTime;
  c.spanIndices = std::move(span);
  return c;
}

TEST(Occorrenze, IndexGuardAndFrameWindowsOfTheWorkedCases) {
  auto w = parole({{"new", 0, 0.2}, {"york", 0.3, 0.5}, {"times", 0.6, 0.9}});
  auto o =
      VR::findExactTermOccurrences(w, {termine("New York"), termine("New York Times"), termine("Far Too Many Words")});
  EXPECT_EQ(o.occurrenceRanges, (std::vector<R>{{0, 2}, {0, 3}}));
  EXPECT_EQ(o.occurrencesByTerm,
            (std::map<std::string, std::vector<R>>{{"new york", {{0, 2}}}, {"new york times", {{0, 3}}}}));
  w = parole({{"kestrel's", 0, 1}, {"it\u2019s", 1, 2}, {"s'", 2, 3}});
  o = VR::findExactTermOccurrences(w, {termine("Kestrel"), termine("It"), termine("S")});
  EXPECT_EQ(o.occurrencesByTerm, (std::map<std::string, std::vector<R>>{{"kestrel", {{0, 1}}}, {"it", {{1, 2}}}}));

  // Guard: an occurrence reaching outside the span, one that opens span and term, one that does not.
  w = parole({{"x", 0, 1}, {"y", 1, 2}, {"rio", 2, 3}, {"rio", 3, 4}, {"grand", 4, 5}});
  o = VR::findExactTermOccurrences(w, {termine("Rio")});
  EXPECT_TRUE(VR::isCompatibleWithExactOccurrences(candidato(w, {3, 4}, "Rio Grande"), o.occurrenceRanges, w));
  EXPECT_FALSE(VR::isCompatibleWithExactOccurrences(candidato(w, {3, 4}, "Grande Rio"), o.occurrenceRanges, w));
  EXPECT_FALSE(VR::isCompatibleWithExactOccurrences(candidato(w, {3, 4}, "Rio Grande"), {{2, 4}}, w));
  EXPECT_FALSE(VR::isCompatibleWithExactOccurrences(candidato(w, {3, 4}, "Grande"), o.occurrenceRanges, w));
  EXPECT_TRUE(VR::isCompatibleWithExactOccurrences(candidato(w, {0, 1}, "Xyz"), o.occurrenceRanges, w));
  auto vuoto = candidato(w, {0}, "Xyz");
  vuoto.spanIndices.clear();
  EXPECT_FALSE(VR::isCompatibleWithExactOccurrences(vuoto, o.occurrenceRanges, w));

  // Windows: 0.08 s frames, 0.5 s margin, span 1.00-1.40 s, 100 frames.
  w = parole({{"marlow", 0.4, 0.8}, {"marlo", 1.0, 1.4}, {"marlow", 2.5, 2.9}});
  const auto c = candidato(w, {1}, "Marlow");
  EXPECT_EQ(VR::termFrameWindow(c, w, {}, 100, 0.08, 0.5), (VR::FrameWindow{6, 23, false}));
  o = VR::findExactTermOccurrences(w, {termine("Marlow")});
  // The occurrence before ends at 0.80 s: adjacent, the window starts at ceil(0.799 / 0.08) = 10;
  // the one after (far beyond the margin) caps the end at floor(2.501 / 0.08) = 31, above 23.
  EXPECT_EQ(VR::termFrameWindow(c, w, o.occurrencesByTerm, 100, 0.08, 0.5), (VR::FrameWindow{10, 23, true}));
  EXPECT_EQ(VR::termFrameWindow(candidato(w, {0, 1}, "Marlow"), w, o.occurrencesByTerm, 100, 0.08, 0.5),
            (VR::FrameWindow{0, 0, false}));
  // A shorter term that begins the longer one clips it from before, not when the span already begins with it.
  w = parole({{"grand", 0.4, 0.8}, {"kestral", 1.0, 1.4}});
  o = VR::findExactTermOccurrences(w, {termine("Grand"), termine("Grand Kestrel")});
  EXPECT_EQ(VR::termFrameWindow(candidato(w, {1}, "Grand Kestrel"), w, o.occurrencesByTerm, 100, 0.08, 0.5),
            (VR::FrameWindow{10, 23, true}));
  EXPECT_EQ(VR::termFrameWindow(candidato(w, {0, 1}, "Grand Kestrel"), w, o.occurrencesByTerm, 100, 0.08, 0.5),
            (VR::FrameWindow{0, 23, false}));
  EXPECT_EQ(VR::termFrameWindow(candidato(w, {1}, "Kestrel"), w, o.occurrencesByTerm, 100, 0.08, 0.5),
            (VR::FrameWindow{6, 23, false}));
}

TEST(Confronto, WindowScoreIsTheBestOfEveryPathPerToken) {
  std::mt19937 g(40);
  std::normal_distribution<float> n(-2.0f, 1.5f);
  const std::vector<std::vector<int>> sequenze = {{1}, {1, 2}, {2, 2}, {1, 2, 1}, {3, 1}, {1, 7}};
  int raggiunti = 0;
  for (const auto& ids : sequenze)
    for (int a = 0; a <= 2; ++a)
      for (int b = a; b <= a + 6; ++b) {
        Righe tutte(10, std::vector<float>(4));
        for (auto& riga : tutte)
          for (auto& x : riga) x = std::min(n(g), -0.01f);
        const auto v = VR::windowScore(tutte, ids, a, b, 0);
        const Righe finestra(tutte.begin() + a, tutte.begin() + b);
        Migliore m;
        for (int r = static_cast<int>(ids.size()); r <= b - a; ++r) {
          const auto x = forzaBruta(finestra, ids, 0, r);
          if (x.raggiungibile && (!m.raggiungibile || x.punteggio > m.punteggio)) m = x;
        }
        SCOPED_TRACE(::testing::Message() << "a=" << a << " b=" << b << " K=" << ids.size());
        if (!m.raggiungibile) {
          EXPECT_EQ(v.score, kMenoInf);
          EXPECT_EQ(v.alignment, std::nullopt);
          continue;
        }
        ++raggiunti;
        EXPECT_NEAR(v.score, m.punteggio / static_cast<float>(ids.size()), 1e-4);
        EXPECT_EQ(v.alignment, (R{m.inizio + a, m.fine + a}));
      }
  EXPECT_GT(raggiunti, 40);
}

class Confronti : public ConCartella {};

TEST_F(Confronti, BonusGatesShortWindowsPossessivesAndTheRecordedReason) {
  const auto w = parole({{"we", 0.0, 0.3}, {"met", 0.4, 0.7}, {"marlo", 1.0, 1.4}, {"today", 1.8, 2.2}});
  const auto r = rescorer({termine("Marlow")});
  const std::map<std::string, std::vector<R>> nessuna;
  // The audio carries the term: the term wins with its bonus; its frames lie in the span's.
  const auto audio = righe(40, detto("marlow", 12));
  auto esito = r.compareCTCScores(candidato(w, {2}, "Marlow", 0.83f), w, nessuna, audio, kFrame, 4.5f, 0.5);
  EXPECT_TRUE(esito.comparisonWasPerformed);
  EXPECT_TRUE(esito.shouldReplace);
  EXPECT_NEAR(*esito.rawVocabularyCTCScore, -0.001f, 1e-5);
  EXPECT_NEAR(*esito.effectiveBoost, 4.5f * (1 + 0.3f * std::log2(6.0f / 3)), 1e-5);
  EXPECT_EQ(esito.acousticFrameRange, (R{12, 18}));
  EXPECT_EQ(esito.sourceFrameRange, (R{12, 18}));
  EXPECT_EQ(esito.replacement, "Marlow");
  EXPECT_EQ(esito.reason,
            fmt::format("CTC-vs-CTC: 'Marlow'={:.2f} > 'marlo'={:.2f}", esito.boostedVocabScore, esito.originalScore));

  // Equal scores keep the original ("<="); a term longer than its window scores -inf.
  auto esatte = righe(40, detto("marlo", 12));
  for (auto& riga : esatte)
    for (auto& x : riga)
      if (x > -1) x = 0.0f;
  esito = r.compareCTCScores(candidato(w, {2}, "marlo"), w, nessuna, esatte, kFrame, 0.0f, 0.5);
  EXPECT_FALSE(esito.shouldReplace);
  EXPECT_EQ(esito.boostedVocabScore, esito.originalScore);
  EXPECT_NE(esito.reason.find(" <= 'marlo'="), std::string::npos);
  // Frames [12, 16) hold neither the term's 6 tokens nor its 5 without the word marker.
  auto corto = candidato(w, {2}, "Marlow");
  corto.spanEndTime = 1.3;
  esito = r.compareCTCScores(corto, w, nessuna, audio, kFrame, 4.5f, 0.0);
  EXPECT_FALSE(esito.shouldReplace);
  EXPECT_EQ(esito.boostedVocabScore, kMenoInf);
  EXPECT_EQ(esito.rawVocabularyCTCScore, std::nullopt);
  // 5 frames hold the term's 5 tokens but not the original's 8: any finite term wins.
  esito = r.compareCTCScores(candidato(parole({{"marlowes", 1.0, 1.4}}), {0}, "Marl"), parole({{"marlowes", 1.0, 1.4}}),
                             nessuna, audio, kFrame, 0.0f, 0.0);
  EXPECT_TRUE(esito.shouldReplace);
  EXPECT_EQ(esito.originalScore, kMenoInf);
  EXPECT_EQ(esito.rawOriginalCTCScore, std::nullopt);

  // A possessive is scored and written with the term.
  const auto wp = parole({{"marlo's", 1.0, 1.4}});
  esito = r.compareCTCScores(candidato(wp, {0}, "Marlow"), wp, nessuna, righe(40, detto("marlow's", 12)), kFrame, 4.5f,
                             0.5);
  EXPECT_EQ(esito.replacement, "Marlow's");
  EXPECT_TRUE(esito.shouldReplace);
  EXPECT_NEAR(*esito.rawVocabularyCTCScore, -0.001f, 1e-5);

  // Frames cannot be placed without a frame duration or with times that are no numbers.
  auto senzaTempo = candidato(w, {2}, "Marlow");
  senzaTempo.spanEndTime = NAN;
  for (const auto& [c, durata] : {std::pair{senzaTempo, kFrame}, std::pair{candidato(w, {2}, "Marlow"), 0.0}}) {
    esito = r.compareCTCScores(c, w, nessuna, audio, durata, 4.5f, 0.5);
    EXPECT_FALSE(esito.comparisonWasPerformed);
    EXPECT_FALSE(esito.shouldReplace);
    EXPECT_EQ(esito.reason, "Invalid frame timing");
  }
  EXPECT_EQ(r.rescore("we met marlo today", tempi({{"we", 0.0, 0.3}, {"met", 0.4, 0.7}, {"marlo", 1.0, 1.4}}), audio,
                      0.0, 4.5f, 0.5, 0.5f)
                .text,
            "we met marlo today");
  senzaTempo.spanStartTime = 1e300;
  senzaTempo.spanEndTime = -1e300;
  EXPECT_EQ(VR::termFrameWindow(senzaTempo, w, {}, 40, kFrame, 0.5), (VR::FrameWindow{999999994, 999999994, false}));

  // Without a tokenizer nothing is compared.
  const auto senza = rescorer({termine("Marlow")}, {}, false);
  esito = senza.compareCTCScores(candidato(w, {2}, "Marlow"), w, nessuna, audio, kFrame, 4.5f, 0.5);
  EXPECT_FALSE(esito.comparisonWasPerformed);
  EXPECT_FALSE(esito.shouldReplace);
  EXPECT_EQ(esito.reason, "No tokenizer available");
  EXPECT_EQ(esito.originalScore, kMenoInf);
  EXPECT_EQ(esito.boostedVocabScore, *esito.rawVocabularyCTCScore);
  EXPECT_EQ(esito.effectiveBoost, std::nullopt);
  EXPECT_EQ(esito.acousticFrameRange, std::nullopt);
  EXPECT_EQ(esito.sourceFrameRange, std::nullopt);
  EXPECT_EQ(esito.replacement, "Marlow");
}

TEST_F(Confronti, AdjacentOccurrenceAndConfidentWordsSwitchTheBonusOff) {
  // The audio is ambiguous after "marl": only the bonus can decide.
  const auto audio = righe(60, insieme(detto("marlow", 5), detto("marl", 13)));
  auto w = parole({{"marlow", 0.4, 0.9}, {"marlox", 1.0, 1.4}});
  const auto o = VR::findExactTermOccurrences(w, {termine("Marlow")});
  const auto r = rescorer({termine("Marlow")});
  const struct {
    float somiglianza;
    bool bonus;
  } vicini[] = {{0.9f, false}, {1.0f, true}};
  for (const auto& v : vicini) {
    auto c = candidato(w, {1}, "Marlow", v.somiglianza);
    c.originalPhrase = "marlox";
    if (v.somiglianza < 1) c.originalPhrase = "marxyz";
    const auto e = r.compareCTCScores(c, w, o.occurrencesByTerm, audio, kFrame, 4.5f, 0.5);
    SCOPED_TRACE(v.somiglianza);
    EXPECT_EQ(*e.effectiveBoost > 0, v.bonus);
  }

  // The confident-word gate: every span word at 0.99 or more, a candidate that is no close match.
  VR::Config gate;
  const auto rg = rescorer({termine("Marlow")}, gate);
  const struct {
    float fiducia2;
    bool seconda;
    float somiglianza;
    bool bonus;
  } fiduciosi[] = {
      {0.99f, true, 0.7f, false}, {0.99f, true, 0.8f, true}, {0.99f, false, 0.7f, true}, {0.98f, true, 0.7f, true}};
  for (const auto& f : fiduciosi) {
    auto wc = parole({{"mar", 1.0, 1.2, 0.995f}, {"zz", 1.2, 1.4, f.fiducia2}});
    if (!f.seconda) wc[1].minConfidence.reset();
    const auto e =
        rg.compareCTCScores(candidato(wc, {0, 1}, "Marlow", f.somiglianza), wc, {}, audio, kFrame, 4.5f, 0.5);
    SCOPED_TRACE(::testing::Message() << f.fiducia2 << " " << f.somiglianza);
    EXPECT_EQ(*e.effectiveBoost > 0, f.bonus);
  }
  VR::Config senzaGate;
  senzaGate.confidentWordBiasGate = false;
  auto wc = parole({{"mar", 1.0, 1.2, 0.995f}, {"zz", 1.2, 1.4, 0.995f}});
  EXPECT_GT(*rescorer({termine("Marlow")}, senzaGate)
                 .compareCTCScores(candidato(wc, {0, 1}, "Marlow", 0.7f), wc, {}, audio, kFrame, 4.5f, 0.5)
                 .effectiveBoost,
            0);
}

// Neither the term nor the recognised words can be aligned in these frames
// (their letters are outside the rows). A very low finite stand-in divided by
// the token count would rank the longer term above the original and write it
// into the transcript; an unreachable score is no score and never replaces.
TEST_F(Confronti, ATermTheAudioCannotCarryNeverReplaces) {
  Righe strette(40, std::vector<float>(10, -1.0f));
  const auto w = parole({{"marlo", 1.0, 1.4}});
  const auto r = rescorer({termine("Marlowe")});
  const auto e = r.compareCTCScores(candidato(w, {0}, "Marlowe"), w, {}, strette, kFrame, 4.5f, 0.5);
  EXPECT_TRUE(e.comparisonWasPerformed);
  EXPECT_FALSE(e.shouldReplace);
  EXPECT_EQ(e.originalScore, kMenoInf);
  EXPECT_EQ(e.boostedVocabScore, kMenoInf);
  EXPECT_EQ(e.rawVocabularyCTCScore, std::nullopt);
  EXPECT_EQ(e.acousticFrameRange, std::nullopt);
  EXPECT_EQ(e.reason, "CTC-vs-CTC: 'Marlowe'=-inf <= 'marlo'=-inf");
  // Through a whole pass: the words stay.
  const auto esito = r.rescore("marlo", tempi({{"marlo", 1.0, 1.4}}), strette, kFrame, 4.5f, 0.5, 0.5f);
  EXPECT_EQ(esito.text, "marlo");
  EXPECT_FALSE(esito.wasModified);
}

TEST(Confronto, MatchPredicatesAndEvidenceReasons) {
  const auto c = [](const char* frase, const char* termine, float s, std::optional<std::string> alias = {}) {
    VR::CTCMatchCandidate x;
    x.originalPhrase = frase;
    x.vocabTerm = termine;
    x.similarity = s;
    x.matchedAlias = std::move(alias);
    return x;
  };
  const struct {
    VR::CTCMatchCandidate x;
    bool vicino, simile;
  } casi[] = {{c("marlo", "Marlow", 0.5f), true, true},
              {c("marxyz", "Marlow", 0.9f), false, true},
              {c("abc", "xyz", 1.0f), true, true},
              {c("marlo's", "Marlow", 0.1f), true, true},
              {c("kube", "Kubernetes", 0.4f, "kube"), true, true},
              {c("cat", "dogs'", 0.0f), false, false},
              {c("", "", 0.0f), true, true}};
  for (const auto& k : casi) {
    SCOPED_TRACE(k.x.originalPhrase + " / " + k.x.vocabTerm);
    EXPECT_EQ(VR::isNearExactMatch(k.x), k.vicino);
    EXPECT_EQ(VR::isCloseMatch(k.x), k.simile);
  }
  EXPECT_EQ(VR::evidenceReason("CTC-vs-CTC: 'a'=1.00 > 'b'=-inf", false, false),
            "CTC comparison unavailable: required finite score evidence was missing");
  EXPECT_EQ(VR::evidenceReason("CTC-vs-CTC: 'a'=1.00 > 'b'=-inf", true, true),
            "CTC comparison passed: one or more finite diagnostic scores were unavailable");
  EXPECT_EQ(VR::evidenceReason("x <= y", true, false),
            "CTC comparison rejected: one or more finite diagnostic scores were unavailable");
  EXPECT_EQ(VR::evidenceReason("No tokenizer available", false, false), "No tokenizer available");
}

}  // namespace prova_confronto
