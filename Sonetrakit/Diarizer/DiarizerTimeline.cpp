#include "Sonetrakit/Diarizer/DiarizerTimeline.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace sonetrakit {

namespace {

constexpr float kLowerClamp = 0.000001f;
constexpr float kUpperClamp = 0.999999f;

float activityOf(float p, DiarizerActivityType type) {
  if (type == DiarizerActivityType::sigmoids) return p;
  float c = std::clamp(p, kLowerClamp, kUpperClamp);
  return std::log(c / (1.0f - c));
}

std::string numero(std::int64_t v) { return std::to_string(v); }

}  // namespace

// ---- configuration -------------------------------------------------------

std::int64_t secondsToFrames(float seconds, float frameDurationSeconds) {
  float frames = seconds / frameDurationSeconds;
  // Outside ±2^62 a frame count is no longer a frame count anyone meant.
  if (!std::isfinite(frames) || std::fabs(frames) > 4.6e18f)
    throw fondamenta::Errore("Cannot express " + std::to_string(seconds) + " s in frames of " +
                             std::to_string(frameDurationSeconds) + " s.");
  return static_cast<std::int64_t>(std::round(frames));
}

std::int64_t DiarizerTimelineConfig::framesFor(float seconds) const {
  return secondsToFrames(seconds, frameDurationSeconds);
}

const DiarizerTimelineConfig& DiarizerTimelineConfig::defaultConfig() {
  static const DiarizerTimelineConfig c{};
  return c;
}

DiarizerTimelineConfig DiarizerTimelineConfig::make(std::int64_t numSpeakers, float frameDurationSeconds) {
  DiarizerTimelineConfig c;
  c.numSpeakers = numSpeakers;
  c.frameDurationSeconds = frameDurationSeconds;
  return c;
}

DiarizerTimelineConfig DiarizerTimelineConfig::make(std::optional<std::int64_t> numSpeakers,
                                                    std::optional<float> frameDurationSeconds, float onsetThreshold,
                                                    float offsetThreshold, std::int64_t onsetPadFrames,
                                                    std::int64_t offsetPadFrames, std::int64_t minFramesOn,
                                                    std::int64_t minFramesOff,
                                                    std::optional<std::int64_t> maxStoredFrames,
                                                    DiarizerActivityType activityType, bool storeSegments) {
  DiarizerTimelineConfig c;
  c.numSpeakers = numSpeakers.value_or(1);
  c.frameDurationSeconds = frameDurationSeconds.value_or(0.08f);
  c.onsetThreshold = onsetThreshold;
  c.offsetThreshold = offsetThreshold;
  c.onsetPadFrames = onsetPadFrames;
  c.offsetPadFrames = offsetPadFrames;
  c.minFramesOn = minFramesOn;
  c.minFramesOff = minFramesOff;
  c.maxStoredFrames = maxStoredFrames;
  c.activityType = activityType;
  c.storeSegments = storeSegments;
  return c;
}

DiarizerTimelineConfig DiarizerTimelineConfig::inSeconds(std::optional<std::int64_t> numSpeakers,
                                                         std::optional<float> frameDurationSeconds,
                                                         float onsetThreshold, float offsetThreshold,
                                                         float onsetPadSeconds, float offsetPadSeconds,
                                                         float minDurationOnSeconds, float minDurationOffSeconds,
                                                         std::optional<std::int64_t> maxStoredFrames,
                                                         DiarizerActivityType activityType, bool storeSegments) {
  auto c = make(numSpeakers, frameDurationSeconds, onsetThreshold, offsetThreshold, 0, 0, 0, 0, maxStoredFrames,
                activityType, storeSegments);
  c.setOnsetPadSeconds(onsetPadSeconds);
  c.setOffsetPadSeconds(offsetPadSeconds);
  c.setMinDurationOnSeconds(minDurationOnSeconds);
  c.setMinDurationOffSeconds(minDurationOffSeconds);
  return c;
}

// ---- segments ------------------------------------------------------------

DiarizerSegment::DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame,
                                 bool isFinalized, float frameDurationSeconds, float activity)
    : id(fondamenta::Uuid::casuale()),
      speakerIndex(speakerIndex),
      startFrame(startFrame),
      endFrame(endFrame),
      isFinalized(isFinalized),
      frameDurationSeconds(frameDurationSeconds),
      activity(activity) {}

DiarizerSegment DiarizerSegment::fromSeconds(std::int64_t speakerIndex, float startTime, float endTime,
                                             bool isFinalized, float frameDurationSeconds, float activity) {
  return DiarizerSegment(speakerIndex, secondsToFrames(startTime, frameDurationSeconds),
                         secondsToFrames(endTime, frameDurationSeconds), isFinalized, frameDurationSeconds, activity);
}

void DiarizerSegment::absorb(const DiarizerSegment& other) {
  auto a = static_cast<float>(frameCount());
  auto b = static_cast<float>(other.frameCount());
  activity = a + b > 0 ? (b * other.activity + a * activity) / (a + b) : 0.0f;
  startFrame = std::min(startFrame, other.startFrame);
  endFrame = std::max(endFrame, other.endFrame);
}

bool DiarizerSegment::operator<(const DiarizerSegment& o) const {
  if (startFrame != o.startFrame) return startFrame < o.startFrame;
  if (endFrame != o.endFrame) return endFrame < o.endFrame;
  return speakerIndex < o.speakerIndex;
}

// ---- speakers ------------------------------------------------------------

DiarizerSpeaker::DiarizerSpeaker(fondamenta::Uuid id, std::int64_t index, std::optional<std::string> name)
    : name(std::move(name)), index(index), id_(id) {}

DiarizerSpeaker::DiarizerSpeaker(std::int64_t index, std::optional<std::string> name)
    : DiarizerSpeaker(fondamenta::Uuid::casuale(), index, std::move(name)) {}

DiarizerSpeaker::DiarizerSpeaker(const Snapshot& s)
    : name(s.name),
      index(s.index),
      id_(fondamenta::Uuid::casuale()),
      finalized_(s.finalizedSegments),
      tentative_(s.tentativeSegments) {}

std::vector<DiarizerSegment> DiarizerSpeaker::finalizedSegments() const {
  std::lock_guard g(lock_);
  return finalized_;
}
void DiarizerSpeaker::setFinalizedSegments(std::vector<DiarizerSegment> s) {
  std::lock_guard g(lock_);
  finalized_ = std::move(s);
}
void DiarizerSpeaker::modifyFinalizedSegments(const std::function<void(std::vector<DiarizerSegment>&)>& change) {
  auto copia = finalizedSegments();
  change(copia);
  setFinalizedSegments(std::move(copia));
}
std::vector<DiarizerSegment> DiarizerSpeaker::tentativeSegments() const {
  std::lock_guard g(lock_);
  return tentative_;
}
void DiarizerSpeaker::setTentativeSegments(std::vector<DiarizerSegment> s) {
  std::lock_guard g(lock_);
  tentative_ = std::move(s);
}
void DiarizerSpeaker::modifyTentativeSegments(const std::function<void(std::vector<DiarizerSegment>&)>& change) {
  auto copia = tentativeSegments();
  change(copia);
  setTentativeSegments(std::move(copia));
}

std::string DiarizerSpeaker::displayName() const {
  std::lock_guard g(lock_);
  return name ? *name : "Speaker " + std::to_string(index);
}
bool DiarizerSpeaker::hasSegments() const {
  std::lock_guard g(lock_);
  return !finalized_.empty() || !tentative_.empty();
}
std::size_t DiarizerSpeaker::segmentCount() const {
  std::lock_guard g(lock_);
  return finalized_.size() + tentative_.size();
}
std::size_t DiarizerSpeaker::finalizedSegmentCount() const {
  std::lock_guard g(lock_);
  return finalized_.size();
}
std::size_t DiarizerSpeaker::tentativeSegmentCount() const {
  std::lock_guard g(lock_);
  return tentative_.size();
}
std::optional<DiarizerSegment> DiarizerSpeaker::lastSegment() const {
  std::lock_guard g(lock_);
  if (!tentative_.empty()) return tentative_.back();
  if (!finalized_.empty()) return finalized_.back();
  return std::nullopt;
}

namespace {
float durata(const std::vector<DiarizerSegment>& v) {
  float t = 0;
  for (const auto& s : v) t += s.duration();
  return t;
}
std::int64_t fotogrammi(const std::vector<DiarizerSegment>& v) {
  std::int64_t n = 0;
  for (const auto& s : v) n += s.frameCount();
  return n;
}
}  // namespace

float DiarizerSpeaker::speechDuration() const {
  std::lock_guard g(lock_);
  return durata(finalized_) + durata(tentative_);
}
float DiarizerSpeaker::finalizedSpeechDuration() const {
  std::lock_guard g(lock_);
  return durata(finalized_);
}
float DiarizerSpeaker::tentativeSpeechDuration() const {
  std::lock_guard g(lock_);
  return durata(tentative_);
}
std::int64_t DiarizerSpeaker::speechFrameCount() const {
  std::lock_guard g(lock_);
  return fotogrammi(finalized_) + fotogrammi(tentative_);
}
std::int64_t DiarizerSpeaker::finalizedSpeechFrameCount() const {
  std::lock_guard g(lock_);
  return fotogrammi(finalized_);
}
std::int64_t DiarizerSpeaker::tentativeSpeechFrameCount() const {
  std::lock_guard g(lock_);
  return fotogrammi(tentative_);
}

void DiarizerSpeaker::rename(std::optional<std::string> newName) {
  std::lock_guard g(lock_);
  name = std::move(newName);
}
void DiarizerSpeaker::setIndex(std::int64_t newIndex) {
  std::lock_guard g(lock_);
  index = newIndex;
}
void DiarizerSpeaker::finalizeSegments() {
  std::lock_guard g(lock_);
  finalized_.insert(finalized_.end(), tentative_.begin(), tentative_.end());
  tentative_.clear();
}
void DiarizerSpeaker::clearSegments() {
  std::lock_guard g(lock_);
  finalized_.clear();
  tentative_.clear();
}
void DiarizerSpeaker::restore(const Snapshot& s, bool keepingName) {
  std::lock_guard g(lock_);
  if (!keepingName) name = s.name;
  index = s.index;
  finalized_ = s.finalizedSegments;
  tentative_ = s.tentativeSegments;
}
DiarizerSpeaker::Snapshot DiarizerSpeaker::snapshot() const {
  std::lock_guard g(lock_);
  return {name, index, finalized_, tentative_};
}
void DiarizerSpeaker::clearTentativeSegments(bool keepingCapacity) {
  std::lock_guard g(lock_);
  if (keepingCapacity) tentative_.clear();
  else std::vector<DiarizerSegment>().swap(tentative_);
}
void DiarizerSpeaker::appendTentative(const DiarizerSegment& s) {
  std::lock_guard g(lock_);
  tentative_.push_back(s);
}
void DiarizerSpeaker::appendFinalized(const DiarizerSegment& s) {
  std::lock_guard g(lock_);
  finalized_.push_back(s);
}
void DiarizerSpeaker::append(const DiarizerSegment& s) {
  std::lock_guard g(lock_);
  (s.isFinalized ? finalized_ : tentative_).push_back(s);
}
std::optional<DiarizerSegment> DiarizerSpeaker::popLast(bool finalized) {
  std::lock_guard g(lock_);
  auto& v = finalized ? finalized_ : tentative_;
  if (v.empty()) return std::nullopt;
  auto s = v.back();
  v.pop_back();
  return s;
}
std::optional<DiarizerSegment> DiarizerSpeaker::popLastTentative() { return popLast(false); }
std::optional<DiarizerSegment> DiarizerSpeaker::popLastFinalized() { return popLast(true); }

std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegmentLocked() {
  auto& v = !tentative_.empty() ? tentative_ : finalized_;
  if (v.empty()) return std::nullopt;
  auto s = v.back();
  v.pop_back();
  return s;
}
std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegment() {
  std::lock_guard g(lock_);
  return popLastSegmentLocked();
}
std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegment(
    const std::function<bool(const DiarizerSegment&)>& accept) {
  std::lock_guard g(lock_);
  const auto& v = !tentative_.empty() ? tentative_ : finalized_;
  if (v.empty() || !accept(v.back())) return std::nullopt;
  return popLastSegmentLocked();
}
std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegmentStartingFrom(std::int64_t frame) {
  return popLastSegment([frame](const DiarizerSegment& s) { return s.startFrame >= frame; });
}

// ---- chunks and errors ---------------------------------------------------

namespace {
std::optional<float> valoreDi(const std::vector<float>& v, std::int64_t frames, std::int64_t speaker,
                              std::int64_t frame, std::int64_t numSpeakers) {
  if (speaker < 0 || frame < 0 || frame >= frames || speaker >= numSpeakers) return std::nullopt;
  auto i = static_cast<std::size_t>(frame * numSpeakers + speaker);
  if (i >= v.size()) return std::nullopt;
  return v[i];
}
}  // namespace

std::optional<float> DiarizerChunkResult::finalizedProbability(std::int64_t speaker, std::int64_t frame,
                                                               std::int64_t numSpeakers) const {
  return valoreDi(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
}
std::optional<float> DiarizerChunkResult::tentativeProbability(std::int64_t speaker, std::int64_t frame,
                                                               std::int64_t numSpeakers) const {
  return valoreDi(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
}

DiarizerTimelineError DiarizerTimelineError::misalignedFinalizedPredictions(std::int64_t count,
                                                                            std::int64_t numSpeakers) {
  return DiarizerTimelineError(Kind::misalignedFinalizedPredictions,
                               "The number of finalized predictions (" + numero(count) +
                                   ") isn't a multiple of the speaker count (" + numero(numSpeakers) + ").",
                               count, numSpeakers);
}
DiarizerTimelineError DiarizerTimelineError::misalignedTentativePredictions(std::int64_t count,
                                                                            std::int64_t numSpeakers) {
  return DiarizerTimelineError(Kind::misalignedTentativePredictions,
                               "The number of tentative predictions (" + numero(count) +
                                   ") isn't a multiple of the speaker count (" + numero(numSpeakers) + ").",
                               count, numSpeakers);
}

// ---- the timeline --------------------------------------------------------

namespace {
void controllaConfigurazione(const DiarizerTimelineConfig& c) {
  if (c.numSpeakers < 1)
    throw fondamenta::Errore("A diarizer timeline needs at least one speaker slot; the configuration has " +
                             numero(c.numSpeakers) + ".");
  if (c.maxStoredFrames && *c.maxStoredFrames < 0)
    throw fondamenta::Errore("A diarizer timeline cannot keep a negative number of frames (" +
                             numero(*c.maxStoredFrames) + ").");
}
}  // namespace

DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config) : config_(std::move(config)) {
  controllaConfigurazione(config_);
  scratches_.assign(static_cast<std::size_t>(config_.numSpeakers), SegmentScratch{});
}

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config)
    : config_(std::move(config)) {
  controllaConfigurazione(config_);
  if (static_cast<std::int64_t>(snapshot.scratches.size()) != config_.numSpeakers)
    throw fondamenta::Errore("The timeline snapshot has " +
                             numero(static_cast<std::int64_t>(snapshot.scratches.size())) +
                             " speaker slots; the configuration has " + numero(config_.numSpeakers) + ".");
  finalizedPredictions_ = snapshot.finalizedPredictions;
  tentativePredictions_ = snapshot.tentativePredictions;
  finalizedCursorFrame_ = snapshot.numFinalizedFrames;
  scratches_ = snapshot.scratches;
  if (config_.storeSegments)
    for (const auto& [slot, s] : snapshot.speakers) speakers_[slot] = std::make_shared<DiarizerSpeaker>(s);
}

DiarizerTimeline::DiarizerTimeline(const ConfiguredSnapshot& configured)
    : DiarizerTimeline(configured.snapshot, configured.config) {}

DiarizerTimeline::DiarizerTimeline(const std::vector<float>& finalizedPredictions,
                                   const std::vector<float>& tentativePredictions, DiarizerTimelineConfig config,
                                   bool finalize)
    : DiarizerTimeline(std::move(config)) {
  rebuild(finalizedPredictions, tentativePredictions, false, finalize);
}

std::vector<float> DiarizerTimeline::finalizedPredictions() const {
  std::lock_guard g(lock_);
  return finalizedPredictions_;
}
std::vector<float> DiarizerTimeline::tentativePredictions() const {
  std::lock_guard g(lock_);
  return tentativePredictions_;
}
std::int64_t DiarizerTimeline::numFinalizedFrames() const {
  std::lock_guard g(lock_);
  return finalizedCursorFrame_;
}
std::int64_t DiarizerTimeline::numTentativeFrames() const {
  std::lock_guard g(lock_);
  return static_cast<std::int64_t>(tentativePredictions_.size()) / config_.numSpeakers;
}
std::int64_t DiarizerTimeline::numFrames() const {
  std::lock_guard g(lock_);
  return finalizedCursorFrame_ + static_cast<std::int64_t>(tentativePredictions_.size()) / config_.numSpeakers;
}
DiarizerTimeline::SpeakerTable DiarizerTimeline::speakers() const {
  std::lock_guard g(lock_);
  return speakers_;
}
bool DiarizerTimeline::hasSegments() const {
  std::lock_guard g(lock_);
  return std::any_of(speakers_.begin(), speakers_.end(), [](const auto& e) { return e.second->hasSegments(); });
}
float DiarizerTimeline::finalizedDuration() const {
  return static_cast<float>(numFinalizedFrames()) * config_.frameDurationSeconds;
}
float DiarizerTimeline::tentativeDuration() const {
  return static_cast<float>(numTentativeFrames()) * config_.frameDurationSeconds;
}
float DiarizerTimeline::duration() const { return static_cast<float>(numFrames()) * config_.frameDurationSeconds; }

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const std::vector<float>& finalized,
                                                  const std::vector<float>& tentative) {
  std::lock_guard g(lock_);
  DiarizerChunkResult c{finalized, static_cast<std::int64_t>(finalized.size()) / config_.numSpeakers,
                        finalizedCursorFrame_, tentative,
                        static_cast<std::int64_t>(tentative.size()) / config_.numSpeakers};
  return applyChunkUnlocked(c);
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
  std::lock_guard g(lock_);
  return applyChunkUnlocked(chunk);
}

DiarizerTimelineUpdate DiarizerTimeline::applyChunkUnlocked(const DiarizerChunkResult& c) {
  validatePredictions(c.finalizedPredictions, c.tentativePredictions);
  if (!config_.maxStoredFrames || *config_.maxStoredFrames != 0) {
    finalizedPredictions_.insert(finalizedPredictions_.end(), c.finalizedPredictions.begin(),
                                 c.finalizedPredictions.end());
    trimStoredPredictions();
  }
  tentativePredictions_ = c.tentativePredictions;
  for (auto& [slot, speaker] : speakers_) speaker->clearTentativeSegments(true);
  DiarizerTimelineUpdate u;
  u.chunkResult = c;
  buildSegments(c.finalizedPredictions, true, false, u.finalizedSegments, u.tentativeSegments);
  finalizedCursorFrame_ += c.finalizedFrameCount;
  buildSegments(c.tentativePredictions, false, true, u.finalizedSegments, u.tentativeSegments);
  return u;
}

void DiarizerTimeline::finalize() {
  std::lock_guard g(lock_);
  finalizeUnlocked();
}

void DiarizerTimeline::finalizeUnlocked() {
  finalizedPredictions_.insert(finalizedPredictions_.end(), tentativePredictions_.begin(), tentativePredictions_.end());
  finalizedCursorFrame_ += static_cast<std::int64_t>(tentativePredictions_.size()) / config_.numSpeakers;
  tentativePredictions_.clear();
  for (auto& [slot, speaker] : speakers_) speaker->finalizeSegments();
  trimStoredPredictions();
}

void DiarizerTimeline::clearPredictionsAndScratches() {
  finalizedPredictions_.clear();
  tentativePredictions_.clear();
  finalizedCursorFrame_ = 0;
  scratches_.assign(static_cast<std::size_t>(config_.numSpeakers), SegmentScratch{});
}

void DiarizerTimeline::resetUnlocked(bool keepingSpeakers) {
  clearPredictionsAndScratches();
  if (keepingSpeakers)
    for (auto& [slot, speaker] : speakers_) speaker->clearSegments();
  else speakers_.clear();
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
  std::lock_guard g(lock_);
  resetUnlocked(keepingSpeakers);
}

void DiarizerTimeline::resetKeeping(const std::function<bool(const DiarizerSpeaker&)>& keep) {
  std::lock_guard g(lock_);
  clearPredictionsAndScratches();
  for (auto i = speakers_.begin(); i != speakers_.end();) {
    if (keep(*i->second)) {
      i->second->clearSegments();
      ++i;
    } else {
      i = speakers_.erase(i);
    }
  }
}

DiarizerTimelineUpdate DiarizerTimeline::rebuild(const std::vector<float>& finalized,
                                                 const std::vector<float>& tentative, bool keepingSpeakers,
                                                 bool finalize) {
  std::lock_guard g(lock_);
  validatePredictions(finalized, tentative);
  resetUnlocked(keepingSpeakers);
  finalizedPredictions_ = finalized;
  tentativePredictions_ = tentative;
  DiarizerTimelineUpdate u;
  auto s = config_.numSpeakers;
  u.chunkResult = {finalized, static_cast<std::int64_t>(finalized.size()) / s, 0, tentative,
                   static_cast<std::int64_t>(tentative.size()) / s};
  buildSegments(finalized, true, false, u.finalizedSegments, u.tentativeSegments);
  finalizedCursorFrame_ = static_cast<std::int64_t>(finalized.size()) / s;
  buildSegments(tentative, false, true, u.finalizedSegments, u.tentativeSegments);
  if (finalize) finalizeUnlocked();
  else trimStoredPredictions();
  return u;
}

void DiarizerTimeline::restore(const Snapshot& snapshot, bool keepingCurrentSpeakers) {
  std::lock_guard g(lock_);
  if (static_cast<std::int64_t>(snapshot.scratches.size()) != config_.numSpeakers)
    throw fondamenta::Errore("The timeline snapshot has " +
                             numero(static_cast<std::int64_t>(snapshot.scratches.size())) +
                             " speaker slots; this timeline has " + numero(config_.numSpeakers) + ".");
  finalizedPredictions_ = snapshot.finalizedPredictions;
  tentativePredictions_ = snapshot.tentativePredictions;
  finalizedCursorFrame_ = snapshot.numFinalizedFrames;
  scratches_ = snapshot.scratches;
  for (const auto& [slot, s] : snapshot.speakers) {
    auto i = speakers_.find(slot);
    if (i != speakers_.end()) i->second->restore(s, keepingCurrentSpeakers);
  }
  if (!keepingCurrentSpeakers)
    std::erase_if(speakers_, [&](const auto& e) { return !snapshot.speakers.count(e.first); });
}

DiarizerTimeline::Snapshot DiarizerTimeline::snapshot() const {
  std::lock_guard g(lock_);
  Snapshot s;
  for (const auto& [slot, speaker] : speakers_) s.speakers[slot] = speaker->snapshot();
  s.finalizedPredictions = finalizedPredictions_;
  s.tentativePredictions = tentativePredictions_;
  s.numFinalizedFrames = finalizedCursorFrame_;
  s.scratches = scratches_;
  return s;
}

std::optional<std::int64_t> DiarizerTimeline::resolveSlot(std::optional<std::int64_t> slot) const {
  if (slot) {
    if (*slot < 0 || *slot >= config_.numSpeakers) return std::nullopt;
    return slot;
  }
  for (std::int64_t s = 0; s < config_.numSpeakers; ++s)
    if (!speakers_.count(s)) return s;
  return std::nullopt;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::nameSpeaker(std::optional<std::string> name,
                                                               std::optional<std::int64_t> slot) {
  std::lock_guard g(lock_);
  auto s = resolveSlot(slot);
  if (!s) return nullptr;
  if (auto i = speakers_.find(*s); i != speakers_.end()) {
    i->second->rename(std::move(name));
    return i->second;
  }
  auto nuovo = std::make_shared<DiarizerSpeaker>(*s, std::move(name));
  speakers_[*s] = nuovo;
  return nuovo;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::assignSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                                                 std::optional<std::int64_t> slot,
                                                                 bool continueOpenSegment) {
  std::lock_guard g(lock_);
  if (!speaker) return nullptr;
  auto s = resolveSlot(slot);
  if (!s) return nullptr;
  auto& scratch = scratches_[static_cast<std::size_t>(*s)];
  if (continueOpenSegment) {
    auto i = speakers_.find(*s);
    if (scratch.speaking && i != speakers_.end() && i->second != speaker) {
      // One speaker lock at a time: the old one gives the segment up, then the new one takes it.
      if (auto aperto = i->second->popLastSegmentStartingFrom(scratch.startFrame)) speaker->append(*aperto);
    }
  } else {
    scratch = SegmentScratch{};
  }
  speakers_[*s] = speaker;
  speaker->setIndex(*s);
  return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(std::int64_t slot, bool resetScratch) {
  std::lock_guard g(lock_);
  if (slot < 0 || slot >= config_.numSpeakers) return nullptr;
  if (resetScratch) scratches_[static_cast<std::size_t>(slot)] = SegmentScratch{};
  auto i = speakers_.find(slot);
  if (i == speakers_.end()) return nullptr;
  auto tolto = i->second;
  speakers_.erase(i);
  return tolto;
}

float DiarizerTimeline::finalizedProbability(std::int64_t speaker, std::int64_t frame) const {
  std::lock_guard g(lock_);
  auto stored = static_cast<std::int64_t>(finalizedPredictions_.size());
  auto pos = (frame - finalizedCursorFrame_) * config_.numSpeakers + stored;
  if (pos < 0 || pos >= stored || speaker < 0 || speaker >= config_.numSpeakers)
    return std::numeric_limits<float>::quiet_NaN();
  auto i = pos + speaker;
  return i < stored ? finalizedPredictions_[static_cast<std::size_t>(i)] : std::numeric_limits<float>::quiet_NaN();
}

float DiarizerTimeline::tentativeProbability(std::int64_t speaker, std::int64_t frame) const {
  std::lock_guard g(lock_);
  auto stored = static_cast<std::int64_t>(tentativePredictions_.size());
  auto pos = (frame - finalizedCursorFrame_) * config_.numSpeakers;
  if (pos < 0 || pos >= stored || speaker < 0 || speaker >= config_.numSpeakers)
    return std::numeric_limits<float>::quiet_NaN();
  auto i = pos + speaker;
  return i < stored ? tentativePredictions_[static_cast<std::size_t>(i)] : std::numeric_limits<float>::quiet_NaN();
}

void DiarizerTimeline::trimStoredPredictions() {
  if (!config_.maxStoredFrames) return;
  auto keep = static_cast<std::size_t>(*config_.maxStoredFrames * config_.numSpeakers);
  if (finalizedPredictions_.size() > keep)
    finalizedPredictions_.erase(
        finalizedPredictions_.begin(),
        finalizedPredictions_.begin() + static_cast<std::ptrdiff_t>(finalizedPredictions_.size() - keep));
}

void DiarizerTimeline::validatePredictions(const std::vector<float>& finalized,
                                           const std::vector<float>& tentative) const {
  auto s = config_.numSpeakers;
  if (static_cast<std::int64_t>(finalized.size()) % s != 0)
    throw DiarizerTimelineError::misalignedFinalizedPredictions(static_cast<std::int64_t>(finalized.size()), s);
  if (static_cast<std::int64_t>(tentative.size()) % s != 0)
    throw DiarizerTimelineError::misalignedTentativePredictions(static_cast<std::int64_t>(tentative.size()), s);
}

void DiarizerTimeline::emit(std::int64_t slot, const SegmentScratch& w, std::int64_t end, float sum, std::int64_t count,
                            bool finalized, std::vector<DiarizerSegment>& out) {
  float activity = count >= 1 ? sum / static_cast<float>(count) : 0.0f;
  DiarizerSegment seg(slot, w.startFrame, end, finalized, config_.frameDurationSeconds, activity);
  if (config_.storeSegments) {
    auto& speaker = speakers_[slot];
    if (!speaker) speaker = std::make_shared<DiarizerSpeaker>(slot);
    if (finalized) speaker->appendFinalized(seg);
    else speaker->appendTentative(seg);
  }
  out.push_back(std::move(seg));
}

void DiarizerTimeline::buildSegments(const std::vector<float>& block, bool finalizedPass, bool flushOpenSegments,
                                     std::vector<DiarizerSegment>& finalizedOut,
                                     std::vector<DiarizerSegment>& tentativeOut) {
  if (block.empty() && !flushOpenSegments) return;
  const auto& c = config_;
  const std::int64_t S = c.numSpeakers;
  const auto F = static_cast<std::int64_t>(block.size()) / S;
  const std::int64_t first = finalizedCursorFrame_;
  const std::int64_t end = first + F;
  const std::int64_t minOnSpan = c.minFramesOn + c.onsetPadFrames + c.offsetPadFrames;
  const std::int64_t finalBoundary = end - c.minFramesOff - c.onsetPadFrames - c.offsetPadFrames;
  auto& out = finalizedPass ? finalizedOut : tentativeOut;
  for (std::int64_t s = 0; s < S; ++s) {
    SegmentScratch w = scratches_[static_cast<std::size_t>(s)];
    for (std::int64_t i = 0; i < F; ++i) {
      const std::int64_t f = first + i;
      const float p = block[static_cast<std::size_t>(i * S + s)];
      if (!w.speaking) {
        if (!(p > c.onsetThreshold)) continue;
        w.unmergedStartFrame = f - c.onsetPadFrames;
        w.unmergedActivitySum = activityOf(p, c.activityType);
        w.unmergedActiveFrameCount = 1;
        w.speaking = true;
        if (!w.hasSegment) {
          w.startFrame = w.unmergedStartFrame;
        } else if (w.unmergedStartFrame <= w.endFrame + c.minFramesOff) {
          w.hasSegment = false;  // the run continues the pending segment
        } else {
          emit(s, w, w.endFrame, w.activitySum, w.activeFrameCount, finalizedPass, out);
          w.activitySum = 0;
          w.activeFrameCount = 0;
          w.hasSegment = false;
          w.startFrame = w.unmergedStartFrame;
        }
      } else if (p >= c.offsetThreshold) {
        w.unmergedActivitySum += activityOf(p, c.activityType);
        w.unmergedActiveFrameCount += 1;
      } else {  // below the offset, or NaN
        w.speaking = false;
        const std::int64_t e = f + c.offsetPadFrames;
        if (e >= w.unmergedStartFrame + minOnSpan) {
          w.activitySum += w.unmergedActivitySum;
          w.activeFrameCount += w.unmergedActiveFrameCount;
          w.endFrame = e;
          w.hasSegment = true;
        } else {
          // Too short: dropped, and a pending segment it had continued comes back.
          w.hasSegment = w.startFrame + minOnSpan <= w.endFrame;
        }
      }
    }
    if (finalizedPass) {
      if (w.hasSegment && w.endFrame < finalBoundary) {
        emit(s, w, w.endFrame, w.activitySum, w.activeFrameCount, true, out);
        w.activitySum = 0;
        w.activeFrameCount = 0;
        w.hasSegment = false;
      }
      scratches_[static_cast<std::size_t>(s)] = w;
    } else if (w.hasSegment) {
      emit(s, w, w.endFrame, w.activitySum, w.activeFrameCount, false, out);
    } else if (w.speaking) {
      const std::int64_t e = end + c.offsetPadFrames;
      if (w.startFrame + minOnSpan <= e) {
        if (w.unmergedStartFrame + minOnSpan <= e)
          emit(s, w, e, w.activitySum + w.unmergedActivitySum, w.activeFrameCount + w.unmergedActiveFrameCount, false,
               out);
        else emit(s, w, w.endFrame, w.activitySum, w.activeFrameCount, false, out);
      }
    }
  }
}

}  // namespace sonetrakit
