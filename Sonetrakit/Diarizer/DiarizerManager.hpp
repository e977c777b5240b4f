#pragma once
// The segmentation-and-embedding diarizer: cuts mono 16 kHz audio into fixed
// chunks, finds up to three local speakers per chunk, gives each a voice
// embedding, names it through the persistent speaker database (so ids hold
// across chunks and runs) and turns its active frames into timed segments.
// One operation at a time per manager.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Diarizer/DiarizerModels.hpp"
#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/Diarizer/EmbeddingExtractor.hpp"
#include "Sonetrakit/Diarizer/SegmentationProcessor.hpp"
#include "Sonetrakit/Diarizer/SpeakerManager.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class DiarizerManager {
 public:
  // One segmentation frame (270 samples at 16 kHz) and its receptive field.
  static constexpr double kFrameStepSeconds = 0.016875;
  static constexpr double kReceptiveFieldSeconds = 0.0619375;
  static constexpr std::int64_t kModelChunkSamples = 160000;

  explicit DiarizerManager(DiarizerConfig config = DiarizerConfig::defaultValue());

  const DiarizerConfig config;
  std::optional<EmbeddingExtractor> embeddingExtractor;
  SpeakerManager speakerManager;

  bool isAvailable() const { return models_.has_value(); }
  std::shared_ptr<piattaforma::mlcore::Model> segmentationModel() const {
    return models_ ? models_->segmentationModel : nullptr;
  }
  void initialize(DiarizerModels models);
  void cleanup();

  AudioValidationResult validateAudio(std::span<const float> samples) const {
    return audioValidation_.validateAudio(samples);
  }
  bool validateEmbedding(const std::vector<float>& embedding) const {
    return audioValidation_.validateEmbedding(embedding);
  }
  void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

  // One embedding of the whole buffer (the database is not touched).
  std::vector<float> extractSpeakerEmbedding(std::span<const float> samples);

  DiarizationResult performCompleteDiarization(std::span<const float> samples, int sampleRate = 16000,
                                               double atTime = 0,
                                               const std::function<void(double)>& progressHandler = {});

  struct ChunkResult {
    std::vector<TimedSpeakerSegment> segments;
    std::vector<ChunkEmbedding> chunkEmbeddings;
    double segmentationSeconds = 0;
    double embeddingSeconds = 0;
    double clusteringSeconds = 0;
  };
  ChunkResult diarizeChunk(std::span<const float> chunk, std::int64_t chunkIndex,
                           const piattaforma::mlcore::Model& segmentationModel, std::int64_t chunkSize,
                           std::vector<float>& buffer, double chunkStartTime);

  // Timed segments of one chunk, sorted by start (stable).
  std::vector<TimedSpeakerSegment> makeTimedSegments(const SegmentationFrames& segmentation,
                                                     const std::vector<std::vector<float>>& embeddings,
                                                     const std::vector<std::string>& speakerIds,
                                                     const std::vector<float>& activities,
                                                     double chunkStartTime) const;

 private:
  AppLogger logger_;
  std::optional<DiarizerModels> models_;
  SegmentationProcessor segmentationProcessor_;
  AudioValidation audioValidation_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace sonetrakit
