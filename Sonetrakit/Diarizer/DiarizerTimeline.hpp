#pragma once
// The frame-level speaker timeline the streaming diarizers write into: per-frame
// speech probabilities per speaker slot, turned chunk by chunk into segments by a
// hysteresis binariser with padding, minimum speech and minimum silence. Frames
// arrive as finalized (never change again) or tentative (replaced by the next
// chunk); segments built from finalized frames close for good once no later
// frame can extend them, the rest is rebuilt as tentative on every chunk.
//
// Lock order: the timeline's lock, then at most one speaker's lock.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Uuid.hpp"

namespace sonetrakit {

enum class DiarizerActivityType { sigmoids, logits };

struct DiarizerTimelineConfig {
  std::int64_t numSpeakers = 4;
  float frameDurationSeconds = 0.08f;
  float onsetThreshold = 0.5f;
  float offsetThreshold = 0.5f;
  std::int64_t onsetPadFrames = 0;
  std::int64_t offsetPadFrames = 0;
  std::int64_t minFramesOn = 0;
  std::int64_t minFramesOff = 0;
  std::optional<std::int64_t> maxStoredFrames;
  DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
  bool storeSegments = true;

  // The shared default: 4 slots of 0.08 s, thresholds 0.5, no padding or minimums.
  static const DiarizerTimelineConfig& defaultConfig();
  // Only the slot count and the frame duration; everything else as the default.
  static DiarizerTimelineConfig make(std::int64_t numSpeakers, float frameDurationSeconds);
  // Field by field; no slot count means 1, no frame duration 0.08 s.
  static DiarizerTimelineConfig make(std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
                                     float onsetThreshold, float offsetThreshold, std::int64_t onsetPadFrames,
                                     std::int64_t offsetPadFrames, std::int64_t minFramesOn, std::int64_t minFramesOff,
                                     std::optional<std::int64_t> maxStoredFrames, DiarizerActivityType activityType,
                                     bool storeSegments);
  // The same with the four frame counts given in seconds.
  static DiarizerTimelineConfig inSeconds(std::optional<std::int64_t> numSpeakers,
                                          std::optional<float> frameDurationSeconds, float onsetThreshold,
                                          float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
                                          float minDurationOnSeconds, float minDurationOffSeconds,
                                          std::optional<std::int64_t> maxStoredFrames,
                                          DiarizerActivityType activityType, bool storeSegments);

  float onsetPadSeconds() const { return static_cast<float>(onsetPadFrames) * frameDurationSeconds; }
  float offsetPadSeconds() const { return static_cast<float>(offsetPadFrames) * frameDurationSeconds; }
  float minDurationOnSeconds() const { return static_cast<float>(minFramesOn) * frameDurationSeconds; }
  float minDurationOffSeconds() const { return static_cast<float>(minFramesOff) * frameDurationSeconds; }
  void setOnsetPadSeconds(float s) { onsetPadFrames = framesFor(s); }
  void setOffsetPadSeconds(float s) { offsetPadFrames = framesFor(s); }
  void setMinDurationOnSeconds(float s) { minFramesOn = framesFor(s); }
  void setMinDurationOffSeconds(float s) { minFramesOff = framesFor(s); }

  // Seconds as frames, rounded to nearest with halves away from zero; a value
  // that is not a finite frame count is refused with a clear error.
  std::int64_t framesFor(float seconds) const;
};

// Rounds seconds ÷ frame duration to whole frames, halves away from zero.
std::int64_t secondsToFrames(float seconds, float frameDurationSeconds);

struct DiarizerSegment {
  DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame, bool isFinalized,
                  float frameDurationSeconds, float activity);
  static DiarizerSegment fromSeconds(std::int64_t speakerIndex, float startTime, float endTime, bool isFinalized,
                                     float frameDurationSeconds, float activity);

  fondamenta::Uuid id;
  std::int64_t speakerIndex;
  std::int64_t startFrame;
  std::int64_t endFrame;
  bool isFinalized;
  float frameDurationSeconds;
  float activity;

  float startTime() const { return static_cast<float>(startFrame) * frameDurationSeconds; }
  float endTime() const { return static_cast<float>(endFrame) * frameDurationSeconds; }
  float duration() const { return static_cast<float>(endFrame - startFrame) * frameDurationSeconds; }
  std::int64_t frameCount() const { return endFrame - startFrame; }
  std::string speakerLabel() const { return "Speaker " + std::to_string(speakerIndex); }

  // Touching segments overlap.
  bool overlaps(const DiarizerSegment& other) const {
    return endFrame >= other.startFrame && other.endFrame >= startFrame;
  }
  // Frame-weighted activity, then the union of the two spans.
  void absorb(const DiarizerSegment& other);
  void extendEnd(std::int64_t frame) { endFrame = std::max(endFrame, frame); }
  void extendStart(std::int64_t frame) { startFrame = std::min(startFrame, frame); }

  // Equal spans of one slot are equal segments, whatever their ids.
  bool operator==(const DiarizerSegment& o) const {
    return startFrame == o.startFrame && endFrame == o.endFrame && speakerIndex == o.speakerIndex;
  }
  bool operator<(const DiarizerSegment& o) const;
};

class DiarizerSpeaker {
 public:
  struct Snapshot {
    std::optional<std::string> name;
    std::int64_t index = 0;
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
  };

  DiarizerSpeaker(fondamenta::Uuid id, std::int64_t index, std::optional<std::string> name = std::nullopt);
  explicit DiarizerSpeaker(std::int64_t index, std::optional<std::string> name = std::nullopt);
  explicit DiarizerSpeaker(const Snapshot& snapshot);
  virtual ~DiarizerSpeaker() = default;

  const fondamenta::Uuid& id() const { return id_; }
  // Plain field access, as the owner of the slot sets them.
  std::optional<std::string> name;
  std::int64_t index;

  virtual std::vector<DiarizerSegment> finalizedSegments() const;
  virtual void setFinalizedSegments(std::vector<DiarizerSegment> s);
  virtual void modifyFinalizedSegments(const std::function<void(std::vector<DiarizerSegment>&)>& change);
  virtual std::vector<DiarizerSegment> tentativeSegments() const;
  virtual void setTentativeSegments(std::vector<DiarizerSegment> s);
  virtual void modifyTentativeSegments(const std::function<void(std::vector<DiarizerSegment>&)>& change);

  virtual std::string displayName() const;
  virtual bool hasSegments() const;
  virtual std::size_t segmentCount() const;
  virtual std::size_t finalizedSegmentCount() const;
  virtual std::size_t tentativeSegmentCount() const;
  virtual std::optional<DiarizerSegment> lastSegment() const;
  virtual float speechDuration() const;
  virtual float finalizedSpeechDuration() const;
  virtual float tentativeSpeechDuration() const;
  virtual std::int64_t speechFrameCount() const;
  virtual std::int64_t finalizedSpeechFrameCount() const;
  virtual std::int64_t tentativeSpeechFrameCount() const;

  virtual void rename(std::optional<std::string> newName);
  virtual void setIndex(std::int64_t newIndex);
  // Tentative segments move unchanged (their isFinalized included) to the finalized list.
  virtual void finalizeSegments();
  virtual void clearSegments();
  virtual void restore(const Snapshot& snapshot, bool keepingName = false);
  virtual Snapshot snapshot() const;
  virtual void clearTentativeSegments(bool keepingCapacity = false);
  virtual void appendTentative(const DiarizerSegment& s);
  virtual void appendFinalized(const DiarizerSegment& s);
  // By the segment's own isFinalized.
  virtual void append(const DiarizerSegment& s);
  virtual std::optional<DiarizerSegment> popLastTentative();
  virtual std::optional<DiarizerSegment> popLastFinalized();
  virtual std::optional<DiarizerSegment> popLast(bool finalized);
  // The last tentative segment, else the last finalized one.
  virtual std::optional<DiarizerSegment> popLastSegment();
  // The segment lastSegment names, only when `accept` takes it; an exception from
  // `accept` removes nothing.
  virtual std::optional<DiarizerSegment> popLastSegment(const std::function<bool(const DiarizerSegment&)>& accept);
  // The last segment when it starts at or after `frame`.
  std::optional<DiarizerSegment> popLastSegmentStartingFrom(std::int64_t frame);

 private:
  std::optional<DiarizerSegment> popLastSegmentLocked();
  mutable std::mutex lock_;
  fondamenta::Uuid id_;
  std::vector<DiarizerSegment> finalized_;
  std::vector<DiarizerSegment> tentative_;
};

struct DiarizerChunkResult {
  std::vector<float> finalizedPredictions;
  std::int64_t finalizedFrameCount = 0;
  std::int64_t startFrame = 0;
  std::vector<float> tentativePredictions;
  std::int64_t tentativeFrameCount = 0;

  std::int64_t finalizedEndFrame() const { return startFrame + finalizedFrameCount; }
  // Chunk-local frames (0: the first frame of that kind); nothing out of range.
  std::optional<float> finalizedProbability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
  std::optional<float> tentativeProbability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
};

struct DiarizerTimelineUpdate {
  std::vector<DiarizerSegment> finalizedSegments;  // closed during this update
  std::vector<DiarizerSegment> tentativeSegments;  // the whole current tentative set
  DiarizerChunkResult chunkResult;
};

class DiarizerTimelineError : public fondamenta::Errore {
 public:
  enum class Kind { misalignedFinalizedPredictions, misalignedTentativePredictions };
  static DiarizerTimelineError misalignedFinalizedPredictions(std::int64_t count, std::int64_t numSpeakers);
  static DiarizerTimelineError misalignedTentativePredictions(std::int64_t count, std::int64_t numSpeakers);
  Kind kind() const { return kind_; }
  std::int64_t count() const { return count_; }
  std::int64_t numSpeakers() const { return numSpeakers_; }

 private:
  DiarizerTimelineError(Kind kind, std::string what, std::int64_t count, std::int64_t numSpeakers)
      : fondamenta::Errore(std::move(what)), kind_(kind), count_(count), numSpeakers_(numSpeakers) {}
  Kind kind_;
  std::int64_t count_;
  std::int64_t numSpeakers_;
};

class DiarizerTimeline {
 public:
  static constexpr std::int64_t kNoFrame = std::numeric_limits<std::int64_t>::min();

  // One slot's segment-building state between chunks.
  struct SegmentScratch {
    bool speaking = false;
    bool hasSegment = false;  // a closed segment a close run may still continue
    std::int64_t startFrame = kNoFrame;
    std::int64_t endFrame = kNoFrame;
    float activitySum = 0;
    std::int64_t activeFrameCount = 0;
    std::int64_t unmergedStartFrame = kNoFrame;
    float unmergedActivitySum = 0;
    std::int64_t unmergedActiveFrameCount = 0;
    bool operator==(const SegmentScratch&) const = default;
  };

  enum class KeptOnReset { nothing, namedSpeakers, allSpeakers, speakersWithoutSegments, speakersWithSegments };

  using SpeakerTable = std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>>;

  struct Snapshot {
    std::map<std::int64_t, DiarizerSpeaker::Snapshot> speakers;
    std::vector<float> finalizedPredictions;
    std::vector<float> tentativePredictions;
    std::int64_t numFinalizedFrames = 0;
    std::vector<SegmentScratch> scratches;
  };
  struct ConfiguredSnapshot {
    DiarizerTimelineConfig config;
    Snapshot snapshot;
  };

  // A configuration with fewer than one slot, a negative stored-frame limit, or
  // a snapshot with another slot count is refused with a clear error.
  explicit DiarizerTimeline(DiarizerTimelineConfig config = DiarizerTimelineConfig::defaultConfig());
  DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config);
  explicit DiarizerTimeline(const ConfiguredSnapshot& configured);
  // Rebuilt from whole prediction arrays (not keeping speakers), finalized when asked.
  DiarizerTimeline(const std::vector<float>& finalizedPredictions, const std::vector<float>& tentativePredictions,
                   DiarizerTimelineConfig config, bool finalize);
  virtual ~DiarizerTimeline() = default;
  DiarizerTimeline(const DiarizerTimeline&) = delete;
  DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

  virtual std::vector<float> finalizedPredictions() const;
  virtual std::vector<float> tentativePredictions() const;
  virtual std::int64_t numFinalizedFrames() const;
  virtual std::int64_t numTentativeFrames() const;
  virtual std::int64_t numFrames() const;
  virtual SpeakerTable speakers() const;
  virtual bool hasSegments() const;
  virtual float finalizedDuration() const;
  virtual float tentativeDuration() const;
  virtual float duration() const;
  const DiarizerTimelineConfig& config() const { return config_; }

  virtual DiarizerTimelineUpdate addChunk(const std::vector<float>& finalizedPredictions,
                                          const std::vector<float>& tentativePredictions);
  virtual DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
  // Promotes everything tentative.
  virtual void finalize();
  // A reset keeping the speakers `keep` accepts (called with the timeline locked, segments still present).
  virtual void resetKeeping(const std::function<bool(const DiarizerSpeaker&)>& keep);
  virtual void reset(bool keepingSpeakers = false);
  virtual DiarizerTimelineUpdate rebuild(const std::vector<float>& finalizedPredictions,
                                         const std::vector<float>& tentativePredictions, bool keepingSpeakers,
                                         bool finalize);
  virtual void restore(const Snapshot& snapshot, bool keepingCurrentSpeakers = false);
  virtual Snapshot snapshot() const;
  virtual std::shared_ptr<DiarizerSpeaker> nameSpeaker(std::optional<std::string> name,
                                                       std::optional<std::int64_t> slot = std::nullopt);
  virtual std::shared_ptr<DiarizerSpeaker> assignSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                                         std::optional<std::int64_t> slot, bool continueOpenSegment);
  virtual std::shared_ptr<DiarizerSpeaker> removeSpeaker(std::int64_t slot, bool resetScratch);
  // NaN outside the stored frames and slots.
  virtual float finalizedProbability(std::int64_t speaker, std::int64_t frame) const;
  virtual float tentativeProbability(std::int64_t speaker, std::int64_t frame) const;

  // The timeline held locked, for a diarizer that needs several steps at once.
  class Locked {
   public:
    DiarizerTimelineUpdate applyChunk(const DiarizerChunkResult& chunk) { return t_.applyChunkUnlocked(chunk); }
    void finalize() { t_.finalizeUnlocked(); }
    void reset(bool keepingSpeakers) { t_.resetUnlocked(keepingSpeakers); }
    void buildSegments(const std::vector<float>& predictions, bool finalizedPass, bool flushOpenSegments,
                       std::vector<DiarizerSegment>& finalizedOut, std::vector<DiarizerSegment>& tentativeOut) {
      t_.buildSegments(predictions, finalizedPass, flushOpenSegments, finalizedOut, tentativeOut);
    }
    void trimStoredPredictions() { t_.trimStoredPredictions(); }
    void validatePredictions(const std::vector<float>& f, const std::vector<float>& t) const {
      t_.validatePredictions(f, t);
    }
    std::int64_t numFinalizedFrames() const { return t_.finalizedCursorFrame_; }
    const SegmentScratch& scratch(std::int64_t slot) const { return t_.scratches_.at(static_cast<std::size_t>(slot)); }
    const SpeakerTable& speakers() const { return t_.speakers_; }

   private:
    friend class DiarizerTimeline;
    explicit Locked(DiarizerTimeline& t) : t_(t), guard_(t.lock_) {}
    DiarizerTimeline& t_;
    std::lock_guard<std::mutex> guard_;
  };
  Locked lock() { return Locked(*this); }

 private:
  DiarizerTimelineUpdate applyChunkUnlocked(const DiarizerChunkResult& chunk);
  void finalizeUnlocked();
  void resetUnlocked(bool keepingSpeakers);
  void clearPredictionsAndScratches();
  void buildSegments(const std::vector<float>& predictions, bool finalizedPass, bool flushOpenSegments,
                     std::vector<DiarizerSegment>& finalizedOut, std::vector<DiarizerSegment>& tentativeOut);
  void trimStoredPredictions();
  void validatePredictions(const std::vector<float>& finalized, const std::vector<float>& tentative) const;
  std::optional<std::int64_t> resolveSlot(std::optional<std::int64_t> slot) const;
  void emit(std::int64_t slot, const SegmentScratch& s, std::int64_t end, float sum, std::int64_t count, bool finalized,
            std::vector<DiarizerSegment>& out);

  mutable std::mutex lock_;
  DiarizerTimelineConfig config_;
  SpeakerTable speakers_;
  std::vector<float> finalizedPredictions_;
  std::vector<float> tentativePredictions_;
  std::int64_t finalizedCursorFrame_ = 0;
  std::vector<SegmentScratch> scratches_;
};

}  // namespace sonetrakit
