#pragma once
// 256-value speaker embeddings to the 128-value PLDA features VBx clusters on,
// through the PldaRho model in batches of at most 32 rows, with the psi vector.

#include <memory>
#include <vector>

#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerModels.hpp"
#include "Sonetrakit/OfflineDiarization/SegmentationChunkStream.hpp"

namespace sonetrakit {

class PLDATransform {
 public:
  PLDATransform(ModelPtr pldaRhoModel, std::vector<double> psi)
      : pldaRhoModel_(std::move(pldaRhoModel)), psi_(std::move(psi)), memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

  std::vector<std::vector<double>> transform(const std::vector<std::vector<float>>& embeddings,
                                             const CancellationFlag* cancellation = nullptr) const;
  std::vector<double> transform(const std::vector<float>& embedding) const;
  double similarity(const std::vector<double>& a, const std::vector<double>& b) const;

  const std::vector<double>& psi() const { return psi_; }
  static constexpr std::int64_t embeddingDimension = 256;
  static constexpr std::int64_t rhoDimension = 128;
  static constexpr std::int64_t maxBatchSize = 32;

 private:
  ModelPtr pldaRhoModel_;
  std::vector<double> psi_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
  AppLogger logger_{"OfflinePLDA"};
};

}  // namespace sonetrakit
