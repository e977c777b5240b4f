/*
 * Checks speaker bookkeeping with synthetic embeddings whose distances are known beforehand, so
 * thresholds and numbering can be verified by arithmetic. Each test builds its own managers
 * through `gestore` and feeds them vectors from `voce`: untilted vectors on different axes are at
 * distance 1, while a tilt on one axis gives 1 − cos of the angle. Steps within a test depend on
 * the earlier ones, because ids, durations and update counts carry over from call to call.
 */
#include "Sonetrakit/Diarizer/SpeakerManager.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace sonetrakit {
namespace {

using VecManager = std::vector<float>;

// A 256-value embedding pointing mostly along axis `asse`, tilted by `angolo`
// (radians) towards axis 255.
VecManager voce(std::size_t asse, float angolo = 0) {
  VecManager v(SpeakerManager::embeddingSize, 0.0f);
  v[asse] = std::cos(angolo);
  // The length stays 1 because cos² + sin² = 1, provided `asse` is not 255, where a tilt would add
  // to the same value.
  v[255] += std::sin(angolo);
  return v;
}

SpeakerManager gestore() { return SpeakerManager(0.65f, 0.45f, 1.0f, 2.0f); }

TEST(SpeakerManager, NewSpeakersAreNumberedAndNearOnesJoin) {
  auto g = gestore();
  // Five seconds of speech do not help an embedding with 255 values instead of 256, and 0.99 s
  // falls just short of the 1.0 s minimum. Neither call may leave a speaker behind or use up a
  // number.
  EXPECT_FALSE(g.assignSpeaker(VecManager(255, 1), 5));
  EXPECT_FALSE(g.assignSpeaker(voce(0), 0.99f));
  EXPECT_EQ(g.speakerCount(), 0u);

  const auto primo = g.assignSpeaker(voce(0), 1.0f);
  ASSERT_TRUE(primo);
  EXPECT_EQ(primo->id(), "1");
  EXPECT_EQ(primo->name, "Speaker 1");
  EXPECT_EQ(primo->rawEmbeddings.size(), 1u);
  // Axis 1 is at distance 1 from axis 0, above the 0.65 threshold, so a second speaker is created.
  EXPECT_EQ(g.assignSpeaker(voce(1), 2.0f)->id(), "2");

  // Close to speaker 1 (distance 1 − cos 0.3 ≈ 0.045): joins and refines it.
  const auto unito = g.assignSpeaker(voce(0, 0.3f), 3.0f);
  EXPECT_EQ(unito->id(), "1");
  EXPECT_EQ(unito->updateCount, 2);
  EXPECT_FLOAT_EQ(unito->duration, 4.0f);
  // Within the speaker threshold but beyond the embedding threshold: only time.
  const auto lontano = g.assignSpeaker(voce(1, 1.0f), 1.0f);
  // 1 − cos 1.0 ≈ 0.46 lies between 0.45 and 0.65: the duration grows from 2 to 3 s, but the
  // update count stays at 1.
  EXPECT_EQ(lontano->id(), "2");
  EXPECT_EQ(lontano->updateCount, 1);
  EXPECT_FLOAT_EQ(lontano->duration, 3.0f);

  // Exactly at the threshold: the lookups match, assignment does not join.
  const auto sonda = voce(7, 0.5f);
  // A limit of 2.0, the largest cosine distance, lets both speakers through, nearest first.
  // Speaker 1 is nearest because its refinement gave it a share of axis 255, which speaker 2
  // lacks.
  const auto [vicino, d] = g.findMatchingSpeakers(sonda, 2.0f).front();
  EXPECT_EQ(g.findSpeaker(sonda, d).first, vicino);
  EXPECT_EQ(g.findMatchingSpeakers(sonda, d).size(), 1u);
  EXPECT_EQ(g.assignSpeaker(sonda, 1.0f, d)->id(), "3");
}

TEST(SpeakerManager, UpsertsKnownSpeakersAndResetKeepTheNumbering) {
  auto g = gestore();
  g.upsertSpeaker("7", std::nullopt, voce(3), 1, {}, 1, std::nullopt, std::nullopt, false);
  // Automatic ids continue after the highest numeric id present, so 7 is followed by 8. A textual
  // id such as "Ada" does not move the counter.
  EXPECT_EQ(g.assignSpeaker(voce(4), 2)->id(), "8");
  auto h = gestore();
  h.upsertSpeaker("Ada", std::nullopt, voce(3), 1, {}, 1, std::nullopt, std::nullopt, true);
  EXPECT_EQ(h.assignSpeaker(voce(4), 2)->id(), "1");
  // An update never clears permanence and stores the embedding as given.
  h.upsertSpeaker("Ada", std::string("A"), VecManager(256, 2.0f), 1, {}, 3, std::nullopt, std::nullopt, false);
  EXPECT_TRUE(h.getSpeaker("Ada")->isPermanent);
  EXPECT_EQ(h.getSpeaker("Ada")->currentEmbedding[0], 2.0f);

  // The second entry has only 3 values and is never stored. Loading the list twice in skip mode
  // adds "4" once, which with "7" and "8" makes three speakers.
  std::vector<Speaker> noti{Speaker(std::string("4"), std::nullopt, voce(10)), Speaker(std::string("x"), {}, VecManager(3, 1))};
  g.initializeKnownSpeakers(noti, SpeakerInitializationMode::skip, true);
  g.initializeKnownSpeakers(noti, SpeakerInitializationMode::skip, true);
  EXPECT_EQ(g.speakerCount(), 3u);
  // Loading the lower id "4" does not pull the counter back.
  EXPECT_EQ(g.assignSpeaker(voce(20), 2)->id(), "9");

  g.makeSpeakerPermanent("4");
  Speaker nuovo(std::string("4"), std::string("Altro"), voce(11));
  g.initializeKnownSpeakers({nuovo}, SpeakerInitializationMode::merge, true);
  // The last argument protects permanent speakers, so the merge leaves the name, which had
  // defaulted to the id. With `false`, overwrite replaces even a permanent speaker.
  EXPECT_EQ(g.getSpeaker("4")->name, "4");
  g.initializeKnownSpeakers({nuovo}, SpeakerInitializationMode::overwrite, false);
  EXPECT_EQ(g.getSpeaker("4")->name, "Altro");

  g.makeSpeakerPermanent("4");
  g.upsertSpeaker("Bob", std::nullopt, voce(5), 1, {}, 1, std::nullopt, std::nullopt, true);
  g.reset(true);
  EXPECT_EQ(g.speakerIds(), (std::vector<std::string>{"4", "Bob"}));
  // After a reset that keeps permanent speakers, numbering resumes from the highest numeric id
  // left, here 4. A full reset starts again at 1.
  EXPECT_EQ(g.assignSpeaker(voce(30), 2)->id(), "5");
  g.reset();
  EXPECT_EQ(g.assignSpeaker(voce(30), 2)->id(), "1");
}

TEST(SpeakerManager, MaintenanceQueriesAndStatistics) {
  auto g = gestore();
  g.upsertSpeaker("1", std::nullopt, voce(0), 1, {}, 15, std::nullopt, std::nullopt, false);
  g.upsertSpeaker("2", std::nullopt, voce(0, 0.1f), 2, {}, 10, std::nullopt, std::nullopt, false);
  g.upsertSpeaker("10", std::nullopt, voce(9), 3, {}, 1, std::nullopt, std::nullopt, false);
  // Ids are ordered as text, so "10" comes before "2".
  EXPECT_EQ(g.speakerIds(), (std::vector<std::string>{"1", "10", "2"}));

  auto coppie = g.findMergeablePairs(0.3f);
  ASSERT_EQ(coppie.size(), 1u);
  EXPECT_EQ(coppie[0].speakerToMerge, "2");
  EXPECT_EQ(coppie[0].destination, "1");
  g.makeSpeakerPermanent("2");
  coppie = g.findMergeablePairs(0.3f);
  // Permanence turns the pair around: the permanent speaker becomes the destination, so it is not
  // the one absorbed.
  EXPECT_EQ(coppie[0].destination, "2");

  // With the last argument `true`, a permanent source is not merged; it has to lose its permanence
  // first.
  g.mergeSpeaker("2", "1", std::nullopt, true);
  EXPECT_TRUE(g.hasSpeaker("2"));
  g.revokePermanence("2");
  g.mergeSpeaker("2", "1", std::string("Uno"));
  EXPECT_FALSE(g.hasSpeaker("2"));
  EXPECT_EQ(g.getSpeaker("1")->name, "Uno");
  // Update counts add up: 15 + 10.
  EXPECT_EQ(g.getSpeaker("1")->updateCount, 25);

  const auto stat = g.getGlobalSpeakerStats();
  EXPECT_EQ(stat.totalSpeakers, 2u);
  // Speaker "10", with a single update, does not pull the average below 1.
  EXPECT_FLOAT_EQ(stat.averageConfidence, 1.0f);

  g.removeSpeaker("nessuno");
  EXPECT_EQ(g.speakerCount(), 2u);
  g.makeSpeakerPermanent("10");
  g.removeSpeakersInactiveFor(0, true);
  // A limit of zero makes every speaker count as inactive, so only the permanent one survives.
  EXPECT_EQ(g.speakerIds(), std::vector<std::string>{"10"});
  // Without a second argument, permanent speakers are spared even when the predicate selects them.
  g.removeSpeakers([](const Speaker&) { return true; });
  EXPECT_EQ(g.speakerCount(), 1u);
  g.removeSpeakers([](const Speaker&) { return true; }, false);
  EXPECT_EQ(g.speakerCount(), 0u);
  EXPECT_EQ(g.getGlobalSpeakerStats().totalSpeakers, 0u);
}

TEST(SpeakerManager, ReassigningASegmentMovesOnlyTheFirstCopy) {
  auto g = gestore();
  const auto seg = fondamenta::Uuid::casuale();
  std::vector<RawEmbedding> storia{RawEmbedding(seg, voce(0), {}), RawEmbedding(seg, voce(0), {})};
  g.upsertSpeaker("1", std::nullopt, voce(0), 1, storia, 1, std::nullopt, std::nullopt, false);
  g.upsertSpeaker("2", std::nullopt, voce(1), 1, {}, 1, std::nullopt, std::nullopt, false);
  EXPECT_FALSE(g.reassignSegment(seg, "1", "3"));
  EXPECT_FALSE(g.reassignSegment(fondamenta::Uuid(), "1", "2"));
  EXPECT_TRUE(g.reassignSegment(seg, "1", "2"));
  // One copy is left, which also shows that the refused move to the unknown speaker "3" took
  // nothing out of the source.
  EXPECT_EQ(g.getSpeaker("1")->rawEmbeddings.size(), 1u);
  EXPECT_EQ(g.getSpeaker("2")->rawEmbeddings.size(), 1u);
}

}  // namespace
}  // namespace sonetrakit
