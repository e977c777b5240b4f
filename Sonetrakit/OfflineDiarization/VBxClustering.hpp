#pragma once
// Variational Bayes refinement of the agglomerative clustering in the PLDA
// space, and the re-clustering that keeps the speaker count within its bounds.

#include <optional>
#include <vector>

#include "Sonetrakit/OfflineDiarization/AHCClustering.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace sonetrakit {

struct VBxIterationResult {
  Matrix gamma;
  std::vector<double> pi;
  std::vector<double> elbos;
};

class VBxClustering {
 public:
  // psi: the PLDA between-speaker variances, one per feature dimension.
  VBxClustering(OfflineDiarizerConfig config, std::vector<double> psi)
      : config_(std::move(config)), psi_(std::move(psi)) {}

  VBxOutput cluster(const Matrix& features, const std::vector<std::int64_t>& warmStartLabels) const;
  static VBxOutput enforceSpeakerBounds(VBxOutput output, const Matrix& embeddings,
                                        std::optional<SpeakerCountConstraints> constraints);

  // The iteration itself (rows of x, start responsibilities gamma0); throws
  // the package's processing error when a size exceeds 32-bit range.
  static VBxIterationResult iterate(const Matrix& x, const std::vector<double>& psi, Matrix gamma0, double fa,
                                    double fb, double sharpness, double tolerance, std::int64_t maxIterations);

 private:
  OfflineDiarizerConfig config_;
  std::vector<double> psi_;
};

}  // namespace sonetrakit
