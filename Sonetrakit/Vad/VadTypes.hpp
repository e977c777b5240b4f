#pragma once
// Values of the voice activity detector: its configuration, the recurrent state
// carried from chunk to chunk, per-chunk results, the segmentation settings and
// the streaming state and events.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/Model.hpp"

namespace sonetrakit {

struct VadConfig {
  float defaultThreshold = 0.85f;
  bool debugMode = false;
  piattaforma::mlcore::ComputeUnits computeUnits = piattaforma::mlcore::ComputeUnits::cpuAndNeuralEngine;
  static VadConfig defaults() { return {}; }
};

struct VadState {
  std::vector<float> hiddenState;
  std::vector<float> cellState;
  std::vector<float> context;
  static VadState initial();
  bool operator==(const VadState&) const = default;
};

struct VadResult {
  float probability = 0;
  bool isVoiceActive = false;
  double processingTime = 0;
  VadState outputState;
};

class VadError : public fondamenta::Errore {
 public:
  enum class Kind { modelProcessingFailed, notInitialized, modelLoadingFailed };
  static VadError modelProcessingFailed(const std::string& message);
  static VadError notInitialized();
  static VadError modelLoadingFailed();
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  VadError(Kind kind, std::string description, std::string message);
  Kind kind_;
  std::string message_;
};

// Segmentation and streaming settings. The nine-field constructor refuses values
// outside their ranges, and every operation that uses a configuration checks it
// again, so fields changed afterwards cannot slip through either.
struct VadSegmentationConfig {
  double minSpeechDuration = 0.15;
  double minSilenceDuration = 0.75;
  double maxSpeechDuration = 14.0;
  double speechPadding = 0.1;
  float silenceThresholdForSplit = 0.3f;
  std::optional<float> negativeThreshold;
  float negativeThresholdOffset = 0.15f;
  double minSilenceAtMaxSpeech = 0.098;
  bool useMaxPossibleSilenceAtMaxSpeech = true;

  VadSegmentationConfig() = default;
  VadSegmentationConfig(double minSpeechDuration, double minSilenceDuration, double maxSpeechDuration,
                        double speechPadding, float silenceThresholdForSplit, std::optional<float> negativeThreshold,
                        float negativeThresholdOffset, double minSilenceAtMaxSpeech,
                        bool useMaxPossibleSilenceAtMaxSpeech);
  static VadSegmentationConfig defaults() { return {}; }

  // Throws std::invalid_argument naming the field when a value is out of range
  // (NaN included) or a duration has no sample count at 16 kHz.
  void validate() const;
  // The lower threshold for a speech threshold `t`; and both, from the detector's threshold.
  float effectiveNegativeThreshold(float t) const;
  std::pair<float, float> thresholds(float detectorThreshold) const;
};

struct VadSegment {
  double startTime = 0;
  double endTime = 0;
  double duration() const { return endTime - startTime; }
  // Seconds × rate truncated toward zero; std::out_of_range when that count has no 64-bit value.
  std::int64_t startSample(double sampleRate) const;
  std::int64_t endSample(double sampleRate) const;
  std::int64_t sampleCount(double sampleRate) const { return endSample(sampleRate) - startSample(sampleRate); }
  bool operator==(const VadSegment&) const = default;
};

// Speech ranges in samples from per-chunk probabilities (chunk i starts at i × 4096)
// over an audio of `length` samples, with `threshold` as the speech threshold.
std::vector<std::pair<std::int64_t, std::int64_t>> computeSpeechSegments(const std::vector<float>& probabilities,
                                                                         std::int64_t length,
                                                                         const VadSegmentationConfig& config,
                                                                         float threshold);

struct VadStreamState {
  VadState modelState = VadState::initial();
  bool triggered = false;
  std::optional<std::int64_t> tempEndSample;
  std::int64_t processedSamples = 0;
};

struct VadStreamEvent {
  enum class Kind { speechStart, speechEnd };
  Kind kind;
  std::int64_t sampleIndex = 0;
  std::optional<double> time;
  bool isSpeechStart() const { return kind == Kind::speechStart; }
  bool isSpeechEnd() const { return kind == Kind::speechEnd; }
  bool operator==(const VadStreamEvent&) const = default;
};

struct VadStreamResult {
  VadStreamState state;
  std::optional<VadStreamEvent> event;
  float probability = 0;
};

// The streaming rule for one chunk of `chunkLength` samples whose probability is
// `probability`: the new state (its model state left as given) and the event, if any.
std::pair<VadStreamState, std::optional<VadStreamEvent>> advanceSpeechStream(
    VadStreamState state, std::int64_t chunkLength, float probability, const VadSegmentationConfig& config,
    float detectorThreshold, bool returnSeconds, int timeResolution);

}  // namespace sonetrakit
