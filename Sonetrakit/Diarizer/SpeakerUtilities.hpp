/*
 * Declares value-in, value-out helpers: histories and embeddings are copied or passed as
 * constants, and the changed versions come back in the result for the caller to store. A usual
 * path is findClosestSpeaker for a distance, shouldAssignSpeaker for the verdict, then either
 * createSpeaker or updateSpeakerWithSegment. Several results carry a flag next to the new history
 * that tells the caller to recompute the representative; these functions do not do that step
 * themselves. The second namespace block adds helpers over time spans and weights.
 */
#pragma once
// Stateless operations on speaker embeddings and their histories: distance,
// quality check, the assignment decision, speaker creation, blending, and
// history edits. All arithmetic in 32-bit floats.

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Sonetrakit/Diarizer/Speaker.hpp"

namespace sonetrakit {

// Distances are cosine distances from 0 to 2, and durations are compared directly with the
// segment's duration, so both must use the same unit. The presets fill this struct by position, so
// reordering the fields would silently swap limits.
struct AssignmentConfig {
  float maxDistanceForAssignment;
  float maxDistanceForUpdate;
  float minSpeakerDuration;
  float minSegmentDuration;

  static const AssignmentConfig macOS;
  static const AssignmentConfig iOS;
  static const AssignmentConfig current;
};

// shouldUpdate is set only together with shouldAssign. confidence is 1 minus the distance, so it
// turns negative beyond distance 1 and is not a probability.
struct AssignmentDecision {
  bool shouldAssign = false;
  bool shouldUpdate = false;
  float confidence = 0;
  std::string reason;
};

struct SpeakerCreationParams {
  SpeakerCreationParams(std::string id, std::optional<std::string> name, float duration, std::vector<float> embedding,
                        TimePoint createdAt, TimePoint updatedAt);
  // Must stay declared before name, because the constructor builds the default name from this
  // member.
  std::string id;
  std::string name;
  float duration;
  std::vector<float> embedding;
  TimePoint createdAt;
  TimePoint updatedAt;
};

struct SpeakerCreationFailure {
  std::string reason;
};
using SpeakerCreationResult = std::variant<SpeakerCreationParams, SpeakerCreationFailure>;

// A proposal and not an applied change: nothing is altered until the caller copies these values
// back to its speaker.
struct SpeakerUpdateResult {
  std::optional<std::vector<float>> updatedMainEmbedding;
  std::vector<RawEmbedding> updatedRawEmbeddings;
  float updatedDuration = 0;
  // True once the updated history holds at least three entries.
  bool shouldRecalculate = false;
};

namespace SpeakerUtilities {

float cosineDistance(const std::vector<float>& a, const std::vector<float>& b);
// The magnitude has to be strictly greater than minMagnitude, so a vector exactly at the limit is
// refused.
bool validateEmbedding(const std::vector<float>& embedding, float minMagnitude = 0.1f);
AssignmentDecision shouldAssignSpeaker(float distance, float duration,
                                       const AssignmentConfig& config = AssignmentConfig::current);
// Returns a copy of the speaker, so changing it does not touch the candidates. With no usable
// candidate the pair is empty and infinity.
std::pair<std::optional<Speaker>, float> findClosestSpeaker(const std::vector<float>& embedding,
                                                            const std::vector<Speaker>& candidates);
// Duration is checked before the embedding, so when both are bad the failure names the duration.
// The successful result holds the normalised embedding, not the one passed in.
SpeakerCreationResult validateSpeakerCreation(const std::string& id, std::optional<std::string> name, float duration,
                                              const std::vector<float>& embedding,
                                              const AssignmentConfig& config = AssignmentConfig::current);
std::optional<Speaker> createSpeaker(const std::string& id, std::optional<std::string> name, float duration,
                                     const std::vector<float>& embedding,
                                     const AssignmentConfig& config = AssignmentConfig::current);
// alpha is the share of the current embedding: 1 ignores the direction of next, 0 replaces current
// with it.
std::optional<std::vector<float>> updateEmbedding(const std::vector<float>& current, const std::vector<float>& next,
                                                  float alpha);
// Takes the history by value; pass it with std::move to spare a copy, but note that an invalid
// embedding returns an empty optional and the moved-in history is then lost.
std::optional<std::pair<std::vector<RawEmbedding>, bool>> addRawEmbedding(std::vector<RawEmbedding> to,
                                                                          const fondamenta::Uuid& segmentId,
                                                                          const std::vector<float>& embedding,
                                                                          TimePoint timestamp,
                                                                          std::int64_t maxCapacity = 50);
// Returns the remaining history, the removed entry if one was found, and a flag that is true only
// when an entry was removed and others remain.
std::tuple<std::vector<RawEmbedding>, std::optional<RawEmbedding>, bool> removeRawEmbedding(
    std::vector<RawEmbedding> from, const fondamenta::Uuid& segmentId);
// Has no capacity argument: the history is capped by Speaker::kRawEmbeddingCap. The default alpha
// of 0.9 lets a segment shift the representative by a tenth at most before normalising.
std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(const std::vector<float>& currentMainEmbedding,
                                                            const std::vector<RawEmbedding>& currentRawEmbeddings,
                                                            float currentDuration, float segmentDuration,
                                                            const std::vector<float>& segmentEmbedding,
                                                            const fondamenta::Uuid& segmentId, float alpha = 0.9f,
                                                            float minSegmentDuration = 1.0f);
// The last element is the unweighted mean of the entries that were kept, so the longer history
// counts for more. It is empty when no entry remains, for instance with a capacity of 0.
std::tuple<std::vector<RawEmbedding>, float, std::optional<std::vector<float>>> mergeSpeakers(
    const std::vector<RawEmbedding>& speaker1Raw, float speaker1Duration, const std::vector<RawEmbedding>& speaker2Raw,
    float speaker2Duration, std::int64_t maxCapacity = 50);
std::optional<std::vector<float>> averageEmbeddings(const std::vector<std::vector<float>>& embeddings);

}  // namespace SpeakerUtilities

}  // namespace sonetrakit

#include <map>

#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"

namespace sonetrakit::SpeakerUtilities {

using Span = std::pair<double, double>;

// One clean voice embedding per speaker from a result with chunk embeddings:
// solo speech per chunk, medoid consensus, weighted mean of what is kept.
std::map<std::string, std::vector<float>> cleanEmbeddingsBySpeaker(const DiarizationResult& result,
                                                                   double minChunkCleanSpeech,
                                                                   double minTotalCleanSpeech,
                                                                   float maxDistanceToMedoid, double minConsensus,
                                                                   std::int64_t minChunks);

std::vector<Span> mergeIntervals(std::vector<Span> spans);
// base is only read, while removal is taken by value, so the caller's list keeps its order and
// content.
std::vector<Span> subtractIntervals(const std::vector<Span>& base, std::vector<Span> removal);
std::vector<float> sharedSpanWeights(const std::vector<std::vector<Span>>& slots);
std::vector<float> weightedSum(const std::vector<std::vector<float>>& vectors, const std::vector<float>& weights,
                               std::size_t n);

}  // namespace sonetrakit::SpeakerUtilities
