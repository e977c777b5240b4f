// The terms a recognised word may stand for, the terms already written in a
// transcript and the frames a term is scored over, and the constrained-CTC
// comparison that decides whether a term replaces the recognised words.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"
#include "Sonetrakit/Ctc/CtcDPAlgorithm.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"
#include "Sonetrakit/Foundation/Language.hpp"

namespace sonetrakit {

namespace testo = fondamenta::testo;
using VR = VocabularyRescorer;

namespace {

// Finds vocabulary terms that resemble recognised words by spelling, then decides from the CTC
// log-probabilities whether a term replaces them. The candidate search turns a word and its
// followers into term matches. The exact occurrences of terms in the transcript are collected
// separately, and they both veto candidates that would damage them and narrow the frames a term is
// scored over. The comparison joins these parts: it takes the narrowed window, carries a
// possessive ending over to the term, scores term and recognised phrase, adds the boost and
// reports the outcome. Ranges hold word indices, so occurrences and comparison must use the same
// word list.
constexpr float noScore = -std::numeric_limits<float>::infinity();

// ASCII text takes its byte count as the character count, which spares decoding it.
std::size_t characters(std::string_view s) { return testo::eAscii(s) ? s.size() : testo::contaCaratteri(s); }

std::vector<std::string> wordSplit(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last word is flushed without a separate case.
  // Runs of spaces yield no empty pieces: "a  b" gives "a" and "b".
  for (std::size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == ' ') {
      if (i > start) out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// The range is half-open, and `to` must not exceed the number of words.
std::string joinedRange(const std::vector<std::string>& words, std::size_t from, std::size_t to, const char* sep) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += sep;
    out += words[i];
  }
  return out;
}

// The matching form keeping letters and numbers only.
std::string letterDigitKey(std::string_view text) {
  const auto m = VR::matchingForm(text);
  std::string out;
  for (auto c : testo::Caratteri(m))
    if (testo::eLettera(c) || testo::eNumero(c)) out += c;
  return out;
}

// Counting is by character, not byte: the tail's byte length fixes the cut, so a multi-byte
// character at the end is removed whole.
std::string dropLastCharacters(std::string_view s, std::size_t k) {
  const auto tail = testo::suffissoCaratteri(s, k);
  return std::string(s.substr(0, s.size() - tail.size()));
}

// The matching form without a final 's or s'.
std::string withoutPossessive(std::string_view s) {
  auto m = VR::matchingForm(s);
  // For 's both characters go, while for s' only the apostrophe does, because there the s belongs
  // to the word: "anna's" becomes "anna", "james'" becomes "james".
  if (m.ends_with("'s")) return m.substr(0, m.size() - 2);
  if (m.ends_with("s'")) return m.substr(0, m.size() - 1);
  return m;
}

// Penalises a glued phrase whose length differs from the term's: lengths 4 and 9 give sqrt(4/9),
// about 0.67, and equal lengths give 1. Callers pass a non-empty first text, so 0/0 does not
// arise.
float lengthFactor(std::string_view g, std::string_view t) {
  const auto a = static_cast<float>(characters(g)), b = static_cast<float>(characters(t));
  return std::sqrt(std::min(a, b) / std::max(a, b));
}

// A frame position as an index: truncated toward zero, kept within a range
// where the window arithmetic cannot overflow (no number counts as 0).
int frameIndex(double x) {
  if (std::isnan(x)) return 0;
  // Clamping comes before the cast because converting a double outside int's range is undefined.
  // Two clamped values add up to at most 2e9, which still fits in a 32-bit int.
  return static_cast<int>(std::clamp(x, -1e9, 1e9));
}

// Both ranges are half-open, so [2,4) and [4,6) do not overlap. The last two tests are needed for
// empty ranges: [3,3) would otherwise count as overlapping [2,5).
bool overlapsSpan(VR::Range r, int first, int end) {
  return r.lower < end && first < r.upper && r.lower != r.upper && first != end;
}

}  // namespace

// ---- Candidate search ----

std::vector<VR::CandidateMatch> VR::findCandidateMatches(const std::string& word,
                                                         const std::vector<std::string>& following,
                                                         std::optional<float> lowestThreshold,
                                                         float defaultThreshold) const {
  // The word is tried alone, glued to one or two followers, and joined to up to three followers
  // with spaces. Each hit records how many words it spans, starting at `word`, so the caller can
  // map it back to positions.
  std::vector<CandidateMatch> out;
  if (word.empty()) return out;
  const std::size_t k = std::min<std::size_t>(following.size(), 3);
  const auto thresholdOf = [&](const CustomVocabularyTerm& t) { return t.minSimilarity.value_or(defaultThreshold); };
  // The term's own threshold wins over the default, and a score that is not a number fails the
  // comparison and is dropped.
  const auto add = [&](const CustomVocabularyTerm& t, float score, int span) {
    if (score >= thresholdOf(t)) out.push_back({t, score, span});
  };
  if (useBKTree && bkTree) {
    // The tree is searched with the lowest threshold of the whole vocabulary, so that a lenient
    // term is not lost to a radius computed from the stricter default. `add` then applies each
    // term's own threshold.
    const float s = std::min(lowestThreshold.value_or(defaultThreshold), defaultThreshold);
    const auto radius = [&](const std::string& x, int cap) {
      // Turns a similarity threshold into an edit-distance radius. Eight characters at 0.75 allow
      // 8 * 0.25 = 2 edits; texts under three characters count as three.
      const float r = static_cast<float>(std::max<std::size_t>(characters(x), 3)) * (1.0f - s);
      // A threshold that is not a number finds nothing.
      if (std::isnan(r)) return -1;
      // The clamp keeps the conversion to int defined even for an infinite threshold; the cap then
      // bounds the cost of the search.
      return std::min(static_cast<int>(std::clamp(r, -1.0f, 1e6f)), cap);
    };
    for (const auto& r : bkTree->search(word, radius(word, bkTreeMaxDistance)))
      add(r.term, stringSimilarity(word, r.normalizedText), 1);
    if (k >= 1 && !following[0].empty()) {
      // Gluing finds a one-word term that was recognised as two words, such as "data" and "base"
      // for "database".
      const auto g = word + following[0];
      for (const auto& r : bkTree->search(g, radius(g, bkTreeMaxDistance)))
        add(r.term, stringSimilarity(g, r.normalizedText) * lengthFactor(g, r.normalizedText), 2);
    }
    if (k >= 2 && !following[0].empty() && !following[1].empty()) {
      const auto g = word + following[0] + following[1];
      // Three glued words are tried only from six characters on, so that a few tiny words do not
      // match a short term by chance.
      if (characters(g) >= 6)
        for (const auto& r : bkTree->search(g, radius(g, bkTreeMaxDistance)))
          add(r.term, stringSimilarity(g, r.normalizedText) * lengthFactor(g, r.normalizedText), 3);
    }
    if (k >= 1)
      for (std::size_t n = 2; n <= std::min<std::size_t>(k, 3) + 1; ++n) {
        // Here n counts the word itself, so n = 2 adds one follower and n = 4 adds three. Spaced
        // phrases get a radius one edit wider than glued ones and no length factor.
        const auto p = word + " " + joinedRange(following, 0, n - 1, " ");
        for (const auto& r : bkTree->search(p, radius(p, bkTreeMaxDistance + 1)))
          add(r.term, stringSimilarity(p, r.normalizedText), static_cast<int>(n));
      }
  } else {
    // Without a tree each term's text is normalized and compared directly. One-word terms are
    // tried against the word and its glued forms, terms of several words only against spaced
    // phrases.
    for (const auto& term : vocabulary.terms) {
      const auto t = normalizeForMatching(term.text);
      if (t.empty()) continue;
      const auto words = wordSplit(t);
      if (words.size() == 1) {
        add(term, stringSimilarity(word, t), 1);
        if (k >= 1 && !following[0].empty()) {
          const auto g = word + following[0];
          add(term, stringSimilarity(g, t) * lengthFactor(g, t), 2);
        }
        if (k >= 2 && !following[0].empty() && !following[1].empty()) {
          const auto g = word + following[0] + following[1];
          if (characters(g) >= 6) add(term, stringSimilarity(g, t) * lengthFactor(g, t), 3);
        }
      } else if (k >= 1) {
        // m counts the followers only, hence the span of m + 1.
        for (std::size_t m = 1; m <= std::min<std::size_t>(k, 3); ++m)
          add(term, stringSimilarity(word + " " + joinedRange(following, 0, m, " "), t), static_cast<int>(m) + 1);
      }
    }
  }
  // The best similarity comes first and, among equals, the longer span; remaining ties keep the
  // order in which they were found. `add` has kept out values that are not numbers, which would
  // break the ordering the sort relies on.
  std::stable_sort(out.begin(), out.end(), [](const CandidateMatch& a, const CandidateMatch& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    return a.spanLength > b.spanLength;
  });
  return out;
}

// ---- Exact occurrences, the occurrence guard, frame windows, possessives ----

VR::ExactOccurrences VR::findExactTermOccurrences(const std::vector<WordTiming>& words,
                                                  const std::vector<CustomVocabularyTerm>& terms) {
  // Terms are grouped by word count so that each window length is slid over the transcript once.
  // Terms with no words, or with more words than the transcript, cannot occur and are left out.
  std::map<std::size_t, std::set<std::string>> byCount;
  for (const auto& t : terms) {
    auto m = matchingForm(t.text);
    const auto n = wordSplit(m).size();
    if (n == 0 || n > words.size()) continue;
    byCount[n].insert(std::move(m));
  }
  std::vector<std::string> forms;
  forms.reserve(words.size());
  for (const auto& w : words) forms.push_back(matchingForm(w.word));
  std::set<Range> ranges;
  ExactOccurrences out;
  for (const auto& [n, set] : byCount)
    for (std::size_t s = 0; s + n <= words.size(); ++s) {
      std::string window;
      for (std::size_t i = s; i < s + n; ++i) {
        // A word with an empty matching form adds no text but still takes a place in the window,
        // so the range covers it.
        if (forms[i].empty()) continue;
        if (!window.empty()) window.push_back(' ');
        window += forms[i];
      }
      // A possessive window is also looked up without its ending, so "anna's" counts as an
      // occurrence of "anna". The three-character minimum keeps a bare "'s" from being reduced to
      // nothing.
      std::vector<std::string> lookups{window};
      if (characters(window) >= 3) {
        if (window.ends_with("'s")) lookups.push_back(window.substr(0, window.size() - 2));
        else if (window.ends_with("s'")) lookups.push_back(window.substr(0, window.size() - 1));
      }
      const Range r{static_cast<int>(s), static_cast<int>(s + n)};
      for (const auto& form : lookups)
        if (set.contains(form)) {
          // The set reports a range once even when both lookups hit, while the map files it under
          // the vocabulary form that matched, not under the words as written.
          ranges.insert(r);
          out.occurrencesByTerm[form].push_back(r);
        }
    }
  for (auto& [key, list] : out.occurrencesByTerm)
    std::stable_sort(list.begin(), list.end(), [](Range a, Range b) { return a.lower < b.lower; });
  out.occurrenceRanges.assign(ranges.begin(), ranges.end());
  return out;
}

// Protects terms that are already written correctly. A candidate may cover an exact occurrence
// only if it covers all of it and the replacement contains the same letters and digits in the
// corresponding place.
bool VR::isCompatibleWithExactOccurrences(const CTCMatchCandidate& c, const std::vector<Range>& occurrenceRanges,
                                          const std::vector<WordTiming>& words) {
  if (c.spanIndices.empty()) return false;
  const int first = c.spanIndices.front(), end = c.spanIndices.back() + 1;
  const auto termKey = letterDigitKey(possessiveAdjustedTerm(c.vocabTerm, c.originalPhrase));
  for (const auto& r : occurrenceRanges) {
    if (!overlapsSpan(r, first, end)) continue;
    // Replacing only part of an occurrence would break it up.
    if (r.lower < first || r.upper > end) return false;
    std::string joinedWords;
    for (int i = r.lower; i < r.upper; ++i) joinedWords += words[static_cast<std::size_t>(i)].word;
    const auto key = letterDigitKey(joinedWords);
    if (key.empty()) continue;
    if (termKey.empty()) return false;
    bool consistent = false;
    for (std::size_t from = 0; !consistent;) {
      const auto at = termKey.find(key, from);
      if (at == std::string::npos) break;
      // The position must agree at both ends: the key starts the term exactly when the occurrence
      // starts the span, and ends it exactly when the occurrence ends the span. With "new york"
      // written at the start of the span "new york citty" and the term "new york city", "newyork"
      // is found at 0 and stops before the end, as the occurrence does, so it is consistent.
      consistent = ((at == 0) == (r.lower == first)) && ((at + key.size() == termKey.size()) == (r.upper == end));
      // The search resumes one whole character further on, so overlapping finds are tried too
      // ("aa" in "aaa" at 0 and 1) and the offset does not fall inside a multi-byte character.
      from = at + testo::prefissoCaratteri(std::string_view(termKey).substr(at), 1).size();
    }
    if (!consistent) return false;
  }
  return true;
}

VR::FrameWindow VR::termFrameWindow(const CTCMatchCandidate& c, const std::vector<WordTiming>& words,
                                    const std::map<std::string, std::vector<Range>>& occurrencesByTerm, int frameCount,
                                    double frameDuration, double margin) {
  // The window begins as the span widened by the margin, then shrinks so that the term is not
  // scored on the sound of an occurrence already written nearby. The caller must have checked that
  // the frame duration is positive and the times finite.
  const int marginFrames = frameIndex(margin / frameDuration);
  int startFrame = std::max(0, frameIndex(c.spanStartTime / frameDuration) - marginFrames);
  int endFrame = std::min(frameCount, frameIndex(c.spanEndTime / frameDuration) + marginFrames);
  if (c.spanIndices.empty()) return {startFrame, std::max(startFrame, endFrame), false};
  const int first = c.spanIndices.front(), end = c.spanIndices.back() + 1;
  const auto termMatching = matchingForm(c.vocabTerm);
  const auto termWords = wordSplit(termMatching);
  std::vector<std::string> spanWords;
  for (int i = first; i < end; ++i)
    for (auto& piece : wordSplit(matchingForm(words[static_cast<std::size_t>(i)].word)))
      spanWords.push_back(std::move(piece));
  std::vector<Range> neighbours;
  for (const auto& [key, ranges] : occurrencesByTerm) {
    if (key == termMatching) {
      // The term is already written inside the span, so the window is empty. `windowScore` then
      // gives no score and the term cannot win.
      for (const auto& r : ranges)
        if (overlapsSpan(r, first, end)) return {startFrame, startFrame, false};
      neighbours.insert(neighbours.end(), ranges.begin(), ranges.end());
      continue;
    }
    const auto keyWords = wordSplit(key);
    const std::size_t q = keyWords.size();
    if (q >= termWords.size()) continue;
    // Finds a shorter written term that forms the beginning of this one while the span lacks that
    // beginning. For the term "new york", the span "yorke" and "new" written before it, the window
    // must not reach back into the sound of "new".
    const bool prefix = std::equal(keyWords.begin(), keyWords.end(), termWords.begin()) &&
                        !std::equal(spanWords.begin(), spanWords.begin() + std::min(q, spanWords.size()),
                                    termWords.begin(), termWords.begin() + std::min(q, spanWords.size()));
    // The mirror case at the end of the term; a span with fewer words than the key counts as
    // lacking that ending.
    const bool suffix = std::equal(keyWords.begin(), keyWords.end(), termWords.end() - static_cast<long>(q)) &&
                        !(spanWords.size() >= q && std::equal(spanWords.end() - static_cast<long>(q), spanWords.end(),
                                                              termWords.end() - static_cast<long>(q)));
    for (const auto& r : ranges) {
      if (overlapsSpan(r, first, end)) continue;
      if ((prefix && r.upper <= first) || (suffix && r.lower >= end)) neighbours.push_back(r);
    }
  }
  bool adjacent = false;
  for (const auto& r : neighbours) {
    if (r.lower == r.upper) continue;
    const double t0 = words[static_cast<std::size_t>(r.lower)].startTime;
    const double t1 = words[static_cast<std::size_t>(r.upper - 1)].endTime;
    // An occurrence that shares more than a millisecond with the span is ignored, since clipping
    // to it would cut away the span's own frames.
    if (std::min(c.spanEndTime, t1) - std::max(c.spanStartTime, t0) > 0.001) continue;
    // Adjacent means next to the span in word order and also no further away in time than the
    // margin. The comparison uses this flag to withhold the boost.
    if ((r.upper == first || r.lower == end) && std::max(t0 - c.spanEndTime, c.spanStartTime - t1) <= margin + 0.001)
      adjacent = true;
    // Overlapping ranges were excluded earlier, so an occurrence ending beyond the first span word
    // lies after the span and lowers the end; others raise the start. The millisecond absorbs
    // rounding: a boundary at 1.60 s with 0.08 s frames gives frame 20 for both floor and ceil.
    if (r.upper > first) endFrame = std::min(endFrame, frameIndex(std::floor((t0 + 0.001) / frameDuration)));
    else startFrame = std::max(startFrame, frameIndex(std::ceil((t1 - 0.001) / frameDuration)));
  }
  // Clipping from both sides can make the bounds cross; the result is then an empty window rather
  // than a negative one.
  return {startFrame, std::max(startFrame, endFrame), adjacent};
}

// When the recognised phrase ends in a possessive, the term receives the same ending, so that the
// replacement keeps the grammar and is scored on what was spoken. In doubtful cases the term comes
// back unchanged.
std::string VR::possessiveAdjustedTerm(const std::string& term, const std::string& originalPhrase) {
  const auto chars = testo::caratteri(originalPhrase);
  // Both apostrophes survive the trimming because they may carry the possessive.
  const auto trimmable = [](std::string_view c) { return testo::ePunteggiatura(c) && c != "'" && c != "\u2019"; };
  std::size_t a = 0, b = chars.size();
  while (a < b && trimmable(chars[a])) ++a;
  while (b > a && trimmable(chars[b - 1])) --b;
  std::string T;
  for (std::size_t i = a; i < b; ++i) T += chars[i];
  std::string L = T;
  // The curly apostrophe takes three bytes in UTF-8, hence the length 3. Only the copy used for
  // testing is changed; `chars` keeps the spelling that is appended later.
  for (std::size_t at; (at = L.find("\u2019")) != std::string::npos;) L.replace(at, 3, "'");
  L = testo::minuscolo(L);
  std::size_t k;
  if (L.ends_with("'s")) k = 2;
  else if (L.ends_with("s'")) k = 1;
  else return term;
  if (b - a < 3) return term;
  const auto NT = matchingForm(term);
  if (NT.ends_with("'s") || NT.ends_with("'")) return term;
  const auto S = dropLastCharacters(matchingForm(T), k);
  const auto sWords = wordSplit(S);
  // With several words, the ending is carried over only if the whole stem is closer to the term
  // than the stem without its first word. Otherwise that word does not help the match and the term
  // stays as it is.
  if (sWords.size() >= 2) {
    const auto ntKey = letterDigitKey(NT);
    const float whole = stringSimilarity(letterDigitKey(S), ntKey);
    const float rest = stringSimilarity(letterDigitKey(joinedRange(sWords, 1, sWords.size(), " ")), ntKey);
    if (!(whole > rest)) return term;
  }
  if (k == 2) {
    // A term ending in s may have been heard as a possessive. For "windows" recognised as
    // "window's" the stem "window" is 0 edits from the term without its s and 1 from the full
    // term, so the 's is the term's own ending and nothing is added.
    if (NT.ends_with("s")) {
      const int d1 = StringUtils::levenshteinDistance(S, dropLastCharacters(NT, 1));
      const int d2 = StringUtils::levenshteinDistance(S, NT);
      if (d1 < d2) return term;
    }
    return term + std::string(chars[b - 2]) + std::string(chars[b - 1]);
  }
  // After s' only a term that itself ends in s takes the apostrophe.
  return NT.ends_with("s") ? term + "'" : term;
}

// ---- Constrained-CTC comparison ----

VR::WindowScore VR::windowScore(const LogProbs& logProbs, const std::vector<int>& tokens, int a, int b, int blankId) {
  // Scores the tokens at their best alignment inside frames [a, b). The caller must have clipped
  // the bounds to the rows of `logProbs`, because they are used as iterator offsets below.
  if (tokens.empty() || b <= a) return {noScore, std::nullopt};
  const int rows = b - a;
  const int K = static_cast<int>(tokens.size());
  // CTC needs at least one frame for each token.
  if (rows < K) return {noScore, std::nullopt};
  const LogProbs window(logProbs.begin() + a, logProbs.begin() + b);
  const auto paths = CtcDPAlgorithm::bestPathsByEndFrame(window, tokens, blankId);
  float best = CtcDPAlgorithm::NEG;
  int bestRow = 0;
  // No path can end before K rows have been used. The strict comparison keeps the earliest end
  // among equal scores.
  for (int r = K; r <= rows; ++r)
    if (paths.scores[static_cast<std::size_t>(r)] > best) {
      best = paths.scores[static_cast<std::size_t>(r)];
      bestRow = r;
    }
  // A best row at or below the reachability limit means no path aligns the
  // tokens here: that is no score at all, never a very low finite one, so a
  // longer unreachable term cannot outscore an unreachable original.
  if (best <= CtcDPAlgorithm::reachabilityLimit) return {noScore, std::nullopt};
  // Averaging over the tokens makes spellings of different length comparable: a path score of -12
  // over 4 tokens becomes -3. Tokens that are all wildcards keep the raw score.
  const int count = CtcDPAlgorithm::nonWildcardCount(tokens);
  const float score = count >= 1 ? best / static_cast<float>(count) : best;
  const auto r = static_cast<std::size_t>(bestRow);
  // The path bounds count from the start of the window, so adding `a` turns them into frames of
  // the whole recording.
  return {score, Range{paths.starts[r] + a, paths.ends[r] + a}};
}

VR::CTCMatchResult VR::compareCTCScores(const CTCMatchCandidate& c, const std::vector<WordTiming>& words,
                                        const std::map<std::string, std::vector<Range>>& occurrencesByTerm,
                                        const LogProbs& logProbs, double frameDuration, float cbw,
                                        double margin) const {
  // Frames cannot be placed without a positive frame duration and finite times.
  if (!(frameDuration > 0) || !std::isfinite(frameDuration) || !std::isfinite(c.spanStartTime) ||
      !std::isfinite(c.spanEndTime) || !std::isfinite(margin)) {
    CTCMatchResult r;
    r.originalScore = noScore;
    r.boostedVocabScore = noScore;
    r.replacement = c.vocabTerm;
    r.reason = "Invalid frame timing";
    return r;
  }
  const int frames = static_cast<int>(logProbs.size());
  const int blank = spotter.blankId;
  const auto window = termFrameWindow(c, words, occurrencesByTerm, frames, frameDuration, margin);
  // The start may lie beyond the last frame; the window is then empty and `windowScore` returns
  // before it touches a row.
  const int ta = std::max(window.startFrame, 0), tb = std::min(window.endFrame, frames);
  const auto adjusted = possessiveAdjustedTerm(c.vocabTerm, c.originalPhrase);
  // The stored tokens spell the plain term, so a possessive form has to be encoded again.
  const auto primary = (adjusted == c.vocabTerm || !ctcTokenizer) ? c.vocabTokens : ctcTokenizer->encode(adjusted);
  auto term = windowScore(logProbs, primary, ta, tb, blank);
  const auto acoustic = [](const WindowScore& w) -> std::optional<Range> {
    if (w.alignment && w.alignment->lower < w.alignment->upper) return w.alignment;
    return std::nullopt;
  };
  const auto earlyExit = [&](std::string reason) {
    CTCMatchResult r;
    r.originalScore = noScore;
    r.boostedVocabScore = term.score;
    if (std::isfinite(term.score)) r.rawVocabularyCTCScore = term.score;
    r.replacement = c.vocabTerm;
    r.reason = std::move(reason);
    return r;
  };
  if (!ctcTokenizer) {
    if (debugMode) logger.debug("  [WARN] No tokenizer - skipping CTC comparison for '" + c.originalPhrase + "'");
    return earlyExit("No tokenizer available");
  }
  auto chosen = primary;
  auto acousticRange = acoustic(term);
  // The term may follow the previous sound without a word boundary, so it is also scored without
  // the leading marker. The better variant supplies score, tokens and alignment together; a tie
  // keeps the first.
  const auto alternate = ctcTokenizer->encodeWithoutLeadingMarker(adjusted);
  if (!alternate.empty() && alternate != primary) {
    const auto alt = windowScore(logProbs, alternate, ta, tb, blank);
    if (alt.score > term.score) {
      term = alt;
      chosen = alternate;
      acousticRange = acoustic(alt);
    }
  }
  const auto originalTokens = ctcTokenizer->encode(c.originalPhrase);
  if (originalTokens.empty()) {
    if (debugMode) logger.debug("  [WARN] Empty tokens for '" + c.originalPhrase + "' - skipping");
    return earlyExit("Empty tokens for original phrase");
  }
  const int marginFrames = frameIndex(margin / frameDuration);
  // The recognised phrase keeps the full margin on both sides; only the term's window is narrowed
  // by neighbouring occurrences.
  const int oa = std::max(0, frameIndex(c.spanStartTime / frameDuration) - marginFrames);
  const int ob = std::min(frames, frameIndex(c.spanEndTime / frameDuration) + marginFrames);
  const auto original = windowScore(logProbs, originalTokens, oa, ob, blank);

  float boost = config.adaptiveCbw(cbw, static_cast<int>(chosen.size()));
  const bool adjacentGate = window.adjacentOccurrence && !isNearExactMatch(c);
  const bool confidentGate = config.confidentWordBiasGate && !isCloseMatch(c) && allSpanWordsConfident(c, words);
  // Either gate takes away a positive boost but leaves a negative one in force, so the term must
  // win on sound alone.
  if (adjacentGate || confidentGate) boost = std::min(boost, 0.0f);
  const float boosted = term.score + boost;
  // A tie keeps the recognised words. A term without an alignment scores minus infinity and cannot
  // win, while a finite term beats a phrase that could not be aligned.
  const bool replace = boosted > original.score;

  CTCMatchResult r;
  r.shouldReplace = replace;
  r.comparisonWasPerformed = true;
  r.originalScore = original.score;
  r.boostedVocabScore = boosted;
  if (std::isfinite(term.score)) r.rawVocabularyCTCScore = term.score;
  if (std::isfinite(original.score)) r.rawOriginalCTCScore = original.score;
  if (std::isfinite(boost)) r.effectiveBoost = boost;
  const auto phraseWords = wordSplit(c.originalPhrase);
  r.replacement = applyLeadingCapitalization(phraseWords.empty() ? c.originalPhrase : phraseWords.front(), adjusted);
  // `evidenceReason` recognises a comparison by the " > " or " <= " written here, so the two must
  // change together.
  r.reason = fmt::format("{}: '{}'={:.2f} {} '{}'={:.2f}", c.spanLength < 2 ? "CTC-vs-CTC" : "CTC-vs-CTC (multi-word)",
                         adjusted, boosted, replace ? ">" : "<=", c.originalPhrase, original.score);
  r.acousticFrameRange = acousticRange;
  // The source range covers the span's own time without margin: 1.60 to 2.40 s at 0.08 s per frame
  // gives 20 to 30. Overlap resolution checks the acoustic range against it.
  const int lower = frameIndex(std::floor((c.spanStartTime + 0.001) / frameDuration));
  r.sourceFrameRange = Range{lower, std::max(lower, frameIndex(std::ceil((c.spanEndTime - 0.001) / frameDuration)))};
  if (debugMode) {
    logger.debug(fmt::format("  {}'{}' vs '{}' (sim={:.2f}, span={})", c.spanLength >= 2 ? "[MULTI] " : "",
                             c.originalPhrase, c.vocabTerm, c.similarity, c.spanLength));
    logger.debug(fmt::format("    TDT span: [{:.2f}-{:.2f}s]", c.spanStartTime, c.spanEndTime));
    logger.debug(fmt::format("    CTC('{}'): {:.2f}", c.originalPhrase, original.score));
    logger.debug(fmt::format("    CTC('{}' [{}]): {:.2f} + cbw=effective={:.2f} (base={}, tokens={}) = {:.2f}",
                             adjusted, chosen == primary ? "boundary" : "no-boundary", term.score, boost,
                             decimalText(cbw), chosen.size(), boosted));
    logger.debug(fmt::format("    -> {} (vocab {} original)", replace ? "REPLACE" : "KEEP", replace ? ">" : "<="));
  }
  return r;
}

// Near-exact means full similarity, or at most one edit from the term or its matched alias once
// possessive endings are removed.
bool VR::isNearExactMatch(const CTCMatchCandidate& c) {
  if (c.similarity == 1.0f) return true;
  const auto original = withoutPossessive(c.originalPhrase);
  if (StringUtils::levenshteinDistance(withoutPossessive(c.vocabTerm), original) < 2) return true;
  return c.matchedAlias && StringUtils::levenshteinDistance(withoutPossessive(*c.matchedAlias), original) < 2;
}

bool VR::isCloseMatch(const CTCMatchCandidate& c) {
  if (c.similarity >= ContextBiasingConstants::closeMatchMinSimilarity) return true;
  const auto original = testo::minuscolo(withoutPossessive(c.originalPhrase));
  const auto close = [&](const std::string& text) {
    const auto t = testo::minuscolo(withoutPossessive(text));
    const auto m = std::max(testo::contaCaratteri(t), testo::contaCaratteri(original));
    if (m == 0) return true;
    // Distance is measured against the longer text: one edit in eight characters gives 1 - 1/8 =
    // 0.875.
    return 1.0f - static_cast<float>(StringUtils::levenshteinDistance(t, original)) / static_cast<float>(m) >=
           ContextBiasingConstants::closeMatchMinSimilarity;
  };
  return close(c.vocabTerm) || (c.matchedAlias && close(*c.matchedAlias));
}

bool VR::allSpanWordsConfident(const CTCMatchCandidate& c, const std::vector<WordTiming>& words) {
  if (c.spanIndices.empty()) return false;
  for (int i : c.spanIndices) {
    if (i < 0 || i >= static_cast<int>(words.size())) return false;
    const auto& m = words[static_cast<std::size_t>(i)].minConfidence;
    // Every word needs a known confidence at or above the minimum; a missing one or one that is
    // not a number makes the whole span unconfident.
    if (!m || !(*m >= ContextBiasingConstants::confidentWordMinConfidence)) return false;
  }
  return true;
}

std::string VR::evidenceReason(const std::string& reason, bool comparisonWasPerformed, bool shouldReplace) {
  // Only comparison reasons quote scores, which may be infinite. They give way to a plain
  // sentence, and other reasons pass through unchanged.
  if (reason.find(" > ") == std::string::npos && reason.find(" <= ") == std::string::npos) return reason;
  if (!comparisonWasPerformed) return "CTC comparison unavailable: required finite score evidence was missing";
  return std::string("CTC comparison ") + (shouldReplace ? "passed" : "rejected") +
         ": one or more finite diagnostic scores were unavailable";
}

}  // namespace sonetrakit
