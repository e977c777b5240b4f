/*
 * Ties one front end, one model and one timeline into a single session behind the Diarizer
 * interface. A model must be attached, by the second constructor or by initialize, before audio is
 * accepted; addAudio then queues samples and process turns whole chunks into timeline frames,
 * until finalizeSession drains the tail. The optional getters hold the model's values from attach
 * until cleanup and are empty otherwise.
 */
#pragma once
// The streaming LS-EEND diarizer: pushed audio becomes model chunks through its
// front end, every chunk runs through the model, and the probabilities of all
// chunks of one call reach the timeline as finalized frames once the model's
// warm-up frames after each reset are dropped. It also diarizes whole
// recordings and enrols a named voice mid-session. One caller at a time.

#include <memory>
#include <optional>

#include "Sonetrakit/Diarizer/Diarizer.hpp"
#include "Sonetrakit/Diarizer/LSEENDFeatureProvider.hpp"
#include "Sonetrakit/Diarizer/LSEENDModel.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class LSEENDDiarizer final : public Diarizer {
 public:
  explicit LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
  LSEENDDiarizer(std::shared_ptr<LSEENDModel> model,
                 std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);

  void initialize(std::shared_ptr<LSEENDModel> model);

  bool isAvailable() const override { return isAvailable_; }
  // Counts what reached the timeline, so dropped warm-up frames are not included, unlike in
  // framesFedToModel.
  std::int64_t numFramesProcessed() const override { return timeline_->numFinalizedFrames(); }
  std::optional<std::int64_t> targetSampleRate() const override { return targetSampleRate_; }
  std::optional<double> modelFrameHz() const override { return modelFrameHz_; }
  std::optional<std::int64_t> numSpeakers() const override { return numSpeakers_; }
  // The reference lasts until the next initialize, which replaces the timeline object.
  DiarizerTimeline& timeline() override { return *timeline_; }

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
  // Returns null, with the session put back as it was, when no slot qualifies; on success the
  // earlier segments are gone from the timeline.
  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate = std::nullopt,
                                                 std::optional<std::string> named = std::nullopt,
                                                 bool overwritingAssignedSpeakerName = true) override;
  std::optional<DiarizerTimelineUpdate> finalizeSession() override;

  std::int64_t framesFedToModel() const { return framesFedToModel_; }

 private:
  void attach(std::shared_ptr<LSEENDModel> model);
  std::optional<DiarizerTimelineUpdate> processPending(bool warmupAccounting, const ProgressCallback& progress);
  DiarizerTimeline& completeFrom(std::optional<bool> keeping, bool finalize, const ProgressCallback& progress,
                                 const std::function<void()>& feed);

  std::shared_ptr<LSEENDModel> model_;
  std::unique_ptr<LSEENDFeatureProvider> session_;
  // Set by both constructors and kept through cleanup, so it is dereferenced without a null check.
  std::unique_ptr<DiarizerTimeline> timeline_;
  bool isAvailable_ = false;
  std::optional<std::int64_t> targetSampleRate_;
  std::optional<double> modelFrameHz_;
  std::optional<std::int64_t> numSpeakers_;
  // Output frames of the chunks run since the last restart, warm-up included.
  std::int64_t framesFedToModel_ = 0;
  // Kept so that attach can rebuild the timeline with the caller's settings, changing just the
  // speaker count and the frame length.
  DiarizerTimelineConfig timelineConfig_;
  // Stops finalizeSession from flushing twice; reset, initialize, cleanup and the whole-recording
  // calls clear it, addAudio does not.
  bool finalized_ = false;
  AppLogger logger_;
};

}  // namespace sonetrakit
