/*
 * Checks the diarizer's value types, the speaker object and the free functions behind it, using
 * short vectors whose lengths and means can be worked out by hand. The same rules appear at two
 * levels: `Speaker` changes its own history and embedding, while the `SU` functions take values
 * and return new ones, or an empty result when input is refused. Fixed times from `alle` make the
 * order of histories predictable, and JSON round trips confirm that stored values are read back
 * rather than recomputed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/Diarizer/Speaker.hpp"
#include "Sonetrakit/Diarizer/SpeakerUtilities.hpp"

namespace sonetrakit {
namespace {

using fondamenta::Uuid;
using VecSpeaker = std::vector<float>;
namespace SU = SpeakerUtilities;

// The index is not checked, so `i` must be below `n`.
VecSpeaker unita(std::size_t n, std::size_t i) {
  VecSpeaker v(n, 0.0f);
  v[i] = 1;
  return v;
}

TimePoint alle(int s) { return TimePoint(std::chrono::seconds(s)); }

TEST(DiarizerTypes, SegmentsTimingsAndTheirJson) {
  // Equal contents still get separate ids. The end lies before the start, and the duration is
  // reported as 1.0 − 2.5 = −1.5 without clamping.
  TimedSpeakerSegment a("S1", {}, 2.5f, 1.0f, 0.9f), b("S1", {}, 2.5f, 1.0f, 0.9f);
  EXPECT_NE(a.id, b.id);
  EXPECT_FLOAT_EQ(a.durationSeconds(), -1.5f);

  // With a total of zero there is nothing to divide by, so the percentages come back empty. The
  // bottleneck is still defined: on a tie the earliest stage wins.
  EXPECT_TRUE(PipelineTimings(0, 0, 0, 0, 0, 0).stagePercentages().empty());
  EXPECT_EQ(PipelineTimings(0, 0, 0, 0, 0, 0).bottleneckStage(), "Model Compilation");
  const PipelineTimings t(0.5, 3.0, 1.0, 0.2, 0.1, 3.0);
  // Audio loading ties with the last stage at 3.0 and wins because it comes earlier. Inference
  // adds only the three middle values: 1.0 + 0.2 + 0.1 = 1.3.
  EXPECT_EQ(t.bottleneckStage(), "Audio Loading");
  EXPECT_DOUBLE_EQ(t.totalInferenceSeconds, 1.3);
  // The stages add up to 4 seconds, of which segmentation takes 1.
  EXPECT_DOUBLE_EQ(PipelineTimings(1, 1, 1, 0.5, 0.5, 0).stagePercentages().at("Segmentation"), 25.0);

  auto j = nlohmann::json(t);
  j["totalProcessingSeconds"] = 99.0;
  // The total is taken from the JSON as written, not summed again from the stages.
  EXPECT_EQ(j.get<PipelineTimings>().totalProcessingSeconds, 99.0);
  j.erase("audioLoadingSeconds");
  EXPECT_THROW(j.get<PipelineTimings>(), nlohmann::json::out_of_range);

  ChunkEmbedding e{"S2", 3, 1, 0.5, 1.5, {0.25f}, {}};
  auto je = nlohmann::json(e);
  // An empty `rho128` is valid, a missing one is not: the key is required even when there is
  // nothing to store.
  EXPECT_EQ(je.get<ChunkEmbedding>().rho128.size(), 0u);
  je.erase("rho128");
  EXPECT_THROW(je.get<ChunkEmbedding>(), nlohmann::json::out_of_range);
  je["rho128"] = "x";
  EXPECT_THROW(je.get<ChunkEmbedding>(), nlohmann::json::type_error);
  EXPECT_EQ(DiarizerConfig::defaultValue().numClusters, -1);
}

TEST(Speaker, HistoryCapAndMeanOfMatchingLengths) {
  Speaker s(std::nullopt, std::nullopt, {3, 4});
  // Without an id the speaker receives a UUID in its 36-character text form, and without a name it
  // uses the id. The embedding {3, 4} has length 5 and is scaled to {0.6, 0.8}.
  EXPECT_EQ(s.id().size(), 36u);
  EXPECT_EQ(s.name, s.id());
  EXPECT_FLOAT_EQ(s.currentEmbedding[0], 0.6f);

  for (int i = 0; i < 50; ++i) s.addRawEmbedding(RawEmbedding(Uuid::casuale(), {1, 0}, alle(i)));
  // Once 50 entries are stored, the next one pushes out the oldest, so the entry now second must
  // end up in front.
  const auto primo = s.rawEmbeddings[1].segmentId;
  s.addRawEmbedding(RawEmbedding(Uuid::casuale(), {0, 1}, alle(60)));
  EXPECT_EQ(s.rawEmbeddings.size(), 50u);
  EXPECT_EQ(s.rawEmbeddings.front().segmentId, primo);
  // Too weak: nothing changes, not even the time of the last change.
  const auto prima = s.updatedAt;
  s.addRawEmbedding(RawEmbedding(Uuid(), {0, 0}, alle(70)));
  EXPECT_EQ(s.rawEmbeddings.size(), 50u);
  EXPECT_EQ(s.updatedAt, prima);

  Speaker misto(std::string("7"), std::string("Anna"), {1, 0, 0});
  misto.rawEmbeddings = {RawEmbedding(Uuid::casuale(), {1, 0, 0}, alle(1)), RawEmbedding(Uuid::casuale(), {0, 1}, alle(2)),
                         RawEmbedding(Uuid::casuale(), {0, 1, 0}, alle(3))};
  misto.recalculateMainEmbedding();
  // The two-value entry is left out of the mean but stays in the history. The other two average to
  // {0.5, 0.5, 0}, which scaled to length 1 gives √0.5 on the first axis.
  EXPECT_NEAR(misto.currentEmbedding[0], std::sqrt(0.5f), 1e-6);
  EXPECT_EQ(misto.currentEmbedding.size(), 3u);
  EXPECT_EQ(misto.rawEmbeddings.size(), 3u);
}

TEST(Speaker, UpdateMergeAndRemove) {
  Speaker s(std::string("a"), std::nullopt, {0, 1});
  // This vector has length of about 0.07, too weak to use, so the whole call is ignored, including
  // its two seconds of speech.
  s.updateMainEmbedding(2.0f, {0.05f, 0.05f}, Uuid::casuale(), 0.9f);
  EXPECT_EQ(s.duration, 0);
  EXPECT_EQ(s.updateCount, 1);
  s.updateMainEmbedding(2.0f, {2, 0}, Uuid::casuale(), 0.9f);
  EXPECT_EQ(s.rawEmbeddings.size(), 1u);
  // The starting {0, 1} leaves no trace: the embedding is recomputed from the history, whose
  // single entry {2, 0} scales to {1, 0}.
  EXPECT_NEAR(s.currentEmbedding[0], 1.0f, 1e-6);
  EXPECT_EQ(s.duration, 2.0f);
  EXPECT_EQ(s.updateCount, 2);

  // Builds `n` valid entries one second apart, the first at second `da`, so a timestamp tells
  // which history an entry came from.
  auto storia = [](int n, int da) {
    std::vector<RawEmbedding> r;
    for (int i = 0; i < n; ++i) r.emplace_back(Uuid::casuale(), VecSpeaker{1, float(i)}, alle(da + i));
    return r;
  };
  Speaker a(std::string("a"), std::nullopt, {1, 0}), b(std::string("b"), std::nullopt, {0, 1});
  a.rawEmbeddings = storia(30, 0);
  b.rawEmbeddings = storia(30, 100);
  b.updateCount = 4;
  a.mergeWith(b, std::string("Bea"));
  ASSERT_EQ(a.rawEmbeddings.size(), 50u);
  // Sixty entries exceed the cap of 50, so the newest are kept, newest first: seconds 129 to 100
  // from `b`, then 29 to 10 from `a`.
  EXPECT_EQ(a.rawEmbeddings.front().timestamp, alle(129));
  EXPECT_EQ(a.rawEmbeddings.back().timestamp, alle(10));
  EXPECT_EQ(a.name, "Bea");
  // Update counts add up, 1 + 4, while the id stays that of the speaker merged into.
  EXPECT_EQ(a.updateCount, 5);
  EXPECT_EQ(a.id(), "a");

  Speaker c(std::string("c"), std::nullopt, {1, 0}), d(std::string("d"), std::nullopt, {1, 0});
  c.rawEmbeddings = storia(20, 0);
  d.rawEmbeddings = storia(20, 100);
  c.mergeWith(d);
  // Forty entries fit under the cap, so no sorting takes place: the other history is simply
  // appended after this one.
  EXPECT_EQ(c.rawEmbeddings[19].timestamp, alle(19));
  EXPECT_EQ(c.rawEmbeddings[20].timestamp, alle(100));

  const auto tenuto = c.currentEmbedding;
  EXPECT_FALSE(c.removeRawEmbedding(Uuid()));
  EXPECT_EQ(c.rawEmbeddings.size(), 40u);
  const auto id = c.rawEmbeddings[3].segmentId;
  // The removed entry is handed back to the caller; an id that is not in the history gives an
  // empty result and leaves the history alone.
  EXPECT_EQ(c.removeRawEmbedding(id)->segmentId, id);
  EXPECT_EQ(c.rawEmbeddings.size(), 39u);

  const auto j = nlohmann::json(c);
  const auto letto = Speaker::fromJson(j);
  EXPECT_EQ(letto.id(), "c");
  EXPECT_EQ(letto.rawEmbeddings.size(), 39u);
  EXPECT_EQ(letto.rawEmbeddings[5].timestamp, c.rawEmbeddings[5].timestamp);
  // Exact equality is intended: floats must survive the trip through JSON without rounding.
  EXPECT_EQ(letto.currentEmbedding, c.currentEmbedding);
  (void)tenuto;
}

TEST(SendableSpeaker, IdsLabelsAndIdentity) {
  // A textual id becomes a number only if the whole text is a signed integer that fits in 64 bits.
  // A leading space, a lone sign or twenty digits do not qualify.
  struct Caso {
    const char* id;
    std::optional<std::int64_t> atteso;
  } casi[] = {{"7", 7}, {"+7", 7}, {"-3", -3}, {"abc", {}}, {"", {}}, {"-", {}}, {" 7", {}}, {"12345678901234567890", {}}};
  for (const auto& c : casi) {
    const auto s = Speaker(std::string(c.id), std::string("x"), {1}).toSendable();
    if (c.atteso) {
      EXPECT_EQ(s.id, *c.atteso) << c.id;
    } else {
      // For text that is not a number, only the sign of the substitute id is checked, not its
      // value.
      EXPECT_GE(s.id, 0) << c.id;
    }
  }
  EXPECT_EQ(SendableSpeaker(7, "", 0, {}, {}, {}).label(), "Speaker #7");
  EXPECT_EQ(SendableSpeaker(7, "Ada", 0, {}, {}, {}).label(), "Ada");
  // Speakers are equal when their ids are, whatever their names.
  EXPECT_EQ(Speaker(std::string("1"), std::string("a"), {1}), Speaker(std::string("1"), std::string("b"), {1}));
  const SendableSpeaker x(1, "a", 0, {}, {}, {}), y(1, "b", 0, {}, {}, {});
  EXPECT_FALSE(x == y);
  // Sendable speakers also differ by name, yet share a hash. That is allowed: equal objects must
  // have equal hashes, but unequal ones may collide.
  EXPECT_EQ(std::hash<SendableSpeaker>{}(x), std::hash<SendableSpeaker>{}(y));
}

TEST(SpeakerUtilities, DistancesAndQuality) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(SU::cosineDistance(unita(4, 0), unita(4, 0)), 0);
  EXPECT_EQ(SU::cosineDistance({1, 0}, {-1, 0}), 2.0f);
  EXPECT_EQ(SU::cosineDistance(unita(4, 0), unita(4, 1)), 1);
  // Vectors that cannot be compared, because of different lengths, no values or zero magnitude,
  // are infinitely far apart and so never pass a finite distance threshold.
  EXPECT_EQ(SU::cosineDistance(VecSpeaker(256, 1), VecSpeaker(192, 1)), inf);
  EXPECT_EQ(SU::cosineDistance({}, {}), inf);
  EXPECT_EQ(SU::cosineDistance({0, 0}, {1, 0}), inf);
  // Near-unit vectors use the raw dot product.
  const float a = std::sqrt(1.0005f), b = std::sqrt(0.9995f);
  // The squared lengths 1.0005 and 0.9995 are close enough to 1 that the product is not divided by
  // them. Capping it at 1 keeps the distance from going negative.
  EXPECT_FLOAT_EQ(SU::cosineDistance({a, 0}, {b, 0}), 1 - std::min(a * b, 1.0f));

  // A length of 0.05 is too weak while 0.2 passes. Infinity and NaN are refused even next to a
  // usable value.
  EXPECT_FALSE(SU::validateEmbedding({0.05f, 0}));
  EXPECT_FALSE(SU::validateEmbedding({1, std::numeric_limits<float>::infinity()}));
  EXPECT_FALSE(SU::validateEmbedding({1, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_FALSE(SU::validateEmbedding({}));
  EXPECT_TRUE(SU::validateEmbedding({0.2f, 0}));
}

TEST(SpeakerUtilities, AssignmentDecisions) {
  // Each row gives a distance and a duration with the expected decision. At 0.1 the match is so
  // close that half a second is enough to assign, though not to update; at 0.5 with 5 s the
  // speaker is assigned but its embedding is left alone.
  struct Caso {
    float distanza, durata;
    bool assegna, aggiorna;
    const char* motivo;
  } casi[] = {
      {0.1f, 0.5f, true, false, "Very high confidence match"},
      {0.4f, 5, true, true, "Sufficient confidence and duration"},
      {0.5f, 5, true, false, "Sufficient confidence and duration"},
      {0.5f, 0.5f, false, false, "Duration too short"},
      {0.65f, 10, false, false, "Distance too far"},
      {std::numeric_limits<float>::infinity(), 10, false, false, "Distance too far"},
      {std::numeric_limits<float>::quiet_NaN(), 10, false, false, "Duration too short"},
  };
  for (const auto& c : casi) {
    // NaN fails every comparison, so it is neither close nor too far and drops through to the last
    // reason, "Duration too short", despite its 10 seconds.
    const auto d = SU::shouldAssignSpeaker(c.distanza, c.durata, AssignmentConfig::macOS);
    EXPECT_EQ(d.shouldAssign, c.assegna) << c.distanza;
    EXPECT_EQ(d.shouldUpdate, c.aggiorna) << c.distanza;
    EXPECT_EQ(d.reason, c.motivo) << c.distanza;
  }
  // Confidence is 1 minus the distance.
  EXPECT_FLOAT_EQ(SU::shouldAssignSpeaker(0.1f, 1, AssignmentConfig::macOS).confidence, 0.9f);
}

TEST(SpeakerUtilities, CreationClosestAndHistories) {
  auto fallita = SU::validateSpeakerCreation("x", std::nullopt, 2, {1, 0}, AssignmentConfig::macOS);
  EXPECT_EQ(std::get<SpeakerCreationFailure>(fallita).reason, "Duration 2.0 < minimum 4.0");
  // Five seconds pass the duration check, so this failure can only come from the embedding.
  EXPECT_EQ(std::get<SpeakerCreationFailure>(SU::validateSpeakerCreation("x", {}, 5, {0.01f, 0})).reason,
            "Invalid embedding: failed quality checks");
  const auto creato = SU::createSpeaker("x", std::nullopt, 5, {3, 4});
  ASSERT_TRUE(creato);
  // The default name here is "Speaker x", whereas the `Speaker` constructor would have used the
  // bare id.
  EXPECT_EQ(creato->name, "Speaker x");
  EXPECT_EQ(creato->updateCount, 1);
  EXPECT_FALSE(SU::createSpeaker("x", std::nullopt, 1, {3, 4}));

  const std::vector<Speaker> candidati{Speaker(std::string("a"), {}, {0, 1}), Speaker(std::string("b"), {}, {1, 0}),
                                       Speaker(std::string("c"), {}, {1, 0})};
  const auto [vicino, distanza] = SU::findClosestSpeaker({1, 0}, candidati);
  // "b" and "c" are both at distance 0; the earlier candidate wins.
  EXPECT_EQ(vicino->id(), "b");
  EXPECT_EQ(distanza, 0);
  EXPECT_FALSE(SU::findClosestSpeaker({1, 0}, {}).first);

  std::vector<RawEmbedding> tre;
  for (int i = 0; i < 3; ++i) tre.emplace_back(Uuid::casuale(), VecSpeaker{1, float(i)}, alle(i));
  const auto piena = SU::addRawEmbedding(tre, Uuid::casuale(), {0, 1}, alle(9), 3);
  ASSERT_TRUE(piena);
  EXPECT_EQ(piena->first.size(), 3u);
  EXPECT_EQ(piena->first[0].segmentId, tre[1].segmentId);
  // The flag is true when the full list had to drop its oldest entry, and false while there was
  // still room.
  EXPECT_TRUE(piena->second);
  const auto due = SU::addRawEmbedding({tre[0]}, Uuid::casuale(), {0, 1}, alle(9), 3);
  EXPECT_EQ(due->first.size(), 2u);
  EXPECT_FALSE(due->second);
  EXPECT_FALSE(SU::addRawEmbedding({}, Uuid::casuale(), {0, 0}, alle(9)));

  auto [vuota, tolta, ricalcola] = SU::removeRawEmbedding({tre[0]}, tre[0].segmentId);
  EXPECT_TRUE(vuota.empty());
  EXPECT_TRUE(tolta);
  // Removing the last entry leaves nothing to average, so no recalculation is requested.
  EXPECT_FALSE(ricalcola);

  const auto r = SU::updateSpeakerWithSegment({1, 0, 0}, tre, 3.0f, 2.0f, {0, 1}, Uuid::casuale());
  ASSERT_TRUE(r);
  // The segment has two values and the main embedding three, so the latter stays as it was. The
  // entry and its duration are still recorded: 3 + 2 = 5 s.
  EXPECT_FALSE(r->updatedMainEmbedding);
  EXPECT_EQ(r->updatedRawEmbeddings.size(), 4u);
  EXPECT_EQ(r->updatedDuration, 5.0f);
  // The lengths match this time, so it is the half second of speech that causes the refusal.
  EXPECT_FALSE(SU::updateSpeakerWithSegment({1, 0}, tre, 3.0f, 0.5f, {0, 1}, Uuid::casuale()));

  auto [unite, durata, media] = SU::mergeSpeakers(tre, 1.0f, tre, 2.0f, 4);
  // Six entries are cut to the limit of 4, newest first: seconds 2, 2, 1, 1.
  EXPECT_EQ(unite.size(), 4u);
  EXPECT_EQ(unite.front().timestamp, alle(2));
  EXPECT_EQ(durata, 3.0f);
  EXPECT_TRUE(media);
  EXPECT_FALSE(SU::averageEmbeddings({}));
  // The first vector sets the expected length, so the three-value one is skipped. The others
  // average to {1, 1}, then are scaled to length 1.
  EXPECT_EQ(*SU::averageEmbeddings({{2, 0}, {0, 2, 0}, {0, 2}}), (VecSpeaker{std::sqrt(0.5f), std::sqrt(0.5f)}));
}

}  // namespace
}  // namespace sonetrakit
