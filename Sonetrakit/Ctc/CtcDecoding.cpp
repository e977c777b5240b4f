/*
 * Turns frame-level CTC log-probabilities into text, either by a prefix beam search or by taking
 * the best class of each frame. For every frame the search extends each beam into a map keyed by
 * token prefix, where paths that spell the same prefix have their probabilities summed, and then
 * cuts the map back to the beam width. A language model, if given, adds its score whenever a word
 * marker closes a word, and once more at the end for the word still open. Both decoders finish by
 * joining vocabulary pieces into text, and the array overloads copy their input into rows first.
 */
#include "Sonetrakit/Ctc/CtcDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include "Sonetrakit/Ctc/WordMarker.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace sonetrakit {

namespace {

constexpr float negInf = -std::numeric_limits<float>::infinity();

std::string concatenated(const std::vector<std::string>& pieces) {
  std::string s;
  for (const auto& p : pieces) s += p;
  return s;
}

struct Transition {
  float delta = 0;
  std::vector<std::string> pieces;
  std::optional<std::string> prevWord;
};

// Works out the language-model state after adding a token, leaving the beam itself unchanged. With
// pieces "he", "llo" in progress, a marker followed by "wor" scores "hello" against the previous
// word, makes "hello" the new previous word and leaves "wor" in progress. A piece without the
// marker only extends the word, at no cost.
Transition wordTransition(const CtcBeam& beam, int token, const CtcVocabulary& vocabulary,
                          const ARPALanguageModel* lm, float lmWeight, float wordBonus) {
  if (!lm) return {0, beam.wordPieces, beam.prevWord};
  // An id missing from the vocabulary acts as an empty piece, which leaves the word in progress as
  // it is.
  const auto it = vocabulary.find(token);
  const std::string piece = it != vocabulary.end() ? it->second : std::string();
  if (!piece.starts_with(ctcWordMarker)) {
    Transition t{0, beam.wordPieces, beam.prevWord};
    t.pieces.push_back(piece);
    return t;
  }
  Transition t;
  const std::string finished = concatenated(beam.wordPieces);
  // At the start of the text a marker closes no word, so neither score nor bonus is added.
  if (!finished.empty()) {
    const auto prev = beam.prevWord ? std::optional<std::string_view>(*beam.prevWord) : std::nullopt;
    t.delta = lmWeight * lm->score(finished, prev) + wordBonus;
    t.prevWord = finished;
  } else {
    t.prevWord = beam.prevWord;
  }
  const std::string rest = piece.substr(ctcWordMarker.size());
  if (!rest.empty()) t.pieces.push_back(rest);
  return t;
}

using BeamSet = std::map<std::vector<int>, CtcBeam>;

// Adds x to one part of prefix P; a new entry takes the supplied language-model state.
void addMass(BeamSet& next, std::vector<int> prefix, bool blankPart, float x, float lmScore,
             const std::vector<std::string>& pieces, const std::optional<std::string>& prevWord) {
  auto it = next.find(prefix);
  if (it != next.end()) {
    // Blank and non-blank endings are summed apart because a repeated token is treated differently
    // after each. The language-model state already stored is kept, since it follows from the token
    // sequence, which is the same here.
    float& part = blankPart ? it->second.pBlank : it->second.pNonBlank;
    part = logSumExp(part, x);
    return;
  }
  CtcBeam b;
  b.prefix = std::move(prefix);
  // The part not supplied starts at zero probability, so a later sum into it is not distorted.
  b.pBlank = blankPart ? x : negInf;
  b.pNonBlank = blankPart ? negInf : x;
  b.lmScore = lmScore;
  b.wordPieces = pieces;
  b.prevWord = prevWord;
  // The pair builds its key first, so the prefix is copied before the beam is moved from.
  next.emplace(b.prefix, std::move(b));
}

// An id outside the row, including a negative blankId, reads as impossible instead of reaching
// past the vector.
float rowValue(const std::vector<float>& row, int id) {
  return id >= 0 && static_cast<std::size_t>(id) < row.size() ? row[static_cast<std::size_t>(id)] : negInf;
}

// [0, t, v, 0, ...] of an array of at least three dimensions, through its strides.
CtcRows rowsOf(const piattaforma::mlcore::MultiArray& a) {
  const auto& shape = a.shape();
  if (shape.size() < 3 || shape[0] < 1) return {};
  const auto& strides = a.strides();
  CtcRows rows(static_cast<std::size_t>(std::max<std::int64_t>(shape[1], 0)));
  for (std::int64_t t = 0; t < shape[1]; ++t) {
    auto& row = rows[static_cast<std::size_t>(t)];
    row.resize(static_cast<std::size_t>(std::max<std::int64_t>(shape[2], 0)));
    for (std::int64_t v = 0; v < shape[2]; ++v)
      row[static_cast<std::size_t>(v)] = static_cast<float>(a.atOffset(t * strides[1] + v * strides[2]));
  }
  return rows;
}

}  // namespace

// Taking the larger value out first keeps the exponentials from both underflowing: for a = b =
// -1000 the sum is ln 2 - 1000, about -999.31, where a direct exp would give 0. The early returns
// avoid subtracting infinity from infinity, which would give NaN.
float logSumExp(float a, float b) {
  if (a <= negInf) return b;
  if (b <= negInf) return a;
  const float m = a <= b ? b : a;
  return std::log(std::exp(b - m) + std::exp(a - m)) + m;
}

float CtcBeam::acousticScore() const { return logSumExp(pBlank, pNonBlank); }

std::optional<int> CtcBeam::lastToken() const {
  if (prefix.empty()) return std::nullopt;
  return prefix.back();
}

// The last word has no marker after it, so its score and bonus are added here. The pieces stay in
// the beam, so running this twice on the same beams would count that word twice.
std::vector<CtcBeam> finalizeBeams(const std::vector<CtcBeam>& beams, const ARPALanguageModel* languageModel,
                                   float lmWeight, float wordBonus) {
  std::vector<CtcBeam> out = beams;
  if (!languageModel) return out;
  for (auto& b : out) {
    const std::string word = concatenated(b.wordPieces);
    if (word.empty()) continue;
    const auto prev = b.prevWord ? std::optional<std::string_view>(*b.prevWord) : std::nullopt;
    b.lmScore += lmWeight * languageModel->score(word, prev) + wordBonus;
  }
  return out;
}

std::string ctcPrefixBeamSearch(const CtcRows& logProbs, const CtcVocabulary& vocabulary,
                                const ARPALanguageModel* languageModel, int beamWidth, int blankId, float lmWeight,
                                float wordBonus, int tokenCandidates) {
  if (logProbs.empty() || logProbs.front().empty()) return {};
  const int V = static_cast<int>(logProbs.front().size());
  const auto width = static_cast<std::size_t>(std::max(beamWidth, 0));
  const auto candidatesKept = static_cast<std::size_t>(std::max(tokenCandidates, 0));
  std::vector<CtcBeam> current(1);
  // The empty prefix starts with probability 1, all of it in pBlank (0 in log space). Leaving
  // pNonBlank at its default 0 would count it twice.
  current[0].pNonBlank = negInf;
  std::vector<int> candidates;
  for (const auto& row : logProbs) {
    const float b = rowValue(row, blankId);
    candidates.clear();
    for (int id = 0; id < V; ++id)
      if (id != blankId) candidates.push_back(id);
    // The first candidatesKept of a stable sort by value, greater first: the
    // same as a partial sort by (value descending, id ascending).
    const auto kept = std::min(candidatesKept, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
                      [&](int x, int y) {
                        const float a = rowValue(row, x), c = rowValue(row, y);
                        return a > c || (!(c > a) && x < y);
                      });
    candidates.resize(kept);

    BeamSet next;
    for (const auto& beam : current) {
      const float s = beam.acousticScore();
      // A blank leaves the prefix as it is, whichever way the path ended before.
      addMass(next, beam.prefix, true, s + b, beam.lmScore, beam.wordPieces, beam.prevWord);
      for (int c : candidates) {
        const float p = rowValue(row, c);
        const Transition t = wordTransition(beam, c, vocabulary, languageModel, lmWeight, wordBonus);
        auto extended = beam.prefix;
        extended.push_back(c);
        // A repeat of the last token is split by how the path ended. For prefix {5} and candidate
        // 5, paths ending in 5 collapse and stay at {5}, while those ending in a blank grow to {5,
        // 5}. An empty prefix has no last token and takes the other branch.
        if (beam.lastToken() == c) {
          addMass(next, beam.prefix, false, beam.pNonBlank + p, beam.lmScore, beam.wordPieces, beam.prevWord);
          addMass(next, std::move(extended), false, beam.pBlank + p, beam.lmScore + t.delta, t.pieces, t.prevWord);
        } else {
          addMass(next, std::move(extended), false, s + p, beam.lmScore + t.delta, t.pieces, t.prevWord);
        }
      }
    }
    current.clear();
    for (auto& [prefix, beam] : next) current.push_back(std::move(beam));
    // The map hands beams over in prefix order, so the stable sort settles equal scores in favour
    // of the lexicographically smaller prefix.
    std::stable_sort(current.begin(), current.end(),
                     [](const CtcBeam& x, const CtcBeam& y) { return x.totalScore() > y.totalScore(); });
    if (current.size() > width) current.resize(width);
  }
  const auto finals = finalizeBeams(current, languageModel, lmWeight, wordBonus);
  const CtcBeam* chosen = nullptr;
  // Scoring the open word can change the ranking, so the best beam is looked for again. The first
  // of equals wins.
  for (const auto& beam : finals)
    if (!chosen || beam.totalScore() > chosen->totalScore()) chosen = &beam;
  return chosen ? ctcTokensToText(chosen->prefix, vocabulary) : std::string();
}

std::string ctcPrefixBeamSearch(const piattaforma::mlcore::MultiArray& logProbs, const CtcVocabulary& vocabulary,
                                const ARPALanguageModel* languageModel, int beamWidth, int blankId, float lmWeight,
                                float wordBonus, int tokenCandidates) {
  return ctcPrefixBeamSearch(rowsOf(logProbs), vocabulary, languageModel, beamWidth, blankId, lmWeight, wordBonus,
                             tokenCandidates);
}

namespace {

// With firstOfEmpty an empty row counts as class 0. Without it the row is skipped and previous is
// untouched, so equal classes on either side still collapse into one.
std::string greedy(const CtcRows& rows, const CtcVocabulary& vocabulary, int blankId, bool firstOfEmpty) {
  std::vector<int> emitted;
  std::optional<int> previous;
  for (const auto& row : rows) {
    if (row.empty() && !firstOfEmpty) continue;
    int best = 0;
    float bestValue = firstOfEmpty ? negInf : row[0];
    for (std::size_t id = firstOfEmpty ? 0 : 1; id < row.size(); ++id)
      if (row[id] > bestValue) {
        bestValue = row[id];
        best = static_cast<int>(id);
      }
    // Classes 5, 5, blank, 5 emit 5, 5. This works because previous is updated on blanks as well,
    // which separates the repeats.
    if (best != blankId && previous != best) emitted.push_back(best);
    previous = best;
  }
  return ctcTokensToText(emitted, vocabulary);
}

}  // namespace

std::string ctcGreedyDecode(const CtcRows& logProbs, const CtcVocabulary& vocabulary, int blankId) {
  return greedy(logProbs, vocabulary, blankId, false);
}

std::string ctcGreedyDecode(const piattaforma::mlcore::MultiArray& logProbs, const CtcVocabulary& vocabulary,
                            int blankId) {
  return greedy(rowsOf(logProbs), vocabulary, blankId, true);
}

std::string ctcTokensToText(const std::vector<int>& tokenIds, const CtcVocabulary& vocabulary) {
  std::string text;
  for (int id : tokenIds)
    if (const auto it = vocabulary.find(id); it != vocabulary.end()) text += it->second;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // The marker is matched as a whole byte sequence and other bytes are copied singly, so
    // multi-byte characters pass through intact.
    if (text.compare(i, ctcWordMarker.size(), ctcWordMarker) == 0) {
      out += ' ';
      i += ctcWordMarker.size();
    } else {
      out += text[i++];
    }
  }
  // A marker on the first word leaves a leading space, which is removed here.
  return std::string(fondamenta::testo::rifila(out, fondamenta::testo::Insieme::spazi));
}

}  // namespace sonetrakit
