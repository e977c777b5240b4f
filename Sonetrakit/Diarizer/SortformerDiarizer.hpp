#pragma once
// The streaming Sortformer diarizer: audio in pieces of any size becomes 10 ms
// log-mel frames as soon as each window is complete; chunks of them, with left
// and right context, run through the model with the speaker cache and FIFO; the
// final and provisional speaker probabilities fill the timeline. It also
// diarizes a whole buffer or file at once, flushes the end of a stream, and
// enrols a named voice mid-session so later speech of it carries the name.
//
// Lock order: this diarizer's lock, then the timeline's, then one speaker's.

#include <mutex>
#include <optional>

#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Diarizer/Diarizer.hpp"
#include "Sonetrakit/Diarizer/SortformerModels.hpp"
#include "Sonetrakit/Diarizer/SortformerStateUpdater.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class SortformerDiarizer final : public Diarizer {
 public:
  // The timeline takes `timelineConfig` with the configuration's slot count.
  explicit SortformerDiarizer(SortformerConfig config = SortformerConfig::defaultPreset(),
                              DiarizerTimelineConfig timelineConfig = DiarizerTimelineConfig::make(4, 0.08f));

  void initialize(const std::filesystem::path& mainModelPath,
                  std::optional<piattaforma::mlcore::ComputeUnits> computeUnits = std::nullopt);
  void initialize(SortformerModels models);

  bool isAvailable() const override;
  std::int64_t numFramesProcessed() const override;
  std::optional<std::int64_t> targetSampleRate() const override { return config_.sampleRate; }
  std::optional<double> modelFrameHz() const override {
    return 1.0 / static_cast<double>(config_.frameDurationSeconds());
  }
  std::optional<std::int64_t> numSpeakers() const override { return config_.numSpeakers; }
  DiarizerTimeline& timeline() override;

  void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate = std::nullopt) override;
  std::optional<DiarizerTimelineUpdate> process() override;
  std::optional<DiarizerTimelineUpdate> processSamples(std::span<const float> samples,
                                                       std::optional<double> sourceSampleRate = std::nullopt) override;
  DiarizerTimeline& processComplete(std::span<const float> samples,
                                    std::optional<double> sourceSampleRate = std::nullopt,
                                    std::optional<bool> keepingEnrolledSpeakers = std::nullopt,
                                    bool finalizeOnCompletion = true, ProgressCallback progress = {}) override;
  DiarizerTimeline& processCompleteFile(const std::filesystem::path& file,
                                        std::optional<bool> keepingEnrolledSpeakers = std::nullopt,
                                        bool finalizeOnCompletion = true, ProgressCallback progress = {}) override;
  void reset() override;
  void cleanup() override;
  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate = std::nullopt,
                                                 std::optional<std::string> named = std::nullopt,
                                                 bool overwritingAssignedSpeakerName = true) override;
  std::optional<DiarizerTimelineUpdate> finalizeSession() override;

  const SortformerConfig& config() const { return config_; }
  // Copies of the state between chunks, for inspection.
  SortformerStreamingState state() const;

 private:
  struct Chunk {
    std::vector<float> features;
    int length, leftContext, rightContext;
  };

  std::vector<float> toModelRate(std::span<const float> samples, std::optional<double> rate) const;
  void validate(const SortformerModels& models) const;
  void resetFrontEnd();
  void resetSession(bool keepingSpeakers);
  void appendAudio(std::span<const float> samples);
  void produceFrames(int n);
  void flushAudio();
  std::optional<Chunk> nextChunk(bool flush);
  void runChunk(const Chunk& c, std::vector<float>& confirmed, std::vector<float>& tentative);
  std::optional<DiarizerChunkResult> step(bool flush);
  std::optional<DiarizerTimelineUpdate> processLocked();

  mutable std::mutex lock_;
  std::unique_ptr<DiarizerTimeline> timeline_;
  SortformerStreamingState state_;
  std::int64_t numFramesProcessed_ = 0;
  std::int64_t realSamplesReceived_ = 0;
  bool finalized_ = false;
  SortformerConfig config_;
  AppLogger logger_;
  SortformerStateUpdater stateUpdater_;
  std::optional<SortformerModels> models_;
  AudioMelSpectrogram melSpectrogram_;
  std::vector<float> audioBuffer_;
  float lastAudioSample_ = 0;
  std::int64_t melFramesEmitted_ = 0;
  bool melInputExhausted_ = false;
  bool warnedDroppedAudio_ = false;
  std::vector<float> featureBuffer_;
  int startFeat_ = 0;
  std::int64_t diarizerChunkIndex_ = 0;
};

}  // namespace sonetrakit
