#pragma once
// Frame-level CTC output to text: prefix beam search with an optional word
// bigram model, best-path (greedy) decoding, and token ids to text. Pure
// functions; nothing throws.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/MultiArray.hpp"
#include "Sonetrakit/Ctc/ARPALanguageModel.hpp"

namespace sonetrakit {

using CtcVocabulary = std::map<int, std::string>;
using CtcRows = std::vector<std::vector<float>>;

struct CtcBeam {
  std::vector<int> prefix;
  float pBlank = 0;
  float pNonBlank = 0;
  float lmScore = 0;
  std::vector<std::string> wordPieces;
  std::optional<std::string> prevWord;

  float acousticScore() const;
  float totalScore() const { return acousticScore() + lmScore; }
  std::optional<int> lastToken() const;
};

// ln(e^a + e^b) in single precision; −∞ when both are −∞, never NaN.
float logSumExp(float a, float b);

// Beams with the word in progress scored by the model (copies, any order).
std::vector<CtcBeam> finalizeBeams(const std::vector<CtcBeam>& beams, const ARPALanguageModel* languageModel,
                                   float lmWeight, float wordBonus);

// Negative widths and candidate counts count as 0 (only the empty text or
// blank paths survive); rows shorter than the first are read as −∞ beyond
// their end.
std::string ctcPrefixBeamSearch(const CtcRows& logProbs, const CtcVocabulary& vocabulary,
                                const ARPALanguageModel* languageModel, int beamWidth, int blankId, float lmWeight,
                                float wordBonus, int tokenCandidates);
// [1, T, V, ...]: frame t, class v read at index [0, t, v, 0...] through the
// array's strides whatever its element type; fewer than three dimensions
// give the empty text.
std::string ctcPrefixBeamSearch(const piattaforma::mlcore::MultiArray& logProbs, const CtcVocabulary& vocabulary,
                                const ARPALanguageModel* languageModel, int beamWidth, int blankId, float lmWeight,
                                float wordBonus, int tokenCandidates);

std::string ctcGreedyDecode(const CtcRows& logProbs, const CtcVocabulary& vocabulary, int blankId);
std::string ctcGreedyDecode(const piattaforma::mlcore::MultiArray& logProbs, const CtcVocabulary& vocabulary,
                            int blankId);

// Pieces concatenated, "▁" to spaces, spaces and tabs trimmed (line feeds stay).
std::string ctcTokensToText(const std::vector<int>& tokenIds, const CtcVocabulary& vocabulary);

}  // namespace sonetrakit
