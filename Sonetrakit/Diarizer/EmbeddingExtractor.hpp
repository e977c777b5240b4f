#pragma once
// One voice embedding per speaker mask over one 10 s window: the embedding model
// sees the window (repeated end to end when shorter) and a mask that follows it.
#include <memory>
#include <span>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class EmbeddingExtractor {
 public:
  static constexpr std::int64_t kWindowSamples = 160000;
  static constexpr std::int64_t kBatchRows = 3;
  static constexpr std::size_t kEmbeddingSize = 256;

  explicit EmbeddingExtractor(std::shared_ptr<piattaforma::mlcore::Model> embeddingModel);

  // One embedding per mask, in order; 256 zeros for a mask whose activity is
  // below the threshold (the model does not run for it).
  std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio,
                                                const std::vector<std::vector<float>>& masks,
                                                float minActivityThreshold);

  const std::shared_ptr<piattaforma::mlcore::Model>& wespeakerModel() const { return wespeakerModel_; }

 private:
  std::shared_ptr<piattaforma::mlcore::Model> wespeakerModel_;
  AppLogger logger_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace sonetrakit
