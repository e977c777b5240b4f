#pragma once
// Between clustering and reconstruction: which embeddings take part, one
// centroid per final cluster, each embedding's cluster, and the cluster of
// every local speaker of every window.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/AHCClustering.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace sonetrakit {

// Positions of the embeddings with only finite values; all positions when none is.
std::vector<std::int64_t> validEmbeddingIndices(const std::vector<TimedEmbedding>& embeddings);

std::pair<Matrix, std::map<std::int64_t, std::int64_t>> computeCentroids(const Matrix& vectors, const VBxOutput& vbx,
                                                                         const std::vector<std::int64_t>& labels);
std::pair<Matrix, std::map<std::int64_t, std::int64_t>> hardLabelCentroids(const Matrix& vectors,
                                                                           const std::vector<std::int64_t>& labels);
Matrix globalMeanCentroid(const Matrix& vectors);
Matrix cosineSimilarityMatrix(const Matrix& vectors, const Matrix& centroids);
std::vector<std::int64_t> nearestCentroidAssignments(const Matrix& vectors, const Matrix& centroids);
// -2 where a local speaker has no assigned embedding.
std::vector<std::vector<std::int64_t>> buildChunkAssignments(const SegmentationOutput& segmentation,
                                                             const std::vector<TimedEmbedding>& embeddings,
                                                             const std::vector<std::int64_t>& assignments,
                                                             std::int64_t centroidCount);

// One public chunk embedding per timed embedding, named after its assignment;
// empty, with a warning on `logger`, when the counts differ.
std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                                       const std::vector<std::int64_t>& assignments,
                                                       const AppLogger& logger);

}  // namespace sonetrakit
