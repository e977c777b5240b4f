#pragma once
// Grouping of speaker embeddings: agglomerative clustering cut at a threshold
// (the warm start of VBx), a seeded k-means for forced speaker counts, the
// speaker-count bounds, and the one-to-one assignment within each window.

#include <cstdint>
#include <optional>
#include <vector>

namespace sonetrakit {

using Matrix = std::vector<std::vector<double>>;

struct AHCClustering {
  // Labels numbered by first appearance; every embedding its own speaker when
  // the linkage core fails.
  static std::vector<std::int64_t> cluster(const Matrix& embeddings, double threshold);
  // One row of scores per embedding, one column per cluster; labels -2 where a
  // window has more local speakers than clusters.
  static std::vector<std::int64_t> assignPerChunk(const Matrix& scores, const std::vector<std::int64_t>& chunkIndices);
};

struct KMeansResult {
  std::vector<std::int64_t> labels;
  Matrix centroids;
};

struct KMeansClustering {
  static KMeansResult cluster(const Matrix& embeddings, std::int64_t k, std::int64_t maxIterations,
                              std::optional<std::uint64_t> seed = std::nullopt);
};

// The package's 64-bit linear congruential source, with unbiased draws below a bound.
class KMeansRandom {
 public:
  explicit KMeansRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

struct SpeakerCountConstraints {
  std::optional<std::int64_t> count;
  std::int64_t lower = 1;
  std::int64_t upper = 1;

  static SpeakerCountConstraints resolve(std::int64_t embeddingCount, std::optional<std::int64_t> numSpeakers,
                                         std::optional<std::int64_t> minSpeakers,
                                         std::optional<std::int64_t> maxSpeakers);
};

// Each row scaled to unit length; rows whose norm is not above `minimo`
// handled as the caller asks (zeroed or kept).
void scaleToUnitLength(Matrix& rows, double minimumNorm, bool zeroTheSmall);

}  // namespace sonetrakit
