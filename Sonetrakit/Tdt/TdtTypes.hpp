#pragma once
// The offline token-and-duration transducer's values: model versions, the
// prediction network's carried state, a decoding hypothesis and the length
// policies one window can be inferred under.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/MultiArray.hpp"

namespace sonetrakit {

enum class AsrModelVersion { v2, v3, nerix, ultra, tarsil2, tarsil25, vask3, vask3Clean, tdtCtc110m, tdtJa };
std::string caseName(AsrModelVersion version);
// v3 to vask3Clean: script filtering and empty-decode recovery apply.
bool isV3Family(AsrModelVersion version);

struct TdtDecoderState {
  std::shared_ptr<piattaforma::mlcore::MultiArray> hiddenState, cellState;
  std::optional<int> lastToken;
  std::shared_ptr<piattaforma::mlcore::MultiArray> predictorOutput;
  std::optional<int> timeJump;

  // Zeroed layers × 1 × 640 float arrays; throws when they can't be made.
  explicit TdtDecoderState(int layers = 2);
  // The same for callers that can't go on without a state: a failed allocation
  // ends the program with "Failed to allocate decoder state: " and the reason.
  static TdtDecoderState make(int layers);
  // The prediction network's new "h_out" and "c_out", each when the output has it as an array.
  void update(const piattaforma::mlcore::FeatureProvider& decoderOutput);
  // New arrays with the same contents; no predictor output.
  TdtDecoderState deepCopy() const;
};

struct TdtHypothesis {
  std::vector<int> ySequence;
  std::vector<int> timestamps;
  std::vector<int> tokenDurations;
  std::vector<float> tokenConfidences;
  std::vector<int> suppressedTokens;
  std::vector<int> suppressedTimestamps;
  TdtDecoderState decState;
  std::optional<int> lastToken;
  float score = 0;

  // At least two tokens whose mean confidence is at least 0.7.
  static bool confidenceSummary(const TdtHypothesis& hypothesis);
};

struct InferenceLengthPolicy {
  static constexpr int encoderFull = 1, preprocessorFull = 2, trimmedTail = 4;
  int rawValue = 0;
  bool contains(int option) const { return (rawValue & option) != 0; }
  // Option names joined by "+", or "actual".
  std::string description() const;
  static const std::vector<InferenceLengthPolicy>& recoveryLadder();
  bool operator==(const InferenceLengthPolicy&) const = default;
};

}  // namespace sonetrakit
