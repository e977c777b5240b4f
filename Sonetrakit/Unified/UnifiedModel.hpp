#pragma once
// What sits between the unified models and their managers: the host-side mel
// front end with per-band normalisation, the feature providers of the three
// networks, the greedy transducer decoder that carries the prediction network's
// state from call to call, and the planner of overlapping streaming windows.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Unified/UnifiedConfig.hpp"

namespace sonetrakit {

using UnifiedArray = std::shared_ptr<piattaforma::mlcore::MultiArray>;
using UnifiedModelRef = std::shared_ptr<const piattaforma::mlcore::Model>;

struct UnifiedMelExtractor {
  std::shared_ptr<AudioMelSpectrogram> mel;
  std::int64_t nMels = 128;
  std::int64_t hopLength = 160;
  std::int64_t windowSamples = 0;
  std::int64_t totalFrames = 0;

  UnifiedMelExtractor(std::int64_t nMels, std::int64_t windowSamples);
  // `samples` are exactly windowSamples, the real audio first; the first
  // `validCount` are real. Gives the normalised [1, nMels, totalFrames] mel and
  // the valid frame count as an Int32 [1].
  std::pair<UnifiedArray, UnifiedArray> extract(const std::vector<float>& samples, std::int64_t validCount) const;
  // As extract, for the windows of one stream, `firstSample` being where this
  // one starts in it. A frame the previous window already had (the same
  // samples under it, at the same place in the stream) is taken from that
  // window, not computed again; the result is extract's to the bit.
  std::pair<UnifiedArray, UnifiedArray> extractFollowing(const std::vector<float>& samples, std::int64_t validCount,
                                                         std::int64_t firstSample);
  // The next window shares no frame with the ones before.
  void forgetPreviousWindow() { previous_.reset(); }

 private:
  std::pair<UnifiedArray, UnifiedArray> normalised(std::vector<float> frames, std::int64_t validCount) const;

  struct PreviousWindow {
    std::int64_t firstSample = 0;
    std::vector<float> prepared, frames;
  };
  std::optional<PreviousWindow> previous_;
};

class UnifiedEncoderFeatureProvider : public piattaforma::mlcore::FeatureProvider {
 public:
  UnifiedEncoderFeatureProvider(UnifiedArray mel, UnifiedArray melLength, UnifiedArray promptId)
      : mel(std::move(mel)), melLength(std::move(melLength)), promptId(std::move(promptId)) {}
  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;
  UnifiedArray mel, melLength, promptId;
};

class UnifiedDecoderFeatureProvider : public piattaforma::mlcore::FeatureProvider {
 public:
  UnifiedDecoderFeatureProvider(UnifiedArray hIn, UnifiedArray cIn, UnifiedArray targets, UnifiedArray targetLength)
      : hIn(std::move(hIn)), cIn(std::move(cIn)), targets(std::move(targets)), targetLength(std::move(targetLength)) {}
  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;
  UnifiedArray hIn, cIn, targets, targetLength;
};

class UnifiedJointDecisionFeatureProvider : public piattaforma::mlcore::FeatureProvider {
 public:
  UnifiedJointDecisionFeatureProvider(UnifiedArray encoderStep, UnifiedArray decoderStep)
      : encoderStep(std::move(encoderStep)), decoderStep(std::move(decoderStep)) {}
  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;
  UnifiedArray encoderStep, decoderStep;
};

class UnifiedRnntDecoder {
 public:
  struct Emission {
    std::int64_t token = 0;
    std::int64_t frame = 0;
    float prob = 0;
    bool operator==(const Emission&) const = default;
  };
  struct Step {
    UnifiedArray output, h, c;
  };

  UnifiedRnntDecoder(UnifiedModelRef decoderModel, UnifiedModelRef jointDecisionModel, UnifiedConfig config);
  void reset();
  // Frames [start, end) of `encoderOutput` ([1, D, T]), stamped frame + offset.
  // A failure leaves the decoder as it was before the call.
  std::vector<Emission> decode(const piattaforma::mlcore::MultiArray& encoderOutput, std::int64_t start,
                               std::int64_t end, std::int64_t frameOffset);
  Step step(std::int32_t token, const UnifiedArray& h, const UnifiedArray& c) const;

  const UnifiedArray& hState() const { return hState_; }
  const UnifiedArray& cState() const { return cState_; }
  std::int32_t lastToken() const { return lastToken_; }
  const UnifiedConfig& config() const { return config_; }

 private:
  UnifiedModelRef decoderModel_, jointDecisionModel_;
  UnifiedConfig config_;
  UnifiedArray hState_, cState_;
  std::int32_t lastToken_ = 0;
};

struct UnifiedStreamingWindower {
  struct Window {
    std::int64_t start = 0, end = 0, startFrame = 0, rightContextFrames = 0;
    bool operator==(const Window&) const = default;
  };
  UnifiedConfig config;
  std::int64_t consumedSamples = 0;
  std::int64_t decodedFrames = 0;
  bool finalFlushEmitted = false;

  explicit UnifiedStreamingWindower(UnifiedConfig c) : config(std::move(c)) {}
  std::optional<Window> nextWindow(std::int64_t totalSamples, bool isFinal);
  void reset() {
    consumedSamples = 0;
    decodedFrames = 0;
    finalFlushEmitted = false;
  }
};

}  // namespace sonetrakit
