#pragma once
// What every streaming diarizer of the package offers: audio in, chunk by chunk
// or whole, and speaker segments out through its frame-level timeline. All calls
// are synchronous; a diarizer is driven by one caller at a time unless it says
// otherwise.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Sonetrakit/Diarizer/DiarizerTimeline.hpp"

namespace sonetrakit {

class Diarizer {
 public:
  // Samples processed, total samples, chunks done.
  using ProgressCallback = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;

  virtual ~Diarizer() = default;

  virtual bool isAvailable() const = 0;
  virtual std::int64_t numFramesProcessed() const = 0;
  virtual std::optional<std::int64_t> targetSampleRate() const = 0;
  virtual std::optional<double> modelFrameHz() const = 0;
  virtual std::optional<std::int64_t> numSpeakers() const = 0;
  virtual DiarizerTimeline& timeline() = 0;

  // Queues samples (converted from `sourceSampleRate` when given and different).
  virtual void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate = std::nullopt) = 0;
  // Runs every whole chunk queued; nothing when no chunk was complete.
  virtual std::optional<DiarizerTimelineUpdate> process() = 0;
  virtual std::optional<DiarizerTimelineUpdate> processSamples(
      std::span<const float> samples, std::optional<double> sourceSampleRate = std::nullopt) = 0;
  virtual DiarizerTimeline& processComplete(std::span<const float> samples,
                                            std::optional<double> sourceSampleRate = std::nullopt,
                                            std::optional<bool> keepingEnrolledSpeakers = std::nullopt,
                                            bool finalizeOnCompletion = true, ProgressCallback progress = {}) = 0;
  virtual DiarizerTimeline& processCompleteFile(const std::filesystem::path& file,
                                                std::optional<bool> keepingEnrolledSpeakers = std::nullopt,
                                                bool finalizeOnCompletion = true, ProgressCallback progress = {}) = 0;
  virtual void reset() = 0;
  virtual void cleanup() = 0;
  // Runs the voice through the model and names the slot it speaks in.
  virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                         std::optional<double> sourceSampleRate = std::nullopt,
                                                         std::optional<std::string> named = std::nullopt,
                                                         bool overwritingAssignedSpeakerName = true) = 0;
  virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;
};

}  // namespace sonetrakit
