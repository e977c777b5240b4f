#pragma once
// The greedy token-and-duration decoding loop: it walks one chunk's encoder
// frames, asks the joint network for a token and how far to move on, and runs
// the prediction network only after a token. What lasts between chunks lives in
// the caller's TdtDecoderState.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Sonetrakit/Tdt/TdtModelInference.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

namespace sonetrakit {

struct TdtDecoderV3 {
  AppLogger logger{"TDT"};
  ASRConfig config;
  TdtModelInference modelInference;

  // One chunk: start frame from the carried time jump and the shift (or the
  // override), main loop, end flush on the last chunk, then the state committed.
  TdtHypothesis decode(const TdtDecodeArguments& arguments, TdtDecoderState& decoderState);

  // The manager's decode stage: a decoder with fresh options for each window.
  static TdtDecode decodeStage();

  // Decision post-processing, in the order the loop applies it.
  static float clampProbability(float p);
  static void applyScriptFilter(int& token, float& probability, const std::optional<std::vector<int>>& topKIds,
                                const std::optional<std::vector<float>>& topKLogits, std::optional<Language> language,
                                const std::map<int, std::string>* vocabulary, int blankId);
  static void substituteFrenchToken(int& token, float& probability, const std::vector<int>& topKIds,
                                    const std::vector<float>& topKLogits, const std::map<int, std::string>& vocabulary,
                                    int blankId);
  static int durationForBin(int durationBin, const std::vector<int>& durationBins);
  static const std::set<int>& frenchSubstitutionTokenIds();
};

// The configuration the 1024-token versions decode with.
ASRConfig withBlankId1024(const ASRConfig& config);

}  // namespace sonetrakit
