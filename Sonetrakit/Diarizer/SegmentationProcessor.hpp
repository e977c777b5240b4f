#pragma once
// The audio and embedding checks of the segmentation-and-embedding diarizer, and
// the segmentation step: one chunk through the segmentation model, its
// powerset classes turned into the 0/1 activity of three local speakers.
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

// [batch][frame][speaker], every value 0 or 1.
using SegmentationFrames = std::vector<std::vector<std::vector<float>>>;

struct AudioValidation {
  static constexpr int kSampleRate = 16000;
  static constexpr float kMinimumRms = 0.01f;
  AudioValidationResult validateAudio(std::span<const float> samples) const;
  // 0 for no samples.
  float rmsEnergy(std::span<const float> samples) const;
  // Not empty, finite, norm above 0.1.
  bool validateEmbedding(const std::vector<float>& embedding) const;
};

class SegmentationProcessor {
 public:
  static constexpr int kLocalSpeakers = 3;
  static constexpr int kPowersetClasses = 7;

  SegmentationProcessor();

  struct Result {
    SegmentationFrames segments;
    std::shared_ptr<piattaforma::mlcore::FeatureProvider> featureProvider;
  };
  // The first chunkSize samples (zero-padded) through the model as "audio" [1, 1, chunkSize].
  Result getSegments(std::span<const float> audioChunk, const piattaforma::mlcore::Model& segmentationModel,
                     std::int64_t chunkSize) const;

  // Arg-max class per frame (first among equal scores) through the powerset table.
  // Throws DiarizerError for a class outside the table.
  static SegmentationFrames powersetConversion(const SegmentationFrames& scores);

 private:
  AppLogger logger_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace sonetrakit
