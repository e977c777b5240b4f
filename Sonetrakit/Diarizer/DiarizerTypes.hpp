/*
 * Plain value types passed between the diarizer's steps and its callers, nearly all of them open
 * structs without checks of their own. Only the timings carry derived fields, which the
 * six-argument constructor fills in. Including just the forward declarations of the JSON library
 * keeps its full header out of every file that includes this one.
 */
#pragma once
// What the diarizers describe themselves with: timed speaker segments, the
// chunked pipeline's settings, results with their stage timings and optional
// per-chunk embeddings, model locations and the audio check's outcome.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Uuid.hpp"

namespace sonetrakit {

struct TimedSpeakerSegment {
  TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                      float endTimeSeconds, float qualityScore);

  // Set by the constructor; a copy of the segment keeps the same id.
  fondamenta::Uuid id;
  std::string speakerId;
  std::vector<float> embedding;
  float startTimeSeconds;
  float endTimeSeconds;
  float qualityScore;

  // Not clamped: an end before the start gives a negative duration.
  float durationSeconds() const { return endTimeSeconds - startTimeSeconds; }
};

struct DiarizerConfig {
  float clusteringThreshold = 0.7f;
  float minSpeechDuration = 1.0f;
  float minEmbeddingUpdateDuration = 2.0f;
  float minSilenceGap = 0.5f;
  std::int64_t numClusters = -1;
  float minActiveFramesCount = 10.0f;
  bool debugMode = false;
  float chunkDuration = 10.0f;
  float chunkOverlap = 0.0f;
  bool exposeChunkEmbeddings = false;

  static const DiarizerConfig& defaultValue();
};

// Default construction leaves the totals at zero, and assigning stages one by one does not update
// them; use the six-argument constructor to get matching totals.
struct PipelineTimings {
  PipelineTimings() = default;
  PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds, double segmentationSeconds,
                  double embeddingExtractionSeconds, double speakerClusteringSeconds, double postProcessingSeconds);

  double modelCompilationSeconds = 0;
  double audioLoadingSeconds = 0;
  double segmentationSeconds = 0;
  double embeddingExtractionSeconds = 0;
  double speakerClusteringSeconds = 0;
  double postProcessingSeconds = 0;
  double totalInferenceSeconds = 0;
  double totalProcessingSeconds = 0;

  std::map<std::string, double> stagePercentages() const;
  std::string bottleneckStage() const;
};

struct ChunkEmbedding {
  std::string speakerId;
  std::int64_t chunkIndex = 0;
  std::int64_t speakerIndex = 0;
  double startTimeSeconds = 0;
  double endTimeSeconds = 0;
  std::vector<float> embedding256;
  std::vector<double> rho128;
};

// An absent optional differs from an empty one: no chunkEmbeddings means none were supplied, an
// empty vector means a list with no entries.
struct DiarizationResult {
  std::vector<TimedSpeakerSegment> segments;
  std::optional<std::map<std::string, std::vector<float>>> speakerDatabase;
  std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings;
  std::optional<PipelineTimings> timings;
};

struct ModelPaths {
  std::filesystem::path segmentationPath;
  std::filesystem::path embeddingPath;
};

// Starts out as not valid, so isValid must be set explicitly; an empty issues list alone does not
// mean the audio passed.
struct AudioValidationResult {
  bool isValid = false;
  float durationSeconds = 0;
  std::vector<std::string> issues;
};

// JSON with the field names as keys; decoding needs every key (the totals of
// the timings are taken as stored).
void to_json(nlohmann::json& j, const PipelineTimings& t);
void from_json(const nlohmann::json& j, PipelineTimings& t);
void to_json(nlohmann::json& j, const ChunkEmbedding& e);
void from_json(const nlohmann::json& j, ChunkEmbedding& e);

}  // namespace sonetrakit
