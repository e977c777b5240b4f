/*
 * Declares a rescorer that groups token timings into words, searches them for spans resembling
 * vocabulary terms, and scores term against recognised words on the CTC log-probabilities. Two
 * passes with one signature do the searching, one starting from the transcript's words and one
 * from the terms, and a spotter rescue can append further candidates to the pending list. A
 * CTCMatchCandidate gets its CTCMatchResult from compareCTCScores, and the pair travels as a
 * PendingReplacement until overlaps are resolved and it is applied. Evidence collection and
 * probing are optional pointer arguments of the passes, so the entry points can share one search.
 */
#pragma once
// Replaces misrecognised words of a finished transcript by custom-vocabulary
// terms when the CTC log-probabilities of the same audio, plus a
// context-biasing bonus, favour the term over the recognised words. An
// immutable value: every operation reads it and may run on any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Sonetrakit/ContextBiasing/BKTree.hpp"
#include "Sonetrakit/ContextBiasing/CustomVocabulary.hpp"
#include "Sonetrakit/Ctc/CtcKeywordSpotter.hpp"
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

// Copies share the tokenizer and the BK tree through pointers to const, while the term-form map
// and the normalised set are duplicated with each copy.
class VocabularyRescorer {
 public:
  using LogProbs = std::vector<std::vector<float>>;

  // Half-open [lower, upper).
  struct Range {
    int lower = 0;
    int upper = 0;
    // An inverted range counts as empty too: [4, 4) and [5, 3) give true, [3, 5) gives false.
    bool empty() const { return upper <= lower; }
    bool operator==(const Range&) const = default;
    // Compares lower first and upper second, following the declaration order of the fields, so [2,
    // 9) sorts before [3, 4). Swapping the fields would change the order.
    auto operator<=>(const Range&) const = default;
  };

  // A plain Config{} carries the values written here, while defaultConfig() consults the
  // environment, so the two can differ.
  struct Config {
    bool useAdaptiveThresholds = true;
    // Growth starts above this count: with 3, a three-token term is not yet in the growing range
    // and a four-token term is.
    int referenceTokenCount = 3;
    // The taper applies below the pivot, so at 1 a term with one or more tokens is never tapered
    // and the exponent has no influence until the pivot is raised.
    std::int64_t shortTermCbwTaperPivot = 1;
    float shortTermCbwTaperExponent = 2.0f;
    float spotterRescueMinSimilarity = 0.0f;
    float spotterRescueMultiWordMinSimilarity = 0.0f;
    bool spotterRescueEnabled = true;
    bool confidentWordBiasGate = true;
    // Floats are compared exactly, so two configs that differ only by rounding are unequal, and a
    // NaN field makes a config unequal to itself.
    bool operator==(const Config&) const = default;

    // Read from the environment once per process, on first use.
    static Config defaultConfig();
    // The unified recognisers' preset: fixed rescue floors, no confident-word gate.
    static Config unifiedPreset();
    // The base weight tapered below the pivot and grown above the reference count.
    float adaptiveCbw(float base, int tokenCount) const;
  };

  enum class CandidateOrigin { wordCentric, termCentricSingleWord, termCentricMultiWord, spotterRescue };
  // Says what became of a candidate in the end, which is more than whether its comparison passed:
  // a winner can still lose its words to an overlapping candidate.
  enum class LegacyApplicationOutcome { applied, rejectedByComparison, unavailableEvidence, supersededByOverlap };
  static std::string rawValue(CandidateOrigin o);
  // The parsing direction returns an optional because arbitrary text need not name a case; test it
  // before use.
  static std::optional<CandidateOrigin> candidateOrigin(std::string_view raw);
  static std::string rawValue(LegacyApplicationOutcome o);
  static std::optional<LegacyApplicationOutcome> legacyApplicationOutcome(std::string_view raw);

  struct WordTiming {
    std::string word;
    double startTime = 0;
    double endTime = 0;
    // Absent and empty are different states here: an absent range means no token positions are
    // known, while [0, 0) is a known range that covers nothing.
    std::optional<Range> tokenRange;
    // An absent confidence is not a confidence of 0. Code that gates on this value has to test for
    // presence first.
    std::optional<float> minConfidence;
    bool operator==(const WordTiming&) const = default;
  };

  // Describes a proposal from text matching alone: nothing in it depends on the log-probabilities,
  // which enter with compareCTCScores.
  struct CTCMatchCandidate {
    CandidateOrigin origin = CandidateOrigin::wordCentric;
    std::string originalPhrase;
    std::string vocabTerm;
    std::optional<std::string> matchedAlias;
    std::vector<int> vocabTokens;
    float similarity = 0;
    int spanLength = 0;
    // Positions in the word list the pass was given, so they are meaningful only together with
    // that same list.
    std::vector<int> spanIndices;
    std::optional<Range> tokenRange;
    double spanStartTime = 0;
    double spanEndTime = 0;
  };

  struct CTCMatchResult {
    bool shouldReplace = false;
    // Separates a comparison the term lost from one that never ran. Both leave shouldReplace
    // false, and evidenceReason takes the two flags separately for that reason.
    bool comparisonWasPerformed = false;
    // The default 0 is also the best value a log-probability can have, so an unset score cannot be
    // recognised by its value; consult comparisonWasPerformed.
    float originalScore = 0;
    float boostedVocabScore = 0;
    // Optional, unlike the two plain scores above, so that a missing measurement stays distinct
    // from a real 0 when it is carried into the evidence.
    std::optional<float> rawVocabularyCTCScore;
    std::optional<float> rawOriginalCTCScore;
    std::optional<float> effectiveBoost;
    std::string replacement;
    std::string reason;
    std::optional<Range> acousticFrameRange;
    std::optional<Range> sourceFrameRange;
  };

  struct PendingReplacement {
    // Links the replacement to its evidence record. recordEvidence yields no id when there is none
    // to give, so a run without a collector leaves this absent.
    std::optional<int> candidateID;
    CTCMatchCandidate candidate;
    CTCMatchResult result;
    float similarity = 0;
  };

  // A flattened record of candidate and result that holds its own strings and ranges, so it can be
  // read after the pass and its word list are gone.
  struct CandidateEvidence {
    int candidateID = 0;
    CandidateOrigin origin = CandidateOrigin::wordCentric;
    std::string basePhrase;
    std::string canonicalTerm;
    std::optional<std::string> matchedAlias;
    float similarity = 0;
    std::optional<float> rawVocabularyCTCScore;
    std::optional<float> rawOriginalCTCScore;
    std::optional<float> effectiveBoost;
    // Half-open, in contrast to the index list of CTCMatchCandidate: words 4 and 5 are [4, 6) here
    // and {4, 5} there.
    Range wordRange;
    std::optional<Range> tokenRange;
    // Counts bytes, not characters. In "café bar" with a two-byte é, "bar" is [6, 9) rather than
    // [5, 8).
    std::optional<Range> baseTextUTF8Range;
    std::optional<double> startTime;
    std::optional<double> endTime;
    bool comparisonPassed = false;
    // Provisional until finalizeLegacyOutcomes has run, so the default must not be read as a
    // verdict before that.
    LegacyApplicationOutcome legacyOutcome = LegacyApplicationOutcome::unavailableEvidence;
    std::string reason;
    bool operator==(const CandidateEvidence&) const = default;
  };

  struct CandidateEvidenceOutput {
    std::string baseText;
    std::vector<std::string> baseWords;
    std::vector<CandidateEvidence> candidates;
    bool operator==(const CandidateEvidenceOutput&) const = default;
  };

  // Mutable scratch state for one run, passed by pointer where null means that no evidence is
  // wanted. CandidateEvidenceOutput has the same content except for the byte ranges.
  struct EvidenceCollector {
    std::string baseText;
    std::vector<std::string> baseWords;
    // Runs parallel to baseWords, one entry per word. An absent entry marks a word without a known
    // place in the base text and keeps the later indices in step.
    std::vector<std::optional<Range>> baseWordUTF8Ranges;
    std::vector<CandidateEvidence> candidates;
  };

  struct NormalizedForm {
    std::string normalized;
    int wordCount = 0;
    std::optional<std::string> matchedAlias;
    bool operator==(const NormalizedForm&) const = default;
  };

  // Serves as a std::map key, hence the ordering. Alias order is part of the key: aliases {b, c}
  // and {c, b} under the same text are two distinct entries.
  struct TermFormKey {
    std::string text;
    std::vector<std::string> aliases;
    bool operator==(const TermFormKey&) const = default;
    auto operator<=>(const TermFormKey&) const = default;
  };

  // The public record, carried in ASRResult's ctcReplacements.
  using RescoringResult = sonetrakit::RescoringResult;

  struct RescoreOutput {
    std::string text;
    std::vector<RescoringResult> replacements;
    bool wasModified = false;
    std::vector<std::string> detectedTerms;
  };

  struct CandidateMatch {
    CustomVocabularyTerm term;
    float similarity = 0;
    int spanLength = 1;
  };

  // Holds the occurrences in two shapes for two readers: the flat list suits the guard, which
  // looks at any term, and the map suits termFrameWindow, which looks up occurrences by term.
  struct ExactOccurrences {
    std::vector<Range> occurrenceRanges;
    std::map<std::string, std::vector<Range>> occurrencesByTerm;
  };

  struct FrameWindow {
    int startFrame = 0;
    int endFrame = 0;
    bool adjacentOccurrence = false;
    bool operator==(const FrameWindow&) const = default;
  };

  // Loads the CTC tokenizer from the folder (the default folder when absent);
  // its errors pass through and no rescorer is made.
  static VocabularyRescorer make(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary, Config config,
                                 std::optional<std::filesystem::path> ctcModelDirectory = std::nullopt);
  // With the tokenizer given (absent: no comparison can run).
  VocabularyRescorer(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary, Config config,
                     std::shared_ptr<const CtcTokenizer> tokenizer);

  AppLogger logger;
  CtcKeywordSpotter spotter;
  CustomVocabularyContext vocabulary;
  // May be null, in which case text matching can still run but candidates cannot be compared
  // acoustically.
  std::shared_ptr<const CtcTokenizer> ctcTokenizer;
  bool debugMode = false;
  // Precomputed from the vocabulary by buildNormalizedTermForms. If the vocabulary changes, this
  // map, vocabularyNormalizedSet and the tree no longer describe it.
  std::map<TermFormKey, std::vector<NormalizedForm>> normalizedTermForms;
  std::unordered_set<std::string> vocabularyNormalizedSet;
  bool useBKTree = false;
  // Null by default, so a caller that sets useBKTree by hand must supply a tree as well.
  std::shared_ptr<const BKTree> bkTree;
  int bkTreeMaxDistance = 3;
  // Declared last and therefore initialised last. A constructor initialiser for a field above has
  // to read the config parameter, because this member does not hold its value yet.
  Config config;

  // Entry points.
  RescoreOutput rescore(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
                        const LogProbs& logProbs, double frameDuration, float cbw, double margin,
                        float minSimilarity) const;
  // Returns the untouched base text with its candidates and no rewritten transcript, so a caller
  // that wants the new text needs rescore.
  CandidateEvidenceOutput rescoreWithEvidence(const std::string& transcript,
                                              const std::vector<TokenTiming>& tokenTimings, const LogProbs& logProbs,
                                              double frameDuration, float cbw, double margin,
                                              float minSimilarity) const;
  // Takes no log-probabilities, so it can be asked before any CTC inference. True means only that
  // something would be compared, not that a replacement will follow.
  bool hasRescoringCandidates(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
                              float minSimilarity) const;

  // The passes. A present probe flag runs the text matching only and stops at
  // the first candidate that would be compared.
  RescoreOutput rescoreWordCentric(const std::string& text, const std::vector<WordTiming>& words,
                                   const LogProbs& logProbs, EvidenceCollector* evidence, bool* probe,
                                   double frameDuration, float cbw, double margin, float minSimilarity) const;
  // Has the same parameters as the word-centric pass, which lets runPass hold the common frame and
  // choose the search with a flag.
  RescoreOutput rescoreTermCentric(const std::string& text, const std::vector<WordTiming>& words,
                                   const LogProbs& logProbs, EvidenceCollector* evidence, bool* probe,
                                   double frameDuration, float cbw, double margin, float minSimilarity) const;

  // Candidate search of the word-centric pass.
  std::vector<CandidateMatch> findCandidateMatches(const std::string& word,
                                                   const std::vector<std::string>& followingWords,
                                                   std::optional<float> lowestThreshold, float defaultThreshold) const;

  // Exact occurrences, the occurrence guard, frame windows, possessives.
  static ExactOccurrences findExactTermOccurrences(const std::vector<WordTiming>& words,
                                                   const std::vector<CustomVocabularyTerm>& terms);
  // Static and fed only with word ranges: it can refuse a candidate before any log-probability is
  // read.
  static bool isCompatibleWithExactOccurrences(const CTCMatchCandidate& candidate,
                                               const std::vector<Range>& occurrenceRanges,
                                               const std::vector<WordTiming>& words);
  // Translates word times into frame indices, for which it needs the frame duration, and the frame
  // count as the upper limit of the log-probability matrix.
  static FrameWindow termFrameWindow(const CTCMatchCandidate& candidate, const std::vector<WordTiming>& words,
                                     const std::map<std::string, std::vector<Range>>& occurrencesByTerm, int frameCount,
                                     double frameDuration, double margin);
  static std::string possessiveAdjustedTerm(const std::string& term, const std::string& originalPhrase);

  // Constrained-CTC comparison.
  CTCMatchResult compareCTCScores(const CTCMatchCandidate& candidate, const std::vector<WordTiming>& words,
                                  const std::map<std::string, std::vector<Range>>& occurrencesByTerm,
                                  const LogProbs& logProbs, double frameDuration, float cbw, double margin) const;
  // Dividing by the token count lets phrases of different length compete: a total of -6 over 3
  // tokens and -8 over 4 tokens both give -2. A score of -inf loses to every finite one, but
  // subtracting two of them gives NaN, so test before taking a difference.
  struct WindowScore {
    float score = 0;  // per token; -inf when the tokens cannot be aligned in the window
    std::optional<Range> alignment;
  };
  // Best alignment of the tokens over frames [a, b), divided by the token count.
  static WindowScore windowScore(const LogProbs& logProbs, const std::vector<int>& tokens, int a, int b, int blankId);
  static bool isNearExactMatch(const CTCMatchCandidate& candidate);
  static bool isCloseMatch(const CTCMatchCandidate& candidate);
  static bool allSpanWordsConfident(const CTCMatchCandidate& candidate, const std::vector<WordTiming>& words);
  static std::string evidenceReason(const std::string& reason, bool comparisonWasPerformed, bool shouldReplace);

  // Filters and word utilities.
  static const std::unordered_set<std::string>& stopwords();
  // Kept apart from stopwords() so that multi-word spans can be filtered by a different list. Both
  // hand out a const reference, so a call copies no set.
  static const std::unordered_set<std::string>& multiWordStopwords();
  float lengthAdjustedThreshold(const std::string& word, const std::string& termText, float similarity,
                                float threshold) const;
  static std::string stopwordSpanMessage(const std::vector<std::string>& spanWords, float threshold);
  static bool matchesIgnoringPossessive(std::string_view a, std::string_view b);
  static std::string phrase(const std::vector<std::string>& words, const std::vector<int>& indices);
  static std::vector<std::string> wordsAtIndices(const std::vector<int>& indices, const std::vector<WordTiming>& words);
  // The default of -1 sets no limit on the splits. With omitEmpty, doubled spaces or a leading
  // hyphen produce no empty pieces, which would otherwise distort word counts.
  static std::vector<std::string> splitAtSpacesAndHyphens(std::string_view text, int maxSplits = -1,
                                                          bool omitEmpty = true);
  static bool anyFormSimilar(const std::vector<NormalizedForm>& forms, const std::string& a, const std::string& b);

  // Applying replacements.
  struct WorkingWord {
    std::string text;
    double startTime = 0;
    double endTime = 0;
  };
  // workingWords, usedIndices and results are updated in place, so the order of the pending list
  // matters: words taken by an earlier replacement are no longer free for a later one.
  RescoreOutput applyReplacements(const std::vector<PendingReplacement>& pending,
                                  std::vector<WorkingWord>& workingWords, std::set<int>& usedIndices,
                                  std::vector<RescoringResult>& results, EvidenceCollector* evidence) const;
  static std::string transferPunctuation(const std::string& replacement, const std::vector<std::string>& originalWords);

  // Evidence and overlaps.
  static std::optional<int> recordEvidence(const CTCMatchCandidate& candidate, const CTCMatchResult& result,
                                           EvidenceCollector* evidence);
  // Leaves its input alone and returns the surviving list; continuing with the old list would
  // bring the overlaps back. usedIndices is only read here.
  static std::vector<PendingReplacement> resolveOverlaps(const std::vector<PendingReplacement>& pending,
                                                         const std::set<int>& usedIndices);
  // Needs the ids of the replacements that were really applied, so it has to come after
  // applyReplacements. It edits the records in place.
  static void finalizeLegacyOutcomes(std::vector<CandidateEvidence>& records, const std::set<int>& appliedIDs);
  // Used as a sort predicate it must be a strict weak ordering, returning false for two equivalent
  // replacements; anything else is undefined behaviour in std::sort.
  static bool comesBefore(const PendingReplacement& a, const PendingReplacement& b);

  // Normalisation and term forms.
  static std::string normalizeForMatching(std::string_view s);
  // normalizeForMatching after every U+2019 became an apostrophe.
  static std::string matchingForm(std::string_view s);
  static float stringSimilarity(std::string_view a, std::string_view b);
  // stringSimilarity(a, b) when it is above `above` and at least `atLeast`,
  // else nothing. The edit distance is not computed when the lengths alone
  // rule the thresholds out (it is at least their difference), and stops as
  // soon as it is past the largest distance that would still pass.
  static std::optional<float> similarityPassing(std::string_view a, std::string_view b, float above, float atLeast);
  // stringSimilarity(a, b) >= floor, by similarityPassing.
  static bool similarityReaches(std::string_view a, std::string_view b, float floor);
  static std::string applyLeadingCapitalization(std::string_view original, std::string_view replacement);
  static std::vector<NormalizedForm> normalizedForms(const std::string& text, const std::vector<std::string>& aliases);
  static std::map<TermFormKey, std::vector<NormalizedForm>> buildNormalizedTermForms(
      const std::vector<CustomVocabularyTerm>& terms);
  // Being a member, this overload can reach the precomputed forms, whereas the static one has only
  // its arguments to work from.
  std::vector<NormalizedForm> normalizedForms(const CustomVocabularyTerm& term) const;

  // Word timings and base-text alignment.
  static std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokens);
  static std::optional<Range> tokenRange(const std::vector<int>& span, const std::vector<WordTiming>& words);
  struct Nearest {
    int index = 0;
    double distance = 0;
  };
  // The optional covers an empty word list, for which no index would be valid.
  static std::optional<Nearest> nearestWordIndex(const std::vector<WordTiming>& words, double time);
  static std::vector<std::optional<Range>> alignBaseWords(std::string_view text, const std::vector<std::string>& words);
  // Byte offsets [lo, hi) of the text, trimmed of quotes and trailing punctuation.
  static std::optional<Range> trimmedUTF8Range(std::string_view text, std::size_t lo, std::size_t hi);
  // Takes a view rather than a char because one UTF-8 character can occupy up to four bytes.
  static bool isWordCharacter(std::string_view character);
  // The result points into text and must not outlive its storage. Offsets are bytes, so the
  // optional leaves room for those that do not form a valid slice.
  static std::optional<std::string_view> utf8Slice(std::string_view text, int lo, int hi);

  // Spotter rescue.
  void spotterRescue(const std::vector<WordTiming>& words, const LogProbs& logProbs,
                     const ExactOccurrences& occurrences, std::vector<PendingReplacement>& pending,
                     double frameDuration, float cbw, double margin, EvidenceCollector* evidence) const;
  std::vector<int> wordIndicesForDetection(const std::vector<WordTiming>& words, double start, double end,
                                           double maxDistance) const;

 private:
  // Only declared here: the private methods take it by reference, so its layout can change without
  // recompiling the users of this header.
  struct PassState;
  bool admit(PassState& pass, const CTCMatchCandidate& candidate, float similarity) const;
  RescoreOutput runPass(bool wordCentric, const std::string& text, const std::vector<WordTiming>& words,
                        const LogProbs& logProbs, EvidenceCollector* evidence, bool* probe, double frameDuration,
                        float cbw, double margin, float minSimilarity) const;
  void wordCentricSearch(PassState& pass) const;
  void termCentricSearch(PassState& pass) const;
  // False when the term is dropped before its single-word phase.
  bool multiWordPhase(PassState& pass, const CustomVocabularyTerm& term, float threshold,
                      const std::vector<int>& tokens, const std::string& termMatching,
                      const std::vector<NormalizedForm>& multiForms,
                      const std::unordered_set<std::string>& ownForms) const;
  // Runs for a term only if multiWordPhase returned true, and takes the forms split off for single
  // words while the other phase gets the multi-word ones.
  void singleWordPhase(PassState& pass, const CustomVocabularyTerm& term, float threshold,
                       const std::vector<int>& tokens, const std::string& termMatching,
                       const std::vector<NormalizedForm>& singleForms,
                       const std::unordered_set<std::string>& ownForms) const;
};

}  // namespace sonetrakit
