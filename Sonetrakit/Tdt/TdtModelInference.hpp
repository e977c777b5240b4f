#pragma once
// What the decoding loop asks of its two networks, one small answer at a time:
// a checked, strided view over the encoder's output that copies one frame into a
// fixed input, the prediction network's projection turned into the joint's
// "decoder_step", and one joint decision written into arrays made once per
// decode. Nothing here allocates a tensor per decision.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/Model.hpp"

namespace sonetrakit {

struct TdtJointDecision {
  int token = 0;
  float probability = 0;
  int durationBin = 0;
  // Both present or both absent; equal lengths when present.
  std::optional<std::vector<int>> topKIds;
  std::optional<std::vector<float>> topKLogits;
};

class EncoderFrameView {
 public:
  // The encoder output ([1, H, T] or [1, T, H], Float32) with `validLength`
  // frames; throws ASRError::processingFailed naming the first failed check.
  EncoderFrameView(std::shared_ptr<piattaforma::mlcore::MultiArray> array, int validLength, int hiddenSize);
  // Writes frame `index`'s H values to `destination`, `destinationStride` elements apart.
  void copyFrame(int index, float* destination, std::int64_t destinationStride) const;

  int hiddenSize = 0;
  int count = 0;
  std::shared_ptr<piattaforma::mlcore::MultiArray> array;  // keeps the storage alive
  int timeAxis = 0, hiddenAxis = 0;
  std::int64_t timeStride = 0, hiddenStride = 0;
  // The array's data pointer is its logical element 0 whatever the strides' signs,
  // so frames are found from it directly.
  std::int64_t timeBaseOffset = 0;
  const float* basePointer = nullptr;
};

// The joint network's two inputs over arrays the loop refills in place.
class ReusableJointInputProvider : public piattaforma::mlcore::FeatureProvider {
 public:
  ReusableJointInputProvider(std::shared_ptr<piattaforma::mlcore::MultiArray> encoderStep,
                             std::shared_ptr<piattaforma::mlcore::MultiArray> decoderStep);
  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;
  const std::shared_ptr<piattaforma::mlcore::MultiArray> encoderStep, decoderStep;
};

struct TdtModelInference {
  static constexpr int decoderHiddenSize = 640;
  // The options of every model call of one decode; output backings are replaced per call.
  piattaforma::mlcore::PredictionOptions predictionOptions;

  // The projection ([1, 640, 1] or [1, 1, 640]) as a [1, 640, 1] Float32 array:
  // into `destination` when given, else into a new aligned one.
  static std::shared_ptr<piattaforma::mlcore::MultiArray> prepareDecoderStep(
      const piattaforma::mlcore::MultiArray& projection,
      std::shared_ptr<piattaforma::mlcore::MultiArray> destination = nullptr);

  struct JointOutputs {
    std::shared_ptr<piattaforma::mlcore::MultiArray> tokenId, tokenProb, duration;
  };
  // The provider's "decoder_step" must already hold the prepared step.
  TdtJointDecision runJointDecision(const EncoderFrameView& view, int frameIndex,
                                    const piattaforma::mlcore::Model& jointModel,
                                    const ReusableJointInputProvider& provider, float* encoderStepPointer,
                                    std::int64_t destinationStride, const JointOutputs& outputs, bool wantTopK);

  // None when the feature is absent or not an array; its elements in storage order.
  static std::optional<std::vector<int>> readInt32Array(const piattaforma::mlcore::FeatureProvider& output,
                                                        const std::string& name);
  static std::optional<std::vector<float>> readFloat32Array(const piattaforma::mlcore::FeatureProvider& output,
                                                            const std::string& name);
};

}  // namespace sonetrakit
