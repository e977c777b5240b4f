/*
 * Keeps one map from id to Speaker and two id counters, shared by the public operations and the
 * private lookup and update helpers. assignSpeaker is non-const and may change that state, while
 * findSpeaker and findMatchingSpeakers are const and leave it alone. The four public thresholds
 * are plain mutable fields, so a new value is seen by the next call that reads it. No lock is
 * among the members, so callers sharing one instance between threads must serialise access
 * themselves.
 */
#pragma once
// The in-memory database of known speakers behind the segmentation-and-embedding
// diarizer: assigns each segment's embedding to the nearest known speaker or
// starts a new numbered one, keeps representatives up to date, and offers
// loading, permanence, merging, removal, queries and statistics.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Sonetrakit/Diarizer/Speaker.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class SpeakerManager {
 public:
  static constexpr std::size_t embeddingSize = 256;

  SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                 float minEmbeddingUpdateDuration);

  float speakerThreshold;
  float embeddingThreshold;
  float minSpeechDuration;
  float minEmbeddingUpdateDuration;

  // The optional argument has the same name as the public field, so inside this method and the
  // finders below a bare speakerThreshold means the argument; the field has to be reached as
  // this->speakerThreshold.
  std::optional<Speaker> assignSpeaker(const std::vector<float>& embedding, float speechDuration,
                                       std::optional<float> speakerThreshold = std::nullopt);
  std::pair<std::optional<std::string>, float> findSpeaker(const std::vector<float>& embedding,
                                                           std::optional<float> speakerThreshold = std::nullopt) const;
  std::vector<std::pair<std::string, float>> findMatchingSpeakers(
      const std::vector<float>& embedding, std::optional<float> speakerThreshold = std::nullopt) const;
  void upsertSpeaker(const Speaker& speaker);
  void upsertSpeaker(const std::string& id, std::optional<std::string> name, const std::vector<float>& currentEmbedding,
                     float duration, std::vector<RawEmbedding> rawEmbeddings, std::int64_t updateCount,
                     std::optional<TimePoint> createdAt, std::optional<TimePoint> updatedAt, bool isPermanent);
  void initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode,
                               bool preserveIfPermanent);
  void reset(bool keepIfPermanent = false);

  void makeSpeakerPermanent(const std::string& id);
  void revokePermanence(const std::string& id);
  void resetPermanentFlags();
  void mergeSpeaker(const std::string& source, const std::string& destination,
                    std::optional<std::string> mergedName = std::nullopt, bool stopIfPermanent = true);
  void removeSpeaker(const std::string& id, bool keepIfPermanent = false);
  void removeSpeakersInactive(TimePoint since, bool keepIfPermanent = false);
  void removeSpeakersInactiveFor(double seconds, bool keepIfPermanent = false);
  // keepIfPermanent defaults to true here but to false in the other remove methods and in reset,
  // so swapping one call for another without passing the flag changes its value.
  void removeSpeakers(const std::function<bool(const Speaker&)>& predicate, bool keepIfPermanent = true);
  bool reassignSegment(const fondamenta::Uuid& segmentId, const std::string& from, const std::string& to);

  struct MergeablePair {
    std::string speakerToMerge;
    std::string destination;
  };
  std::vector<MergeablePair> findMergeablePairs(std::optional<float> speakerThreshold = std::nullopt,
                                                bool excludeIfBothPermanent = true) const;

  bool hasSpeaker(const std::string& id) const { return speakerDatabase_.count(id) > 0; }
  std::size_t speakerCount() const { return speakerDatabase_.size(); }
  std::vector<std::string> speakerIds() const;
  // Forwards to speakerIds, so the strings are map keys and not display names.
  std::vector<std::string> getCurrentSpeakerNames() const { return speakerIds(); }
  std::vector<std::string> permanentSpeakerIds() const;
  // Hands out the live map and not a copy: the reference follows later changes and must not
  // outlive the manager, and a reference to an entry dies when that speaker is erased.
  // getSpeakerList and getSpeaker return by value instead.
  const std::map<std::string, Speaker>& getAllSpeakers() const { return speakerDatabase_; }
  std::vector<Speaker> getSpeakerList() const;
  std::optional<Speaker> getSpeaker(const std::string& id) const;
  std::vector<std::string> findSpeakers(const std::function<bool(const Speaker&)>& predicate) const;

  struct GlobalStats {
    std::size_t totalSpeakers = 0;
    float totalDuration = 0;
    float averageConfidence = 0;
    std::size_t speakersWithHistory = 0;
  };
  GlobalStats getGlobalSpeakerStats() const;

 private:
  std::pair<std::optional<std::string>, float> closestSpeaker(const std::vector<float>& embedding) const;
  void updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding, float duration,
                             float distance);
  void ricalcolaContatori();

  AppLogger logger_{"SpeakerManager"};
  // Ordered by id as text, so iteration yields "10" before "2".
  std::map<std::string, Speaker> speakerDatabase_;
  // The starting values, 1 here and 0 below, put the next id one above the highest.
  std::int64_t nextSpeakerId_ = 1;
  std::int64_t highestSpeakerId_ = 0;
};

}  // namespace sonetrakit
