#pragma once
// The first stage of the offline diarizer: a window slid over the whole
// recording, the powerset segmentation model run on batches of windows, and
// its per-frame class scores turned into the activity of up to three local
// speakers per window.

#include <functional>
#include <string>
#include <vector>

#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerModels.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"
#include "Sonetrakit/OfflineDiarization/SegmentationChunkStream.hpp"

namespace sonetrakit {

// max + ln Σ exp(v − max); −∞ for an empty list.
float logSumExp(const std::vector<float>& values);

// Takes each finished window (its own copy); true asks for no more windows.
using SegmentationChunkHandler = std::function<bool(SegmentationChunk)>;

class OfflineSegmentationProcessor {
 public:
  OfflineSegmentationProcessor();

  // Throws OfflineDiarizationError, fondamenta::Annullato when `cancellation`
  // is set before a prediction or after a batch, and the model's errors.
  SegmentationOutput segment(const AudioSampleSource& source, const piattaforma::mlcore::Model& model,
                             const OfflineDiarizerConfig::Segmentation& config,
                             const SegmentationChunkHandler& handler = {},
                             const CancellationFlag* cancellation = nullptr);

  // Class index → local speakers active in it.
  static const std::vector<std::vector<int>>& powerset();
  ANEMemoryOptimizer& memoryOptimizer() { return memoryOptimizer_; }

  // "[Profiling] " + message + "\n" on standard error.
  static void writeProfilingLine(const std::string& message, const AppLogger& fallbackLogger);

 private:
  AppLogger logger_{"OfflineSegmentation"};
  ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace sonetrakit
