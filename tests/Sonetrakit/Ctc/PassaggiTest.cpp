// The rescoring passes on planted CTC rows and token timings: a misspelt word
// becomes the term only when the audio carries it, a decoy stays out, an exact
// occurrence beside the word takes the bonus away, punctuation and
// possessives survive, the spotter places a term the text missed, evidence
// names what decided, and overlaps are settled by their priority.
#include <gtest/gtest.h>

#include <memory>

#include "Vocaboli.hpp"

namespace prova_passaggi {

using namespace sonetrakit;
using namespace prova_ctc;
using VR = VocabularyRescorer;
using R = VR::Range;

// The timed words are lower case and bare while kTesto has "We" and a full stop. The mismatch is
// deliberate: it shows which of the two the output text is built from, and it stops some spans
// from being found in the text.
const std::vector<Parola> kFrase = {{"we", 0.0, 0.3}, {"met", 0.4, 0.7}, {"marlo", 1.0, 1.4}, {"today", 1.8, 2.2}};
const std::string kTesto = "We met marlo today.";

// At 0.08 s a frame, the starts 0, 5, 12 and 23 fall at 0, 0.40, 0.96 and 1.84 s, close to the
// starts of the four words in kFrase. Moving a word in one place means moving it in the other, or
// the audio no longer sits under its word.
Righe conParola(const std::string& detta, float assente = -60.0f) {
  return righe(40, insieme(insieme(detto("we", 0), detto("met", 5)), insieme(detto(detta, 12), detto("today", 23))),
               assente);
}

// The last three numbers are the term bonus, the margin in seconds and the minimum similarity, as
// the trace test prints them. The direct rescoreWithEvidence calls repeat the same values, so both
// entry points are tested under equal conditions.
VR::RescoreOutput corri(const VR& r, const std::string& testo, const std::vector<Parola>& parole, const Righe& audio) {
  return r.rescore(testo, tempi(parole), audio, kFrame, 4.5f, 0.5, 0.5f);
}

// Takes the rescorer by value, so the caller's one keeps its plain enumeration. The tree has to be
// built from this rescorer's own terms, since it is what supplies the candidates.
VR conAlbero(VR r) {
  r.useBKTree = true;
  r.bkTree = std::make_shared<BKTree>(r.vocabulary.terms);
  return r;
}

TEST(Passaggi, TheTermReplacesTheWordOnlyWhenTheAudioCarriesIt) {
  const auto r = rescorer({termine("Marlow"), termine("Carlow")});
  // Three ways to list candidates must give the same outcome: flag off, flag on with a tree, and
  // flag on with a null tree. Resetting the pointer in the lambda affects only that copy.
  for (const auto& passaggio : {r, conAlbero(r), [&] {
                                  auto lineare = conAlbero(r);
                                  lineare.bkTree.reset();
                                  return lineare;
                                }()}) {
    SCOPED_TRACE(passaggio.useBKTree ? (passaggio.bkTree ? "BK-tree" : "linear scan") : "term by term");
    auto esito = corri(passaggio, kTesto, kFrase, conParola("marlow"));
    // The text is put together from the timed words, which is why "We" comes out as "we" and the
    // full stop is gone.
    EXPECT_EQ(esito.text, "we met Marlow today");
    EXPECT_TRUE(esito.wasModified);
    ASSERT_EQ(esito.replacements.size(), 1u);
    EXPECT_EQ(esito.replacements[0].originalWord, "marlo");
    EXPECT_EQ(esito.replacements[0].replacementWord, "Marlow");
    EXPECT_TRUE(esito.replacements[0].shouldReplace);
    EXPECT_TRUE(esito.detectedTerms.empty());
    // The audio says what was written: the words stay, rebuilt with single spaces.
    esito = corri(passaggio, kTesto, kFrase, conParola("marlo"));
    EXPECT_EQ(esito.text, "we met marlo today");
    // wasModified follows the replacements and not a comparison of strings: the text here does
    // differ from kTesto in case and punctuation.
    EXPECT_FALSE(esito.wasModified);
    EXPECT_TRUE(esito.replacements.empty());
  }
}

TEST(Passaggi, EvidenceNamesWhatDecided) {
  const auto r = rescorer({termine("Marlow"), termine("Carlow")});
  auto prova = r.rescoreWithEvidence(kTesto, tempi(kFrase), conParola("marlow"), kFrame, 4.5f, 0.5, 0.5f);
  EXPECT_EQ(prova.baseText, kTesto);
  EXPECT_EQ(prova.baseWords, (std::vector<std::string>{"we", "met", "marlo", "today"}));
  // Words as timed differ from the text in case and a full stop: only those that fit are placed.
  ASSERT_GE(prova.candidates.size(), 3u);
  // The order matters to the checks below: the candidates found from the text come first, in
  // vocabulary order, and the spotter's come after them.
  const auto& marlow = prova.candidates[0];
  EXPECT_EQ(marlow.candidateID, 0);
  EXPECT_EQ(marlow.origin, VR::CandidateOrigin::termCentricSingleWord);
  EXPECT_EQ(marlow.basePhrase, "marlo");
  EXPECT_EQ(marlow.canonicalTerm, "Marlow");
  // Ranges are half-open, so {2, 3} is the single word at index 2, "marlo".
  EXPECT_EQ(marlow.wordRange, (R{2, 3}));
  EXPECT_EQ(marlow.tokenRange, (R{2, 3}));
  EXPECT_EQ(marlow.baseTextUTF8Range, std::nullopt);  // "We" does not align with "we"
  EXPECT_TRUE(marlow.comparisonPassed);
  EXPECT_EQ(marlow.legacyOutcome, VR::LegacyApplicationOutcome::applied);
  // rfind with position 0 can only match at the start, so a result of 0 means the reason begins
  // with this prefix. The score after it is left out of the check.
  EXPECT_EQ(marlow.reason.rfind("CTC-vs-CTC: 'Marlow'=", 0), 0u);
  EXPECT_TRUE(marlow.rawVocabularyCTCScore && marlow.rawOriginalCTCScore && marlow.effectiveBoost);
  const auto& carlow = prova.candidates[1];
  EXPECT_EQ(carlow.canonicalTerm, "Carlow");
  EXPECT_FALSE(carlow.comparisonPassed);
  EXPECT_EQ(carlow.legacyOutcome, VR::LegacyApplicationOutcome::rejectedByComparison);
  // The "<=" in the reason shows that a term has to score strictly higher than the words; on a tie
  // the words stay.
  EXPECT_NE(carlow.reason.find(" <= 'marlo'="), std::string::npos);
  // The spotter hears Marlow over the same word; the text's candidate was kept.
  const auto& ripreso = prova.candidates[2];
  EXPECT_EQ(ripreso.origin, VR::CandidateOrigin::spotterRescue);
  EXPECT_EQ(ripreso.canonicalTerm, "Marlow");
  // comparisonPassed records only the candidate's own contest with the words. A candidate can win
  // that and still not be written, which legacyOutcome tells.
  EXPECT_TRUE(ripreso.comparisonPassed);
  EXPECT_EQ(ripreso.legacyOutcome, VR::LegacyApplicationOutcome::supersededByOverlap);

  // With text that aligns, the span's bytes are named.
  prova = r.rescoreWithEvidence("we met \u201Cmarlo\u201D today", tempi(kFrase), conParola("marlow"), kFrame, 4.5f, 0.5,
                                0.5f);
  // Offsets count bytes, not characters: "we met " takes 7 and the opening quote 3 in UTF-8, so
  // "marlo" starts at 10 and ends before 15. The quotes stay outside the range.
  EXPECT_EQ(prova.candidates[0].baseTextUTF8Range, (R{10, 15}));
}

TEST(Passaggi, AnExactOccurrenceBesideTheWordTakesTheBonusAway) {
  // The audio says "marlaz"; only the bonus can make "Marlow" win over it.
  const auto audio = righe(40, insieme(detto("marlow", 5), detto("marlaz", 13)), -10.0f);
  const auto r = rescorer({termine("Marlow")});
  auto esito = corri(r, "marlaz", {{"marlaz", 1.0, 1.4}}, audio);
  EXPECT_EQ(esito.text, "Marlow");
  esito = corri(r, "marlow marlaz", {{"marlow", 0.4, 0.9}, {"marlaz", 1.0, 1.4}}, audio);
  EXPECT_EQ(esito.text, "marlow marlaz");
  const auto prova = r.rescoreWithEvidence("marlow marlaz", tempi({{"marlow", 0.4, 0.9}, {"marlaz", 1.0, 1.4}}), audio,
                                           kFrame, 4.5f, 0.5, 0.5f);
  // Without this the loop would pass on an empty list and prove nothing.
  ASSERT_FALSE(prova.candidates.empty());
  for (const auto& c : prova.candidates) {
    // The word at index 0 already is the term, so it yields no candidate; only "marlaz" at index 1
    // is compared, with its bonus at zero.
    EXPECT_EQ(c.wordRange, (R{1, 2}));
    EXPECT_EQ(c.effectiveBoost, 0.0f);
    EXPECT_EQ(c.legacyOutcome, VR::LegacyApplicationOutcome::rejectedByComparison);
  }
}

TEST(Passaggi, PunctuationAndPossessivesSurvive) {
  const auto r = rescorer({termine("Marlow"), termine("Blue Harbor")});
  const std::vector<Parola> parole = {
      {"ask", 0.0, 0.3}, {"(marlo's),", 1.0, 1.6}, {"(blue", 2.0, 2.3}, {"harbour).", 2.4, 2.9}};
  const auto audio = righe(50, insieme(insieme(detto("ask", 0), detto("marlow's", 12)), detto("blue harbor", 25)));
  const auto esito = corri(r, "ask (marlo's), (blue harbour).", parole, audio);
  EXPECT_EQ(esito.text, "ask (Marlow's), (Blue Harbor).");
  ASSERT_EQ(esito.replacements.size(), 2u);
  // The list is not in text order: the later phrase comes first. originalWord keeps the
  // punctuation around the words, while replacementWord leaves it out but does carry the
  // possessive.
  EXPECT_EQ(esito.replacements[0].originalWord, "(blue harbour).");
  EXPECT_EQ(esito.replacements[0].replacementWord, "Blue Harbor");
  EXPECT_EQ(esito.replacements[1].originalWord, "(marlo's),");
  EXPECT_EQ(esito.replacements[1].replacementWord, "Marlow's");
}

TEST(Passaggi, MultiWordWindowsHyphensAndLongForms) {
  // Collects each candidate that was compared, whether it won or not, so the tests below see which
  // windows were tried and in what order.
  const auto confrontati = [](const VR& r, const std::string& testo, const std::vector<Parola>& parole,
                              const Righe& audio) {
    std::vector<std::pair<std::string, R>> out;
    for (const auto& c : r.rescoreWithEvidence(testo, tempi(parole), audio, kFrame, 4.5f, 0.5, 0.5f).candidates)
      out.push_back({c.canonicalTerm, c.wordRange});
    return out;
  };
  using C = std::vector<std::pair<std::string, R>>;
  VR::Config senzaRecupero;
  // With the rescue on, the spotter's own candidates would join the list and blur which windows
  // the text search produced.
  senzaRecupero.spotterRescueEnabled = false;
  // A three-word form in three- and four-word windows: the close ones are compared, the closest is written.
  const std::vector<Parola> codice = {
      {"open", 0.0, 0.3}, {"visual", 0.4, 0.8}, {"studio", 0.9, 1.3}, {"coat", 1.4, 1.7}, {"now", 1.8, 2.0}};
  const auto vsc = rescorer({termine("Visual Studio Code")}, senzaRecupero);
  const auto audio = righe(40, detto("visual studio code", 5));
  // The windows are "visual studio coat", then the same with "open" before it, then with "now"
  // after it. By edit distance over the longer length they score 1 - 2/18 = 0.89, 1 - 7/23 = 0.70
  // and 1 - 6/22 = 0.73, all above the 0.5 minimum.
  EXPECT_EQ(confrontati(vsc, "open visual studio coat now", codice, audio),
            (C{{"Visual Studio Code", {1, 4}}, {"Visual Studio Code", {0, 4}}, {"Visual Studio Code", {1, 5}}}));
  EXPECT_EQ(corri(vsc, "open visual studio coat now", codice, audio).text, "open Visual Studio Code now");
  // A hyphenated word may stand for a two-word form.
  const auto wifi = rescorer({termine("Wi Fi")}, senzaRecupero);
  EXPECT_EQ(confrontati(wifi, "the wi-fi works", {{"the", 0, 0.3}, {"wi-fi", 0.4, 0.8}, {"works", 0.9, 1.2}},
                        righe(20, detto("wi fi", 5))),
            (C{{"Wi Fi", {1, 2}}}));
  // A term whose shortest multi-word form has five words is left out, alias and all.
  const auto lungo = rescorer({termine("One Two Three Four Five", std::vector<std::string>{"otf"})}, senzaRecupero);
  EXPECT_TRUE(confrontati(lungo, "otf", {{"otf", 0.4, 0.8}}, righe(40, detto("one two three four five", 2))).empty());
}

TEST(Passaggi, TheSpotterPlacesATermTheTextMissed) {
  // "zzz" shares no letter with "Marlow", so its similarity is 0 and the text search offers
  // nothing. The single candidate expected below can come only from the spotter.
  const std::vector<Parola> parole = {{"we", 0.0, 0.3}, {"met", 0.4, 0.7}, {"zzz", 1.0, 1.4}, {"today", 1.8, 2.2}};
  auto r = rescorer({termine("Marlow")});
  auto prova = r.rescoreWithEvidence("we met zzz today", tempi(parole), conParola("marlow"), kFrame, 4.5f, 0.5, 0.5f);
  ASSERT_EQ(prova.candidates.size(), 1u);
  EXPECT_EQ(prova.candidates[0].origin, VR::CandidateOrigin::spotterRescue);
  EXPECT_EQ(prova.candidates[0].legacyOutcome, VR::LegacyApplicationOutcome::applied);
  EXPECT_EQ(corri(r, "we met zzz today", parole, conParola("marlow")).text, "we met Marlow today");
  // A floor above the word's similarity, or the rescue switched off, leaves the words.
  auto config = VR::Config::unifiedPreset();
  EXPECT_EQ(corri(rescorer({termine("Marlow")}, config), "we met zzz today", parole, conParola("marlow")).text,
            "we met zzz today");
  // Resetting to the defaults drops the preset's floor, so the next check depends on the rescue
  // switch alone.
  config = {};
  config.spotterRescueEnabled = false;
  EXPECT_EQ(corri(rescorer({termine("Marlow")}, config), "we met zzz today", parole, conParola("marlow")).text,
            "we met zzz today");

  // Where a detection falls among the words.
  const auto w = VR::buildWordTimings(
      tempi({{"a", 0.0, 0.4}, {"b", 2.0, 2.4}, {"c", 2.4, 2.8}, {"d", 2.9, 3.0}, {"e", 3.1, 3.2}, {"f", 3.3, 3.4}}));
  // Overlapped words are all returned; with no overlap a nearby word may be taken. The values fit
  // a distance between midpoints: 0.45-0.55 is 0.3 from the middle of "a" and accepted, 0.75-0.85
  // is 0.6 away and refused although the gap to its end is 0.35. A detection of zero length gets
  // no word.
  const struct {
    double inizio, fine;
    std::vector<int> attese;
  } casi[] = {{0.45, 0.55, {0}},           {0.75, 0.85, {}}, {0.4, 0.45, {0}}, {0.5, 0.5, {}}, {2.1, 2.5, {1, 2}},
              {2.0, 3.4, {1, 2, 3, 4, 5}}, {5.0, 5.2, {}}};
  for (const auto& c : casi)
    EXPECT_EQ(r.wordIndicesForDetection(w, c.inizio, c.fine, 0.5), c.attese) << c.inizio << "-" << c.fine;
}

TEST(Passaggi, ProbeEarlyExitsAndTheRebuiltText) {
  const auto tempiFrase = tempi(kFrase);
  std::vector<CustomVocabularyTerm> dieci;
  for (const char* t : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"})
    dieci.push_back(termine(t));
  // Up to ten terms the spotter may place one anywhere: always worth the audio.
  EXPECT_TRUE(rescorer(dieci).hasRescoringCandidates(kTesto, tempiFrase, 0.5f));
  auto undici = dieci;
  undici.push_back(termine("kilo"));
  // The eleventh term ends the shortcut, and none of the eleven resembles a word of the sentence.
  // Adding "Marlow" makes the answer true again, through its likeness to "marlo".
  EXPECT_FALSE(rescorer(undici).hasRescoringCandidates(kTesto, tempiFrase, 0.5f));
  undici.push_back(termine("Marlow"));
  EXPECT_TRUE(rescorer(undici).hasRescoringCandidates(kTesto, tempiFrase, 0.5f));
  EXPECT_TRUE(conAlbero(rescorer(undici)).hasRescoringCandidates(kTesto, tempiFrase, 0.5f));
  EXPECT_FALSE(rescorer(undici).hasRescoringCandidates(kTesto, {}, 0.5f));
  EXPECT_FALSE(rescorer({}).hasRescoringCandidates(kTesto, tempiFrase, 0.5f));

  const auto r = rescorer({termine("Marlow")});
  // The double space is the probe: with no timings or no audio the text comes back untouched,
  // while a full pass rebuilds it with single spaces even when no word changes.
  EXPECT_EQ(r.rescore("we  met", {}, conParola("marlow"), kFrame, 4.5f, 0.5, 0.5f).text, "we  met");
  EXPECT_EQ(r.rescore("we  met", tempiFrase, {}, kFrame, 4.5f, 0.5, 0.5f).text, "we  met");
  EXPECT_EQ(
      r.rescore("we  met", tempi({{"we", 0, 0.3}, {"met", 0.4, 0.7}}), conParola("marlow"), kFrame, 4.5f, 0.5, 0.5f)
          .text,
      "we met");
}

// GoogleTest does not allow TEST and TEST_F under one suite name, so the test that needs the
// fixture has its own.
class PassaggiTracciati : public ConCartella {};

TEST_F(PassaggiTracciati, TheTraceTellsEachDecisionOnlyInDebugMode) {
  auto r = rescorer({termine("Marlow")});
  corri(r, kTesto, kFrase, conParola("marlow"));
  // This has to be checked before debugMode is turned on, as the second run repeats the same input
  // and does write messages.
  EXPECT_TRUE(messaggi("VocabularyRescorer").empty());
  r.debugMode = true;
  corri(r, kTesto, kFrase, conParola("marlow"));
  const auto righe = messaggi("VocabularyRescorer");
  const auto presente = [&](const std::string& riga) {
    return std::find(righe.begin(), righe.end(), riga) != righe.end();
  };
  EXPECT_EQ(righe.front(), "=== VocabularyRescorer (Constrained CTC - Term-Centric) ===");
  EXPECT_TRUE(presente("Words: 4, Frames: 40"));
  EXPECT_TRUE(presente("Frame duration: 0.0800s"));
  EXPECT_TRUE(presente("CBW: 4.5, Margin: 0.5s, MinSimilarity: 0.5"));
  // One edit over the six letters of "marlow" gives 1 - 1/6 = 0.83.
  EXPECT_TRUE(presente("  'marlo' vs 'Marlow' (sim=0.83, span=1)"));
  EXPECT_TRUE(presente("    TDT span: [1.00-1.40s]"));
  EXPECT_TRUE(presente("    -> REPLACE (vocab > original)"));
  EXPECT_TRUE(presente("Final: we met Marlow today"));
  EXPECT_TRUE(presente("Replacements: 1"));
  EXPECT_EQ(righe.back(), "===========================================");
}

TEST(Passaggi, OverlapsSettledByPriorityWordsAndAudio) {
  // Builds a replacement that already won its comparison, with only the fields these cases vary:
  // words, similarity, term, and the frames where it was heard and where its words lie.
  const auto attesa = [](std::vector<int> parole, float s, const std::string& termine, std::optional<R> acustica,
                         std::optional<R> sorgente) {
    VR::PendingReplacement p;
    p.similarity = s;
    p.candidate.spanIndices = parole;
    p.candidate.spanLength = static_cast<int>(parole.size());
    p.candidate.vocabTerm = termine;
    p.result.shouldReplace = true;
    p.result.acousticFrameRange = acustica;
    p.result.sourceFrameRange = sorgente;
    return p;
  };
  const auto termini = [](const std::vector<VR::PendingReplacement>& v) {
    std::vector<std::string> out;
    for (const auto& p : v) out.push_back(p.candidate.vocabTerm + std::to_string(p.candidate.spanIndices.front()));
    return out;
  };
  using S = std::vector<std::string>;
  // Same word: bucket 19 before bucket 18; a used word frees nothing.
  EXPECT_EQ(termini(VR::resolveOverlaps({attesa({1}, 0.91f, "A", {}, {}), attesa({1}, 0.93f, "B", {}, {})}, {})),
            (S{"B1"}));
  // The second argument holds word indices already taken, so a candidate on word 1 is dropped even
  // with no rival.
  EXPECT_TRUE(VR::resolveOverlaps({attesa({1}, 0.91f, "A", {}, {})}, {1}).empty());
  // Same term over the same audio: a later one that is not frame-checked loses;
  // a frame-checked one displaces an earlier one that is not.
  const auto a = attesa({1}, 0.95f, "Marlow", R{10, 15}, R{0, 5});
  EXPECT_EQ(termini(VR::resolveOverlaps({a, attesa({3}, 0.90f, "Marlow", R{12, 16}, R{0, 5})}, {})), (S{"Marlow1"}));
  // Frames 12 to 16 lie inside the source range 10 to 20, so the later candidate is frame-checked
  // and wins in spite of its lower similarity.
  EXPECT_EQ(termini(VR::resolveOverlaps({a, attesa({3}, 0.90f, "Marlow", R{12, 16}, R{10, 20})}, {})), (S{"Marlow3"}));
  EXPECT_EQ(termini(VR::resolveOverlaps({a, attesa({3}, 0.90f, "Harlow", R{12, 16}, R{0, 5})}, {})),
            (S{"Marlow1", "Harlow3"}));
  // {10, 15} and {15, 16} only touch, as the end is exclusive; they count as separate audio and
  // both stay.
  EXPECT_EQ(termini(VR::resolveOverlaps({a, attesa({3}, 0.90f, "Marlow", R{15, 16}, R{0, 5})}, {})),
            (S{"Marlow1", "Marlow3"}));

  std::vector<VR::CandidateEvidence> registro(3);
  for (int i = 0; i < 3; ++i) {
    registro[static_cast<std::size_t>(i)].candidateID = i;
    registro[static_cast<std::size_t>(i)].comparisonPassed = i < 2;
    registro[static_cast<std::size_t>(i)].legacyOutcome =
        i < 2 ? VR::LegacyApplicationOutcome::applied : VR::LegacyApplicationOutcome::rejectedByComparison;
  }
  // The set names the candidate IDs that survived. ID 0 passed its comparison but is not in it, so
  // it turns from applied to superseded; ID 2 had already lost and keeps its rejection.
  VR::finalizeLegacyOutcomes(registro, {1});
  EXPECT_EQ(registro[0].legacyOutcome, VR::LegacyApplicationOutcome::supersededByOverlap);
  EXPECT_EQ(registro[1].legacyOutcome, VR::LegacyApplicationOutcome::applied);
  EXPECT_EQ(registro[2].legacyOutcome, VR::LegacyApplicationOutcome::rejectedByComparison);
  EXPECT_EQ(VR::recordEvidence({}, {}, nullptr), std::nullopt);
}

}  // namespace prova_passaggi
