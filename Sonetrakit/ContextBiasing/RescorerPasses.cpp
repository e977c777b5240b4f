// The rescoring passes (word by word, term by term with multi-word windows and
// compounds, and the spotter rescue), the admission every candidate goes
// through, evidence records, overlap resolution and the written result.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"

namespace sonetrakit {

namespace testo = fondamenta::testo;
using VR = VocabularyRescorer;

namespace {

// Drives the rescoring of a transcript from its word timings to the corrected text. A pass
// prepares normalized forms and exact occurrences once, then searches either word by word or term
// by term, and each surviving candidate goes through the CTC comparison. Winners collect in a
// pending list, where later steps settle conflicts over words and sound before any text is
// changed. Word indices tie the steps together, so the word list keeps its length and order
// throughout a pass. With a collector attached, losing comparisons are recorded too; a probe run
// stops at the first admissible candidate and compares nothing.
std::size_t characterCount(std::string_view s) { return testo::eAscii(s) ? s.size() : testo::contaCaratteri(s); }

// Skipping empty parts matters for the final text: words cleared by a replacement of several words
// leave no double spaces behind.
std::string joinedNonEmpty(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out += p;
  }
  return out;
}

// Empty parts keep their separator here, unlike in `joinedNonEmpty`: "a", "" and "b" give two
// spaces between a and b.
std::string joinedWithSpaces(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(' ');
    out += parts[i];
  }
  return out;
}

// `positions(5, 3)` gives 5, 6, 7; the count must not be negative.
std::vector<int> positions(int first, int count) {
  std::vector<int> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = first + i;
  return out;
}

// The form most similar to the text (the first of equal ones) and its alias;
// 0 and no alias when none is above 0. A form is compared only as far as it
// takes to know it cannot beat the best, or reach `floor` (for a caller that
// drops every result below it).
struct BestForm {
  // The best is kept between calls, so one object can compare several texts in turn, and a later
  // text counts only if it beats the earlier ones.
  float similarity = 0;
  std::optional<std::string> alias;
  float floor = -std::numeric_limits<float>::infinity();
  // True when a form of `forms` beat the current best.
  bool consider(const std::string& text, const std::vector<VocabularyRescorer::NormalizedForm>& forms) {
    bool better = false;
    for (const auto& f : forms) {
      if (const auto s = VocabularyRescorer::similarityPassing(text, f.normalized, similarity, floor)) {
        // The value is taken without another comparison; `similarityPassing` has already held it
        // against the best so far.
        similarity = *s;
        alias = f.matchedAlias;
        better = true;
      }
    }
    return better;
  }
};

// A candidate over consecutive words, timed by its first and last word.
VocabularyRescorer::CTCMatchCandidate candidateOver(VocabularyRescorer::CandidateOrigin origin, std::string phrase,
                                                    const CustomVocabularyTerm& term, std::optional<std::string> alias,
                                                    const std::vector<int>& tokens, float similarity,
                                                    std::vector<int> span,
                                                    const std::vector<VocabularyRescorer::WordTiming>& words) {
  // The span must be non-empty and in ascending order, as its first and last entries supply the
  // times.
  VocabularyRescorer::CTCMatchCandidate c{origin,
                                          std::move(phrase),
                                          term.text,
                                          std::move(alias),
                                          tokens,
                                          similarity,
                                          static_cast<int>(span.size()),
                                          {},
                                          VocabularyRescorer::tokenRange(span, words),
                                          words[static_cast<std::size_t>(span.front())].startTime,
                                          words[static_cast<std::size_t>(span.back())].endTime};
  // The span is moved only now because its size, ends and token range were read from it above.
  c.spanIndices = std::move(span);
  return c;
}

// `ctcTokenIds` takes precedence whenever it is present, so an empty list there yields null
// without falling back to `tokenIds`. The pointer refers into the term and is valid only as long
// as the term is.
const std::vector<int>* tokensOf(const CustomVocabularyTerm& t) {
  const auto& ids = t.ctcTokenIds ? t.ctcTokenIds : t.tokenIds;
  return ids && !ids->empty() ? &*ids : nullptr;
}

}  // namespace

// Everything one pass shares between its steps. It holds references to the words and
// log-probabilities, so the caller's objects must outlive it. `working`, `S` and `Q` have one
// entry per word, and the same index means the same word in each.
struct VR::PassState {
  const std::vector<WordTiming>& words;
  const LogProbs& logProbs;
  EvidenceCollector* evidence;
  bool* probe;
  double frameDuration;
  float cbw;
  double margin;
  float minSimilarity;
  std::vector<WorkingWord> working;
  std::vector<std::string> S, Q;
  ExactOccurrences occurrences;
  std::vector<PendingReplacement> pending;
  // Number of hyphen-separated pieces in each word, at least 1. Together with `noHyphen` it is
  // filled only by the term-by-term search.
  std::vector<int> hyphenSegments;
  bool noHyphen = true;
  // Set by `admit` when a probe has found its answer. The searches unwind on it, and `runPass`
  // then returns the text unchanged.
  bool stopped = false;
  // Per word, for the term-by-term pass: whether its normalized form is a
  // vocabulary form, whether it is a stopword, and its glue with the next
  // one and the next two words.
  std::vector<char> inVocabulary, stopword;
  std::vector<std::string> glued2, glued3;
};

// ---- Entry points ----

VR::RescoreOutput VR::rescore(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
                              const LogProbs& logProbs, double frameDuration, float cbw, double margin,
                              float minSimilarity) const {
  const auto words = buildWordTimings(tokenTimings);
  return runPass(useBKTree, transcript, words, logProbs, nullptr, nullptr, frameDuration, cbw, margin, minSimilarity);
}

VR::CandidateEvidenceOutput VR::rescoreWithEvidence(const std::string& transcript,
                                                    const std::vector<TokenTiming>& tokenTimings,
                                                    const LogProbs& logProbs, double frameDuration, float cbw,
                                                    double margin, float minSimilarity) const {
  const auto words = buildWordTimings(tokenTimings);
  EvidenceCollector collector{transcript, {}, {}, {}};
  for (const auto& w : words) collector.baseWords.push_back(w.word);
  // The alignment has to be ready before the pass starts, because `recordEvidence` reads these
  // ranges for each candidate.
  collector.baseWordUTF8Ranges = alignBaseWords(transcript, collector.baseWords);
  // The rewritten text is discarded: the caller receives the transcript as it came in, along with
  // the evidence.
  runPass(useBKTree, transcript, words, logProbs, &collector, nullptr, frameDuration, cbw, margin, minSimilarity);
  return {transcript, std::move(collector.baseWords), std::move(collector.candidates)};
}

bool VR::hasRescoringCandidates(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
                                float minSimilarity) const {
  if (vocabulary.terms.empty() || tokenTimings.empty()) return false;
  // Spotter rescue works from the audio and can propose terms that no text comparison finds, so
  // the probe cannot rule it out and answers yes. The tree mode is exempt, as its word-by-word
  // pass has no rescue.
  if (config.spotterRescueEnabled &&
      vocabulary.terms.size() <= static_cast<std::size_t>(ContextBiasingConstants::smallVocabularyMaxSize) &&
      !useBKTree)
    return true;
  bool flag = false;
  const auto words = buildWordTimings(tokenTimings);
  // The empty log-probabilities and zero timings are not used, because a probe stops in `admit`
  // before any comparison.
  runPass(useBKTree, transcript, words, {}, nullptr, &flag, 0, 0, 0, minSimilarity);
  return flag;
}

VR::RescoreOutput VR::rescoreWordCentric(const std::string& text, const std::vector<WordTiming>& words,
                                         const LogProbs& logProbs, EvidenceCollector* evidence, bool* probe,
                                         double frameDuration, float cbw, double margin, float minSimilarity) const {
  // This fixes the word-by-word order only; whether candidates come from the tree or from a linear
  // scan still depends on `useBKTree`.
  return runPass(true, text, words, logProbs, evidence, probe, frameDuration, cbw, margin, minSimilarity);
}

VR::RescoreOutput VR::rescoreTermCentric(const std::string& text, const std::vector<WordTiming>& words,
                                         const LogProbs& logProbs, EvidenceCollector* evidence, bool* probe,
                                         double frameDuration, float cbw, double margin, float minSimilarity) const {
  return runPass(false, text, words, logProbs, evidence, probe, frameDuration, cbw, margin, minSimilarity);
}

// ---- The pass frame ----

VR::RescoreOutput VR::runPass(bool wordCentric, const std::string& text, const std::vector<WordTiming>& words,
                              const LogProbs& logProbs, EvidenceCollector* evidence, bool* probe, double frameDuration,
                              float cbw, double margin, float minSimilarity) const {
  const RescoreOutput unchanged{text, {}, false, {}};
  // A probe may continue without log-probabilities, since it looks at text only.
  if (words.empty() || (!probe && logProbs.empty())) return unchanged;
  // Without a usable frame duration no window can be placed: nothing is compared.
  if (!probe && (!(frameDuration > 0) || !std::isfinite(frameDuration))) return unchanged;
  if (debugMode) {
    logger.debug(wordCentric ? "=== VocabularyRescorer (Constrained CTC - Word-Centric) ==="
                             : "=== VocabularyRescorer (Constrained CTC - Term-Centric) ===");
    if (wordCentric)
      logger.debug(
          fmt::format("Words: {}, Frames: {}, Vocab: {}", words.size(), logProbs.size(), vocabulary.terms.size()));
    else logger.debug(fmt::format("Words: {}, Frames: {}", words.size(), logProbs.size()));
    logger.debug(fmt::format("Frame duration: {:.4f}s", frameDuration));
    logger.debug(fmt::format("CBW: {}, Margin: {}s, MinSimilarity: {}", decimalText(cbw), decimalText(margin),
                             decimalText(minSimilarity)));
    if (wordCentric) logger.debug(useBKTree ? "Mode: BK-tree O(W × log V)" : "Mode: Linear scan O(W × V)");
  }
  PassState pass{words, logProbs, evidence, probe, frameDuration, cbw, margin, minSimilarity};
  for (const auto& w : words) {
    pass.working.push_back({w.word, w.startTime, w.endTime});
    pass.S.push_back(normalizeForMatching(w.word));
    pass.Q.push_back(matchingForm(w.word));
  }
  // The occurrences must exist before either search starts, because `admit` consults them for each
  // candidate.
  pass.occurrences = findExactTermOccurrences(words, vocabulary.terms);
  if (wordCentric) wordCentricSearch(pass);
  else termCentricSearch(pass);
  if (pass.stopped) return unchanged;
  std::set<int> used;
  std::vector<RescoringResult> results;
  return applyReplacements(pass.pending, pass.working, used, results, evidence);
}

// Returns false only when the whole search should end. A candidate that is refused or loses its
// comparison still returns true, so the caller moves on to the next one.
bool VR::admit(PassState& pass, const CTCMatchCandidate& candidate, float similarity) const {
  if (!isCompatibleWithExactOccurrences(candidate, pass.occurrences.occurrenceRanges, pass.words)) return true;
  if (pass.probe) {
    *pass.probe = true;
    pass.stopped = true;
    return false;
  }
  auto result = compareCTCScores(candidate, pass.words, pass.occurrences.occurrencesByTerm, pass.logProbs,
                                 pass.frameDuration, pass.cbw, pass.margin);
  // The evidence is taken before the next line moves the result away. It covers lost comparisons
  // as well; without a collector the id stays empty.
  const auto id = recordEvidence(candidate, result, pass.evidence);
  if (result.shouldReplace) pass.pending.push_back({id, candidate, std::move(result), similarity});
  return true;
}

// ---- Word by word ----

void VR::wordCentricSearch(PassState& pass) const {
  // Takes each word as a possible start, asks for similar terms and filters them by length,
  // tokens, existing matches, thresholds and stopwords before admission.
  const auto& S = pass.S;
  const int n = static_cast<int>(S.size());
  float floor = pass.minSimilarity;
  // Finds the lowest threshold in use, so the tree search reaches far enough for a term more
  // lenient than the default.
  for (const auto& t : vocabulary.terms) floor = std::min(floor, t.minSimilarity.value_or(pass.minSimilarity));
  for (int k = 0; k < n && !pass.stopped; ++k) {
    if (S[static_cast<std::size_t>(k)].empty()) continue;
    std::vector<std::string> following;
    // The followers stop at the first word that normalizes to nothing. They are therefore
    // consecutive, and a match of span 3 at word k covers exactly k, k + 1 and k + 2.
    for (int j = k + 1; j < n && j <= k + 3 && !S[static_cast<std::size_t>(j)].empty(); ++j)
      following.push_back(S[static_cast<std::size_t>(j)]);
    const auto candidates = findCandidateMatches(S[static_cast<std::size_t>(k)], following, floor, pass.minSimilarity);
    if (candidates.empty()) continue;
    if (debugMode) {
      std::vector<std::string> shown;
      for (std::size_t i = 0; i < candidates.size() && i < 5; ++i)
        shown.push_back(fmt::format("{}(sim={:.2f}, span={})", candidates[i].term.text, candidates[i].similarity,
                                    candidates[i].spanLength));
      logger.debug(fmt::format("  '{}' -> {} candidates: {}", pass.words[static_cast<std::size_t>(k)].word,
                               candidates.size(), fmt::join(shown, ", ")));
    }
    for (const auto& m : candidates) {
      const auto& term = m.term;
      // The length is counted in characters of the term as written, not in bytes.
      if (static_cast<std::int64_t>(characterCount(term.text)) < vocabulary.minTermLength) continue;
      const auto* tokens = tokensOf(term);
      if (!tokens) continue;
      const auto span = positions(k, m.spanLength);
      std::vector<std::string> spanS, spanWords;
      for (int i : span) {
        spanS.push_back(S[static_cast<std::size_t>(i)]);
        spanWords.push_back(pass.words[static_cast<std::size_t>(i)].word);
      }
      const auto originalPhrase = m.spanLength == 1 ? spanWords[0] : joinedWithSpaces(spanWords);
      const auto normalizedPhrase = m.spanLength == 1 ? spanS[0] : joinedWithSpaces(spanS);
      // The words already spell the term, perhaps with a possessive ending, so there is nothing to
      // replace.
      if (matchesIgnoringPossessive(phrase(pass.Q, span), matchingForm(term.text))) continue;
      // A phrase that is itself a vocabulary form is not overwritten with a different term; it
      // remains a candidate only where the form belongs to this term too.
      if (vocabularyNormalizedSet.contains(normalizedPhrase)) {
        const auto forms = normalizedForms(term);
        if (std::none_of(forms.begin(), forms.end(),
                         [&](const NormalizedForm& f) { return f.normalized == normalizedPhrase; })) {
          if (debugMode)
            logger.debug("  Skipping '" + term.text + "': phrase '" + originalPhrase + "' matches another vocab term");
          continue;
        }
      }
      float threshold = term.minSimilarity.value_or(pass.minSimilarity);
      // Several words need at least 0.55 even if the term asks for less: a term threshold of 0.50
      // becomes 0.55, while 0.70 stays.
      if (m.spanLength >= 2) threshold = std::max(threshold, 0.55f);
      if (m.spanLength == 1) {
        threshold = lengthAdjustedThreshold(S[static_cast<std::size_t>(k)], term.text, m.similarity, threshold);
        // A lone stopword is not replaced however similar it is, whereas a stopword inside a
        // longer span only raises the threshold.
        if (stopwords().contains(S[static_cast<std::size_t>(k)])) {
          if (debugMode)
            logger.debug("    [STOPWORD] '" + S[static_cast<std::size_t>(k)] +
                         "' is a stopword, skipping replacement with '" + term.text + "'");
          continue;
        }
      } else if (std::any_of(spanS.begin(), spanS.end(),
                             [](const std::string& w) { return multiWordStopwords().contains(w); })) {
        threshold = std::max(threshold, ContextBiasingConstants::stopwordSpanMinSimilarity);
        if (debugMode) logger.debug(stopwordSpanMessage(spanS, threshold));
      }
      // Written as a negated comparison so that a similarity or threshold that is not a number
      // also rejects the candidate.
      if (!(m.similarity >= threshold)) continue;
      const auto c = candidateOver(CandidateOrigin::wordCentric, originalPhrase, term, std::nullopt, *tokens,
                                   m.similarity, span, pass.words);
      // False means that a probe has its answer, so the remaining words need no look.
      if (!admit(pass, c, m.similarity)) return;
    }
  }
}

// ---- Term by term ----

void VR::termCentricSearch(PassState& pass) const {
  // Counts the non-empty pieces between hyphens: "new-york" has 2, and a leading or trailing
  // hyphen adds none. `multiWordPhase` uses the counts to let a hyphenated word stand for several.
  for (const auto& s : pass.S) {
    int segments = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
      if (i == s.size() || s[i] == '-') {
        if (i > start) ++segments;
        start = i + 1;
      }
    pass.hyphenSegments.push_back(std::max(segments, 1));
    if (segments >= 2) pass.noHyphen = false;
  }
  const auto& S = pass.S;
  for (std::size_t i = 0; i < S.size(); ++i) {
    // These values depend on the word alone. Computing them here saves repeating the lookups and
    // joins for each term of the vocabulary.
    pass.inVocabulary.push_back(vocabularyNormalizedSet.contains(S[i]));
    pass.stopword.push_back(stopwords().contains(S[i]));
    // Words too near the end get an empty glue; `singleWordPhase` checks the bounds itself before
    // it reads one.
    pass.glued2.push_back(i + 1 < S.size() ? S[i] + S[i + 1] : std::string());
    pass.glued3.push_back(i + 2 < S.size() ? S[i] + S[i + 1] + S[i + 2] : std::string());
  }
  for (const auto& term : vocabulary.terms) {
    if (pass.stopped) return;
    const auto length = characterCount(term.text);
    if (static_cast<std::int64_t>(length) < vocabulary.minTermLength) {
      if (debugMode)
        logger.debug(
            fmt::format("  Skipping '{}': too short ({} < {} chars)", term.text, length, vocabulary.minTermLength));
      continue;
    }
    const float threshold = term.minSimilarity.value_or(pass.minSimilarity);
    const auto* tokens = tokensOf(term);
    const auto forms = normalizedForms(term);
    if (!tokens || forms.empty()) continue;
    const auto termMatching = matchingForm(term.text);
    // The term's own forms, so that text matching one of them is not mistaken for a different
    // vocabulary term.
    std::unordered_set<std::string> own;
    std::vector<NormalizedForm> multi, single;
    for (const auto& f : forms) {
      own.insert(f.normalized);
      (f.wordCount >= 2 ? multi : single).push_back(f);
    }
    // A false result means that even the shortest multi-word form is too long for any window, and
    // the term's single-word forms are then skipped as well.
    if (!multi.empty() && !multiWordPhase(pass, term, threshold, *tokens, termMatching, multi, own)) continue;
    // `multiWordPhase` also returns true when a probe has stopped the pass, so the flag has to be
    // tested separately.
    if (pass.stopped) return;
    if (!single.empty()) singleWordPhase(pass, term, threshold, *tokens, termMatching, single, own);
  }
  if (pass.stopped) return;
  // The rescue comes last and adds to the same pending list, so its winners compete with those of
  // the text search in the overlap resolution.
  if (config.spotterRescueEnabled &&
      vocabulary.terms.size() <= static_cast<std::size_t>(ContextBiasingConstants::smallVocabularyMaxSize))
    spotterRescue(pass.words, pass.logProbs, pass.occurrences, pass.pending, pass.frameDuration, pass.cbw, pass.margin,
                  pass.evidence);
}

// Slides windows of neighbouring words over the transcript and compares each with the term's
// multi-word forms. False is reserved for a term whose forms all have more than four words.
bool VR::multiWordPhase(PassState& pass, const CustomVocabularyTerm& term, float threshold,
                        const std::vector<int>& tokens, const std::string& termMatching,
                        const std::vector<NormalizedForm>& multiForms,
                        const std::unordered_set<std::string>& ownForms) const {
  int longest = 0, shortest = std::numeric_limits<int>::max();
  std::set<int> segmentCounts;
  for (const auto& f : multiForms) {
    longest = std::max(longest, f.wordCount);
    shortest = std::min(shortest, f.wordCount);
    segmentCounts.insert(static_cast<int>(splitAtSpacesAndHyphens(f.normalized).size()));
  }
  if (shortest > 4) return false;
  const int n = static_cast<int>(pass.words.size());
  // Windows may be one word longer than the longest form, to catch a word that was split, but have
  // at most four words: forms of two and three words give sizes 2 to 4.
  const int largest = std::min(longest + 1, 4);
  // Windows shorter than every form make sense only if some word contains a hyphen.
  const int smallest = pass.noHyphen ? shortest : 1;
  for (int size = smallest; size <= largest && size <= n; ++size)
    for (int start = 0; start + size <= n; ++start) {
      const auto span = positions(start, size);
      if (size < shortest) {
        int sum = 0;
        for (int i : span) sum += pass.hyphenSegments[static_cast<std::size_t>(i)];
        // A short window passes only if its hyphen pieces add up to the piece count of some form.
        // The single word "new-york" counts 2 and can therefore stand for "new york".
        if (!segmentCounts.contains(sum)) continue;
      }
      const auto originalPhrase = joinedWithSpaces(wordsAtIndices(span, pass.words));
      const auto normalizedPhrase = normalizeForMatching(originalPhrase);
      if (normalizedPhrase.empty()) continue;
      BestForm bestForm;
      bestForm.consider(normalizedPhrase, multiForms);
      const float best = bestForm.similarity;
      const auto& alias = bestForm.alias;
      if (matchesIgnoringPossessive(phrase(pass.Q, span), termMatching)) continue;
      // Text that spells another vocabulary term is left to that term.
      if (vocabularyNormalizedSet.contains(normalizedPhrase) && !ownForms.contains(normalizedPhrase)) {
        if (debugMode)
          logger.debug("  [MULTI] Skipping '" + term.text + "': phrase '" + originalPhrase +
                       "' matches another vocab term");
        continue;
      }
      // Windows need 0.55 or the term's threshold, whichever is higher; a value that is not a
      // number is rejected.
      if (!(best >= std::max(0.55f, threshold))) continue;
      const auto c = candidateOver(CandidateOrigin::termCentricMultiWord, originalPhrase, term, alias, tokens, best,
                                   span, pass.words);
      if (!admit(pass, c, best)) return true;
    }
  return true;
}

// Tests each word, alone and glued to its followers, against the term's one-word forms. A longer
// span is chosen only if it beats the shorter ones.
void VR::singleWordPhase(PassState& pass, const CustomVocabularyTerm& term, float termThreshold,
                         const std::vector<int>& tokens, const std::string& termMatching,
                         const std::vector<NormalizedForm>& singleForms,
                         const std::unordered_set<std::string>& ownForms) const {
  const auto& S = pass.S;
  const int n = static_cast<int>(S.size());
  const auto length = characterCount(term.text);
  const auto at = [&](int i) -> const std::string& { return S[static_cast<std::size_t>(i)]; };
  for (int i = 0; i < n; ++i) {
    if (at(i).empty()) continue;
    const auto& q = pass.Q[static_cast<std::size_t>(i)];
    if (q == termMatching || matchesIgnoringPossessive(q, termMatching)) continue;
    const auto w = static_cast<std::size_t>(i);
    if (pass.inVocabulary[w] && !ownForms.contains(at(i))) {
      if (debugMode)
        logger.debug("  Skipping '" + term.text + "': word '" + pass.words[w].word + "' matches another vocab term");
      continue;
    }
    // Every threshold below is at least the term's: a best under it is
    // dropped whichever it is and whatever its span (with the debug log on,
    // the reasons are told).
    BestForm bestForm;
    if (!debugMode) bestForm.floor = termThreshold;
    int span = 1;
    const auto consider = [&](const std::string& text, int spanLength) {
      // The span follows the text that currently holds the best similarity, so it must change
      // together with the best form.
      if (bestForm.consider(text, singleForms)) span = spanLength;
    };
    consider(at(i), 1);
    if (i + 1 < n && !at(i + 1).empty() && length >= 4) {
      // If the next word alone is already at least 0.9 similar to a form, gluing would needlessly
      // swallow the present word; the later step that starts at that next word handles it.
      const bool nextAlone = std::any_of(singleForms.begin(), singleForms.end(), [&](const NormalizedForm& f) {
        return similarityReaches(at(i + 1), f.normalized, 0.9f);
      });
      if (!nextAlone) consider(pass.glued2[w], 2);
    }
    // Three glued words are tried only for terms of at least eight characters, and only if
    // `anyFormSimilar` finds nothing for the two following words.
    if (i + 2 < n && !at(i + 1).empty() && !at(i + 2).empty() && length >= 8 &&
        !anyFormSimilar(singleForms, at(i + 1), at(i + 2)))
      consider(pass.glued3[w], 3);
    const float best = bestForm.similarity;
    if (!debugMode && termThreshold > best) continue;
    float threshold = termThreshold;
    const auto spanIndices = positions(i, span);
    if (span == 1) {
      threshold = lengthAdjustedThreshold(at(i), term.text, best, threshold);
      // Only a stopword standing alone is refused; a glued span that contains one can still pass
      // below with a higher threshold.
      if (pass.stopword[w]) {
        if (debugMode)
          logger.debug("    [STOPWORD] '" + at(i) + "' is a stopword, skipping replacement with '" + term.text + "'");
        continue;
      }
    } else {
      // The same lower limit of 0.55 that multi-word windows get.
      threshold = std::max(threshold, 0.55f);
      std::vector<std::string> spanS;
      for (int k : spanIndices) spanS.push_back(at(k));
      if (std::any_of(spanS.begin(), spanS.end(),
                      [](const std::string& w) { return multiWordStopwords().contains(w); })) {
        threshold = std::max(threshold, ContextBiasingConstants::stopwordSpanMinSimilarity);
        if (debugMode) logger.debug(stopwordSpanMessage(spanS, threshold));
      }
    }
    if (threshold > best) continue;
    // The phrase keeps the words as recognised, with spaces, although the similarity was measured
    // on the glued form. The comparison encodes and scores this phrase as the original.
    const auto c = candidateOver(CandidateOrigin::termCentricSingleWord,
                                 span == 1 ? pass.words[static_cast<std::size_t>(i)].word
                                           : joinedWithSpaces(wordsAtIndices(spanIndices, pass.words)),
                                 term, bestForm.alias, tokens, best, spanIndices, pass.words);
    if (!admit(pass, c, best)) return;
  }
}

// ---- Spotter rescue ----

std::vector<int> VR::wordIndicesForDetection(const std::vector<WordTiming>& words, double start, double end,
                                             double maxDistance) const {
  // Maps a stretch of audio to the run of words it touches. An empty or reversed stretch, or one
  // with a bound that is not a number, maps to no words.
  if (words.empty() || !(end > start)) return {};
  std::vector<int> hit;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].endTime < start) continue;
    // Stopping here relies on the words being ordered by start time.
    if (words[i].startTime > end) break;
    // The result must be one consecutive run, as the callers treat it as a span; a gap after the
    // first hit ends it.
    if (!hit.empty() && hit.back() != static_cast<int>(i) - 1) break;
    hit.push_back(static_cast<int>(i));
  }
  if (!hit.empty()) return hit;
  // With no word touched, the distance is taken from the middle of the detection: 2.0 to 3.0 s
  // looks for the word nearest 2.5 s.
  const auto nearest = nearestWordIndex(words, (start + end) * 0.5);
  if (!nearest) return {};
  const auto& word = words[static_cast<std::size_t>(nearest->index)].word;
  if (nearest->distance <= maxDistance) {
    if (debugMode)
      logger.debug(
          fmt::format("  [SPOTTER-RESCUE] detection {:.2f}–{:.2f}s overlaps no word; using nearest '{}' "
                      "({:.2f}s away)",
                      start, end, word, nearest->distance));
    return {nearest->index};
  }
  if (debugMode)
    logger.debug(
        fmt::format("  [SPOTTER-RESCUE] detection {:.2f}–{:.2f}s overlaps no word; nearest '{}' is {:.2f}s "
                    "away (> {:.2f}s), skipped",
                    start, end, word, nearest->distance, maxDistance));
  return {};
}

// Starts from terms heard in the audio, locates the words under each detection and lets the term
// compete with them. It catches terms whose spelling was too far off for the text search, but
// still demands a minimum similarity.
void VR::spotterRescue(const std::vector<WordTiming>& words, const LogProbs& logProbs,
                       const ExactOccurrences& occurrences, std::vector<PendingReplacement>& pending,
                       double frameDuration, float cbw, double margin, EvidenceCollector* evidence) const {
  auto detections = spotter.spotKeywordsInLogProbs(logProbs, frameDuration, vocabulary, -10.0f).detections;
  if (detections.empty()) return;
  // The strongest detections go first, because the duplicate check below keeps only the first one
  // for the same term and words.
  std::stable_sort(detections.begin(), detections.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  std::set<std::string> seen;
  for (const auto& d : detections) {
    const auto& term = d.term;
    if (static_cast<std::int64_t>(characterCount(term.text)) < vocabulary.minTermLength) continue;
    // A detection that touches no word may still take the nearest one, if that lies within half a
    // second.
    const auto span = wordIndicesForDetection(words, d.startTime, d.endTime, 0.5);
    if (span.empty() || span.size() > 4) continue;
    // The span is consecutive, so its first index and its length identify it fully.
    if (!seen.insert(fmt::format("{}:{}:{}", term.textLowercased, span.front(), span.size())).second) continue;
    const auto spanWords = wordsAtIndices(span, words);
    const auto originalPhrase = joinedWithSpaces(spanWords);
    const auto normalizedPhrase = normalizeForMatching(originalPhrase);
    const auto forms = normalizedForms(term);
    const auto isOwn = std::any_of(forms.begin(), forms.end(),
                                   [&](const NormalizedForm& f) { return f.normalized == normalizedPhrase; });
    // Together with the test for an own form below, this leaves alone any phrase that already is a
    // vocabulary form, whether of another term or of this one.
    if (vocabularyNormalizedSet.contains(normalizedPhrase) && !isOwn) continue;
    if (matchesIgnoringPossessive(matchingForm(originalPhrase), matchingForm(term.text))) continue;
    if (isOwn) continue;
    const auto* tokens = tokensOf(term);
    if (!tokens) continue;
    std::vector<std::string> normalizedWords;
    for (const auto& w : spanWords) normalizedWords.push_back(normalizeForMatching(w));
    const auto isStop = [](const std::string& w) { return stopwords().contains(w); };
    // A span is refused only if all its words are stopwords; one other word is enough to continue.
    if (std::all_of(normalizedWords.begin(), normalizedWords.end(), isStop)) continue;
    BestForm bestForm;
    bestForm.consider(normalizedPhrase, forms);
    const float best = bestForm.similarity;
    const auto& alias = bestForm.alias;
    // The stricter of two limits applies: the configured one for this span length and the term's
    // own. A term without one counts as 0, so the configured limit decides.
    const float floorValue =
        std::max(span.size() == 1 ? config.spotterRescueMinSimilarity : config.spotterRescueMultiWordMinSimilarity,
                 term.minSimilarity.value_or(0.0f));
    if (best < floorValue) {
      if (debugMode)
        logger.debug(
            fmt::format("  [SPOTTER-RESCUE] Skipping '{}' over '{}': similarity {:.2f} < floor {:.2f} (span={})",
                        term.text, originalPhrase, best, floorValue, span.size()));
      continue;
    }
    const auto c =
        candidateOver(CandidateOrigin::spotterRescue, originalPhrase, term, alias, *tokens, best, span, words);
    // Follows the same steps as `admit`: guard, comparison, evidence, then the pending list. The
    // probe is not consulted here.
    if (!isCompatibleWithExactOccurrences(c, occurrences.occurrenceRanges, words)) continue;
    auto result = compareCTCScores(c, words, occurrences.occurrencesByTerm, logProbs, frameDuration, cbw, margin);
    // Recorded before the outcome is tested, so that rejected rescues appear in the evidence as
    // well.
    const auto id = recordEvidence(c, result, evidence);
    if (!result.shouldReplace) continue;
    if (debugMode)
      logger.debug(fmt::format("  [SPOTTER-RESCUE] '{}' → '{}' spotter={:.2f}, sim={:.2f}", originalPhrase, term.text,
                               d.score, best));
    pending.push_back({id, std::move(c), std::move(result), best});
  }
}

// ---- Writing the accepted replacements ----

namespace {

// Marks that pass from the end of the recognised text to the replacement. The apostrophe is
// absent, because possessive endings are handled by `possessiveAdjustedTerm`.
const std::initializer_list<std::string_view> carriedTrailing = {".", ",", "!", "?",  ";",      ":",     "\u2026",
                                                                 ")", "]", "}", "\"", "\u201D", "\u00BB"};
const std::initializer_list<std::string_view> carriedLeading = {"(",      "[",      "{",      "\"",
                                                                "\u201C", "\u00AB", "\u00BF", "\u00A1"};

bool carried(std::string_view c, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

std::string concat(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += chars[i];
  return out;
}

}  // namespace

// Moves the punctuation around the recognised words onto the replacement, without repeating marks
// it already has. Leading marks come from the first non-empty word, trailing marks from the last.
std::string VR::transferPunctuation(const std::string& replacement, const std::vector<std::string>& originalWords) {
  std::vector<std::string> kept;
  for (const auto& w : originalWords)
    if (!w.empty()) kept.push_back(w);
  if (kept.empty() || replacement.empty()) return replacement;
  const auto last = testo::caratteri(kept.back());
  const auto first = testo::caratteri(kept.front());
  std::size_t t = last.size();
  while (t > 0 && carried(last[t - 1], carriedTrailing)) --t;
  std::size_t l = 0;
  while (l < first.size() && carried(first[l], carriedLeading)) ++l;
  // If an outer word consists of nothing but such marks, punctuation and word cannot be told
  // apart, and the replacement stays as it is.
  if (t == 0 || l == first.size()) return replacement;
  // These views point into the strings of `kept`, which must stay unchanged until the method
  // returns.
  const std::vector<std::string_view> trailing(last.begin() + static_cast<long>(t), last.end());
  const std::vector<std::string_view> leading(first.begin(), first.begin() + static_cast<long>(l));
  std::string out = replacement;
  // Looks for the longest beginning of the trailing marks that the replacement already ends with
  // and appends only the rest: "Inc." followed by ".)" becomes "Inc.)". At n = 0 the empty text
  // matches, so all marks are added.
  for (std::size_t n = trailing.size() + 1; n-- > 0;)
    if (testo::finisceCon(out, concat(trailing, 0, n))) {
      out += concat(trailing, n, trailing.size());
      break;
    }
  // The mirror case at the front: the longest ending of the leading marks that the replacement
  // already starts with is not repeated.
  for (std::size_t m = leading.size() + 1; m-- > 0;)
    if (testo::iniziaCon(out, concat(leading, leading.size() - m, leading.size()))) {
      out = concat(leading, 0, leading.size() - m) + out;
      break;
    }
  return out;
}

VR::RescoreOutput VR::applyReplacements(const std::vector<PendingReplacement>& pending,
                                        std::vector<WorkingWord>& workingWords, std::set<int>& usedIndices,
                                        std::vector<RescoringResult>& results, EvidenceCollector* evidence) const {
  std::set<int> applied;
  // Conflicts are settled before any word changes, so the spans applied below do not share words.
  for (const auto& r : resolveOverlaps(pending, usedIndices)) {
    const auto& span = r.candidate.spanIndices;
    if (!span.empty()) {
      std::vector<std::string> texts;
      for (int i : span) texts.push_back(workingWords[static_cast<std::size_t>(i)].text);
      // The punctuation is taken from the words as they stood, copied into `texts` just above.
      workingWords[static_cast<std::size_t>(span.front())].text = transferPunctuation(r.result.replacement, texts);
      // The other words are emptied, not erased, so that the indices held by later replacements
      // stay valid.
      for (std::size_t k = 1; k < span.size(); ++k) workingWords[static_cast<std::size_t>(span[k])].text.clear();
      usedIndices.insert(span.begin(), span.end());
      // The result reports the replacement without the transferred punctuation, which appears only
      // in the text.
      results.push_back({r.candidate.originalPhrase, r.result.originalScore, r.result.replacement,
                         r.result.boostedVocabScore, true, r.result.reason});
    }
    if (r.candidateID) applied.insert(*r.candidateID);
  }
  // Whether a passed comparison was really applied is known only now, after all replacements have
  // been written.
  if (evidence) finalizeLegacyOutcomes(evidence->candidates, applied);
  std::vector<std::string> texts;
  for (const auto& w : workingWords) texts.push_back(w.text);
  auto text = joinedNonEmpty(texts);
  if (debugMode) {
    logger.debug("Final: " + text);
    logger.debug(fmt::format("Replacements: {}", results.size()));
    logger.debug("===========================================");
  }
  return {std::move(text), results, !results.empty(), {}};
}

// ---- Evidence and overlaps ----

std::optional<int> VR::recordEvidence(const CTCMatchCandidate& c, const CTCMatchResult& r,
                                      EvidenceCollector* evidence) {
  if (!evidence) return std::nullopt;
  // The id equals the record's position in the list, so records must only be appended.
  const int id = static_cast<int>(evidence->candidates.size());
  // Stays empty unless the span is one consecutive run, since a range cannot express gaps.
  Range wordRange{0, 0};
  if (!c.spanIndices.empty()) {
    bool run = true;
    for (std::size_t i = 1; i < c.spanIndices.size(); ++i)
      run = run && c.spanIndices[i] == c.spanIndices[0] + static_cast<int>(i);
    if (run) wordRange = {c.spanIndices.front(), c.spanIndices.back() + 1};
  }
  // Set only if every word was located in the transcript and the bytes between them still read
  // like the phrase after normalization. A misaligned range is thus left out, not reported.
  std::optional<Range> baseRange;
  const auto& ranges = evidence->baseWordUTF8Ranges;
  if (!wordRange.empty() && wordRange.upper <= static_cast<int>(ranges.size())) {
    bool all = true;
    for (int i = wordRange.lower; i < wordRange.upper; ++i)
      all = all && ranges[static_cast<std::size_t>(i)].has_value();
    if (all) {
      const int lo = ranges[static_cast<std::size_t>(wordRange.lower)]->lower;
      const int hi = ranges[static_cast<std::size_t>(wordRange.upper - 1)]->upper;
      const auto slice = utf8Slice(evidence->baseText, lo, hi);
      if (slice && normalizeForMatching(*slice) == normalizeForMatching(c.originalPhrase)) baseRange = Range{lo, hi};
    }
  }
  // Infinite values and values that are not numbers become absent, so the record holds only finite
  // scores.
  const auto finite = [](const std::optional<float>& v) -> std::optional<float> {
    return v && std::isfinite(*v) ? v : std::nullopt;
  };
  CandidateEvidence e;
  e.candidateID = id;
  e.origin = c.origin;
  e.basePhrase = c.originalPhrase;
  e.canonicalTerm = c.vocabTerm;
  e.matchedAlias = c.matchedAlias;
  e.similarity = c.similarity;
  e.rawVocabularyCTCScore = finite(r.rawVocabularyCTCScore);
  e.rawOriginalCTCScore = finite(r.rawOriginalCTCScore);
  e.effectiveBoost = finite(r.effectiveBoost);
  e.wordRange = wordRange;
  e.tokenRange = c.tokenRange;
  e.baseTextUTF8Range = baseRange;
  if (std::isfinite(c.spanStartTime)) e.startTime = c.spanStartTime;
  if (std::isfinite(c.spanEndTime)) e.endTime = c.spanEndTime;
  if (r.comparisonWasPerformed) {
    e.comparisonPassed = r.shouldReplace;
    // For a passed comparison "applied" is provisional: `finalizeLegacyOutcomes` changes it if the
    // replacement lost its words to another.
    e.legacyOutcome =
        r.shouldReplace ? LegacyApplicationOutcome::applied : LegacyApplicationOutcome::rejectedByComparison;
  } else {
    e.comparisonPassed = false;
    e.legacyOutcome = LegacyApplicationOutcome::unavailableEvidence;
  }
  const bool missing = !e.rawVocabularyCTCScore || !e.rawOriginalCTCScore || !e.effectiveBoost;
  // With a score missing, the reason could quote an infinite value, so `evidenceReason` gets to
  // replace it.
  e.reason = missing ? evidenceReason(r.reason, r.comparisonWasPerformed, e.comparisonPassed) : r.reason;
  evidence->candidates.push_back(std::move(e));
  return id;
}

bool VR::comesBefore(const PendingReplacement& a, const PendingReplacement& b) {
  // A similarity that is not a number ranks below every other.
  const auto bucket = [](float s) -> long {
    if (std::isnan(s)) return std::numeric_limits<long>::min();
    if (std::isinf(s)) return s > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min() + 1;
    return std::lround(s / 0.05f);
  };
  const long ba = bucket(a.similarity), bb = bucket(b.similarity);
  if (ba != bb) return ba > bb;
  if (a.candidate.spanLength != b.candidate.spanLength) return a.candidate.spanLength < b.candidate.spanLength;
  return a.similarity > b.similarity;
}

// Goes through the replacements from best to worst and keeps each one whose words are still free.
// In addition, the same term may not be kept twice for the same stretch of sound.
std::vector<VR::PendingReplacement> VR::resolveOverlaps(const std::vector<PendingReplacement>& pending,
                                                        const std::set<int>& usedIndices) {
  auto sorted = pending;
  std::stable_sort(sorted.begin(), sorted.end(), comesBefore);
  // True when the term was heard entirely within the time of the words it replaces; a missing
  // range counts as not checked. Such a candidate can push out an unchecked one for the same term.
  const auto frameChecked = [](const PendingReplacement& p) {
    const auto& a = p.result.acousticFrameRange;
    const auto& s = p.result.sourceFrameRange;
    return a && s && a->lower >= s->lower && a->upper <= s->upper;
  };
  const auto overlap = [](const Range& x, const Range& y) { return x.lower < y.upper && y.lower < x.upper; };
  const auto formOf = [](const PendingReplacement& p) { return matchingForm(p.candidate.vocabTerm); };
  std::vector<PendingReplacement> kept;
  std::set<int> claimed = usedIndices;
  for (auto& R : sorted) {
    const auto k = formOf(R);
    std::vector<std::size_t> displaced;
    std::set<int> freed;
    if (frameChecked(R)) {
      const std::set<int> S(R.candidate.spanIndices.begin(), R.candidate.spanIndices.end());
      for (std::size_t j = 0; j < kept.size(); ++j) {
        const auto& A = kept[j];
        // Only a kept candidate that is unchecked, has the same term and overlaps in sound can be
        // displaced.
        if (frameChecked(A) || !A.result.acousticFrameRange || formOf(A) != k ||
            !overlap(*A.result.acousticFrameRange, *R.result.acousticFrameRange))
          continue;
        // Candidates that share words are left to the test on claimed words below, where the one
        // already kept wins.
        if (std::any_of(A.candidate.spanIndices.begin(), A.candidate.spanIndices.end(),
                        [&](int i) { return S.contains(i); }))
          continue;
        displaced.push_back(j);
        freed.insert(A.candidate.spanIndices.begin(), A.candidate.spanIndices.end());
      }
    } else if (R.result.acousticFrameRange) {
      // An unchecked candidate gives way when its term is already kept for overlapping sound, so
      // one utterance is not written twice.
      const bool lost = std::any_of(kept.begin(), kept.end(), [&](const PendingReplacement& A) {
        return A.result.acousticFrameRange && formOf(A) == k &&
               overlap(*A.result.acousticFrameRange, *R.result.acousticFrameRange);
      });
      if (lost) continue;
    }
    // This test comes before the removals, so a candidate that fails it displaces nothing.
    if (std::any_of(R.candidate.spanIndices.begin(), R.candidate.spanIndices.end(),
                    [&](int i) { return claimed.contains(i) && !freed.contains(i); }))
      continue;
    // Erasing from the back keeps the smaller indices valid: with 0 and 2 marked, 2 goes first.
    for (auto it = displaced.rbegin(); it != displaced.rend(); ++it) {
      // The released words become available to candidates that follow in the order.
      for (int i : kept[*it].candidate.spanIndices) claimed.erase(i);
      kept.erase(kept.begin() + static_cast<long>(*it));
    }
    claimed.insert(R.candidate.spanIndices.begin(), R.candidate.spanIndices.end());
    kept.push_back(std::move(R));
  }
  return kept;
}

// Touches only records whose comparison passed: those not applied lost their words or their sound
// to another candidate. Rejected and unavailable records keep their outcome.
void VR::finalizeLegacyOutcomes(std::vector<CandidateEvidence>& records, const std::set<int>& appliedIDs) {
  for (auto& r : records)
    if (r.comparisonPassed)
      r.legacyOutcome = appliedIDs.contains(r.candidateID) ? LegacyApplicationOutcome::applied
                                                           : LegacyApplicationOutcome::supersededByOverlap;
}

}  // namespace sonetrakit
