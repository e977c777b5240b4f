#pragma once
// The offline diarizer's last stage: every window laid on one frame grid,
// speakers counted and chosen frame by frame, runs of frames turned into timed
// segments and cleaned up; and the per-speaker mean embeddings.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace sonetrakit {

// (start, end) in seconds → an embedding, or none when it failed.
using SpanReembedder = std::function<std::optional<std::vector<float>>(double, double)>;

class OfflineReconstruction {
 public:
  explicit OfflineReconstruction(OfflineDiarizerConfig config) : config_(std::move(config)) {}

  std::vector<TimedSpeakerSegment> buildSegments(const SegmentationOutput& segmentation,
                                                 const std::vector<std::vector<std::int64_t>>& hardClusters,
                                                 const std::vector<std::vector<double>>& centroids,
                                                 const SpanReembedder& reembed = {}) const;
  static std::map<std::string, std::vector<float>> buildSpeakerDatabase(
      const std::vector<TimedSpeakerSegment>& segments);

 private:
  OfflineDiarizerConfig config_;
  AppLogger logger_{"OfflineReconstruction"};
};

}  // namespace sonetrakit
