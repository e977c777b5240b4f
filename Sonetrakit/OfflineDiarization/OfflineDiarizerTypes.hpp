/*
 * Holds the settings of a whole-recording diarization and the plain values passed between its
 * stages. OfflineDiarizerConfig groups the settings by stage, with defaults that satisfy
 * validate(), and its modifiers return copies instead of changing the object. Segmentation results
 * and timed embeddings travel together in PreparedDiarization, while VBxOutput holds a clustering
 * result. The structs enforce nothing themselves: their members are public, and a configuration is
 * checked only when validate() is called.
 */
#pragma once
// The whole-recording diarizer's configuration, its error, and the values that
// carry one recording through segmentation, embedding and clustering.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonetrakit/Foundation/DecimalText.hpp"

namespace sonetrakit {

// A forward declaration is enough, since this header only holds the type through a shared_ptr.
class AudioSampleSource;

// A plain value: copying it copies the settings, so a changed copy never affects the one it came
// from.
struct OfflineDiarizerConfig {
  struct Segmentation {
    // Must be positive; multiplied by sampleRate it gives samplesPerWindow(), 160000 with these
    // defaults.
    double windowDurationSeconds = 10.0;
    std::int64_t sampleRate = 16000;
    double minDurationOn = 0.0;
    double minDurationOff = 0.0;
    // Fraction of a window between two window starts, within (0, 1]. At 0.2 neighbouring windows
    // share 80 percent of their samples; at 1 they don't overlap.
    double stepRatio = 0.2;
    float speechOnsetThreshold = 0.5f;
    // validate() refuses a value above speechOnsetThreshold, so lowering the onset alone below 0.5
    // makes the configuration invalid.
    float speechOffsetThreshold = 0.5f;
    std::int64_t batchSize = 32;

    // Both sizes are computed on demand, so they follow later changes to the duration, rate or
    // ratio.
    std::int64_t samplesPerWindow() const;
    std::int64_t stepSamples() const;
    static Segmentation defaultValue() { return {}; }
  };

  struct EmbeddingSkipStrategy {
    enum class Kind { maskSimilarity, none } kind = Kind::none;
    float threshold = 0;  // maskSimilarity only
    static EmbeddingSkipStrategy maskSimilarity(float threshold) { return {Kind::maskSimilarity, threshold}; }
    static EmbeddingSkipStrategy none() { return {}; }
    // Compares the threshold even for Kind::none; none() leaves it at 0, so two values made by it
    // are equal.
    bool operator==(const EmbeddingSkipStrategy&) const = default;
  };

  struct Embedding {
    // Accepted from 1 to 32. The embedding extractor also clamps it to that range, so an unchecked
    // configuration can't exceed it there.
    std::int64_t batchSize = 32;
    bool excludeOverlap = true;
    double minSegmentDurationSeconds = 1.0;
    EmbeddingSkipStrategy skipStrategy;
    static Embedding defaultValue() { return {}; }
  };

  struct Clustering {
    // Accepted within (0, 2]; zero itself is refused.
    double threshold = 0.6;
    double warmStartFa = 0.07;
    double warmStartFb = 0.8;
    // An empty optional means no limit was set. withSpeakerBounds() fills these two and clears
    // numSpeakers, withSpeakerCount() does the reverse; code that assigns the fields directly has
    // to keep them exclusive itself.
    std::optional<std::int64_t> minSpeakers;
    std::optional<std::int64_t> maxSpeakers;
    std::optional<std::int64_t> numSpeakers;
    bool constrainedAssignment = true;
    static Clustering defaultValue() { return {}; }
  };

  struct VBx {
    std::int64_t maxIterations = 20;
    // Must be strictly positive; validate() refuses 0.
    double convergenceTolerance = 1e-4;
    static VBx defaultValue() { return {}; }
  };

  struct PostProcessing {
    double minGapDurationSeconds = 0.1;
    bool exclusiveSegments = false;
    static PostProcessing defaultValue() { return {}; }
  };

  struct ZeroVoteReembed {
    bool enabled = false;
    // Checked by validate() even while enabled is false, so a negative value is refused in both
    // cases.
    double minDurationSeconds = 0.4;
    static ZeroVoteReembed defaultValue() { return {}; }
  };

  struct Export {
    std::optional<std::string> embeddingsPath;
    static Export defaultValue() { return {}; }
  };

  Segmentation segmentation;
  Embedding embedding;
  Clustering clustering;
  VBx vbx;
  PostProcessing postProcessing;
  ZeroVoteReembed zeroVoteReembed;
  Export exportSettings;  // "export" is a C++ keyword
  bool exposeChunkEmbeddings = false;

  static OfflineDiarizerConfig defaultValue() { return {}; }

  // The settings one by one; the rest as fixed: segmentation batch 32, no
  // speaker-count bounds, constrained assignment, no zero-vote re-embedding,
  // chunk embeddings not exposed.
  static OfflineDiarizerConfig make(double clusteringThreshold, double warmStartFa, double warmStartFb,
                                    std::int64_t maxVBxIterations, double convergenceTolerance, double minDurationOn,
                                    double minDurationOff, double windowDurationSeconds, std::int64_t sampleRate,
                                    double stepRatio, float speechOnsetThreshold, float speechOffsetThreshold,
                                    std::int64_t embeddingBatchSize, bool excludeOverlap,
                                    double minSegmentDurationSeconds, EmbeddingSkipStrategy skipStrategy,
                                    double minGapDurationSeconds, bool exclusiveSegments,
                                    std::optional<std::string> embeddingsPath);

  OfflineDiarizerConfig withSpeakerBounds(std::optional<std::int64_t> minSpeakers,
                                          std::optional<std::int64_t> maxSpeakers) const;
  OfflineDiarizerConfig withSpeakerCount(std::int64_t count) const;

  // Throws the first violation as an OfflineDiarizationError.
  void validate() const;
};

// Derives from std::runtime_error, so a general handler still gets the full sentence, while kind()
// and payload() give its parts without parsing.
class OfflineDiarizationError : public std::runtime_error {
 public:
  enum class Kind {
    modelNotLoaded,
    invalidConfiguration,
    invalidBatchSize,
    processingFailed,
    exportFailed,
    invalidSpan,
    noSpeechDetected,
  };
  // The payload may be omitted, which suits noSpeechDetected, whose message doesn't use it.
  OfflineDiarizationError(Kind kind, std::string payload = {});
  Kind kind() const { return kind_; }
  // The reference lives only as long as the exception; copy the text to keep it after the handler
  // ends.
  const std::string& payload() const { return payload_; }
  std::string description() const { return what(); }

 private:
  Kind kind_;
  std::string payload_;
};

struct SegmentationOutput {
  std::vector<std::vector<std::vector<float>>> logProbs;        // [chunk][frame][class]
  std::vector<std::vector<std::vector<float>>> speakerWeights;  // [chunk][frame][speaker]
  // The counts are stored beside the nested vectors and nothing here ties them together, so
  // whoever fills or trims the vectors must update the counts as well.
  std::int64_t numChunks = 0;
  std::int64_t numFrames = 0;
  std::int64_t numSpeakers = 0;
  std::vector<double> chunkOffsets;
  double frameDuration = 0;
};

struct SegmentationChunk {
  std::int64_t chunkIndex = 0;
  double chunkOffsetSeconds = 0;
  double frameDuration = 0;
  std::vector<std::vector<float>> logProbs;        // [frame][class]
  std::vector<std::vector<float>> speakerWeights;  // [frame][speaker]
};

// One embedding together with the chunk, the speaker and the stretch of frames it belongs to.
struct TimedEmbedding {
  std::int64_t chunkIndex = 0;
  std::int64_t speakerIndex = 0;
  std::int64_t startFrame = 0;
  // Because the end is included, the length is endFrame - startFrame + 1: frames 10 to 12 are
  // three frames.
  std::int64_t endFrame = 0;  // inclusive
  std::vector<float> frameWeights;
  double startTime = 0;
  double endTime = 0;
  std::vector<float> embedding256;
  std::vector<double> rho128;
};

struct PreparedDiarization {
  // Shared ownership keeps the audio source alive as long as this value exists, so later steps can
  // still read samples from it.
  std::shared_ptr<AudioSampleSource> audioSource;
  SegmentationOutput segmentation;
  std::vector<TimedEmbedding> timedEmbeddings;
  double audioLoadingSeconds = 0;
  double segmentationSeconds = 0;
  double embeddingExtractionSeconds = 0;
  double prepareWallSeconds = 0;
};

struct VBxOutput {
  std::vector<std::vector<double>> gamma;  // [embedding][cluster]
  // May be empty, in which case weightedClusterCount() reports numClusters.
  std::vector<double> pi;
  std::vector<std::vector<std::int64_t>> hardClusters;
  std::vector<std::vector<double>> centroids;
  std::int64_t numClusters = 0;
  std::vector<double> elbos;
  bool wasAdjusted = false;
  std::optional<std::int64_t> originalClusterCount;

  // Counts clusters that win an embedding, whereas weightedClusterCount() counts those with a
  // weight above 1e-7. The two can differ, because a cluster may keep some weight without winning
  // any row of gamma.
  std::int64_t assignedClusterCount() const;
  std::int64_t weightedClusterCount() const;
};


}  // namespace sonetrakit
