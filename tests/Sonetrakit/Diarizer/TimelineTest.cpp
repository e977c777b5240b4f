// The speaker timeline: hysteresis segments against the whole-sequence reckoning
// of tools/oro_timeline.py (chunk by chunk: what closes and what stays
// tentative), the worked examples, storage bounds, errors, finalize, reset,
// snapshots and the slot hooks a diarizer enrols voices through.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <atomic>
#include <thread>

#include "Sonetrakit/Diarizer/DiarizerTimeline.hpp"

using namespace sonetrakit;

namespace {

// Padding and minimum lengths are given in frames of 0.08 s. Onset and offset default to the same
// threshold, so there is no hysteresis unless a test asks for it.
DiarizerTimelineConfig cfg(std::int64_t slots, std::int64_t onPad, std::int64_t offPad, std::int64_t minOn,
                           std::int64_t minOff, DiarizerActivityType t = DiarizerActivityType::sigmoids,
                           float on = 0.5f, float off = 0.5f) {
  return DiarizerTimelineConfig::make(slots, 0.08f, on, off, onPad, offPad, minOn, minOff, std::nullopt, t, true);
}

// One slot's column as a frame-major block of `slots` values (others silent).
std::vector<float> colonna(std::vector<float> v, std::int64_t slots = 1, std::int64_t slot = 0) {
  // Frame `i` of a slot sits at i · slots + slot: {0.9, 0.1} for slot 1 of 2 becomes {0, 0.9, 0,
  // 0.1}. `slot` must be below `slots`, or the values land in another frame or past the end.
  std::vector<float> b(v.size() * static_cast<std::size_t>(slots), 0.0f);
  for (std::size_t i = 0; i < v.size(); ++i)
    b[i * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slot)] = v[i];
  return b;
}

// Reduces a segment to its slot and half-open frame range. Ids differ between otherwise equal
// segments, and activity needs a tolerance, so both stay out of this comparison. `start` may be
// negative because of onset padding.
struct Span {
  std::int64_t slot, start, end;
  bool operator==(const Span&) const = default;
};
// Lets GoogleTest print ranges instead of raw bytes when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Span& s) {
  return o << "[" << s.slot << ": " << s.start << ", " << s.end << ")";
}
std::vector<Span> spans(const std::vector<DiarizerSegment>& v) {
  std::vector<Span> r;
  for (const auto& s : v) r.push_back({s.speakerIndex, s.startFrame, s.endFrame});
  return r;
}

}  // namespace

TEST(Timeline, SegmentsChunkByChunkMatchTheWholeSequenceReckoning) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/Diarizer/oro-timeline.json");
  // Stops here if the file cannot be opened, so that a missing file is not reported as a parse
  // error.
  ASSERT_TRUE(f) << "oro-timeline.json";
  auto oro = nlohmann::json::parse(f);
  int caso = 0;
  for (const auto& c : oro["cases"]) {
    SCOPED_TRACE("case " + std::to_string(caso++));
    const auto& k = c["config"];
    auto conf = cfg(c["slots"], k["onsetPad"], k["offsetPad"], k["minOn"], k["minOff"],
                    k["logits"].get<bool>() ? DiarizerActivityType::logits : DiarizerActivityType::sigmoids, k["onset"],
                    k["offset"]);
    DiarizerTimeline t(conf);
    // Collects the closed segments per slot over the chunks, as the reference for the stored
    // speakers and for the rebuild at the end.
    std::vector<std::vector<Span>> chiusi(static_cast<std::size_t>(conf.numSpeakers));
    int pezzo = 0;
    for (const auto& ch : c["chunks"]) {
      SCOPED_TRACE("chunk " + std::to_string(pezzo++));
      auto u = t.addChunk(ch["finalized"].get<std::vector<float>>(), ch["tentative"].get<std::vector<float>>());
      for (auto [lista, attesi] : {std::pair{&u.finalizedSegments, &ch["finalizedSegments"]},
                                   std::pair{&u.tentativeSegments, &ch["tentativeSegments"]}}) {
        ASSERT_EQ(lista->size(), attesi->size()) << ::testing::PrintToString(spans(*lista));
        for (std::size_t i = 0; i < lista->size(); ++i) {
          const auto& a = (*attesi)[i];
          const auto& s = (*lista)[i];
          EXPECT_EQ((Span{s.speakerIndex, s.startFrame, s.endFrame}),
                    (Span{a[0].get<std::int64_t>(), a[1].get<std::int64_t>(), a[2].get<std::int64_t>()}));
          // The tolerance is absolute up to 1 and relative above it, since log-odds activities can
          // be much larger than probabilities.
          EXPECT_NEAR(s.activity, a[3].get<double>(), 2e-5 * std::max(1.0, std::fabs(a[3].get<double>())));
          EXPECT_EQ(s.isFinalized, lista == &u.finalizedSegments);
        }
      }
      for (const auto& s : u.finalizedSegments)
        chiusi[static_cast<std::size_t>(s.speakerIndex)].push_back({s.speakerIndex, s.startFrame, s.endFrame});
      // The speakers hold every closed segment once and exactly the current tentative set.
      for (auto& [slot, sp] : t.speakers()) {
        EXPECT_EQ(spans(sp->finalizedSegments()), chiusi[static_cast<std::size_t>(slot)]);
        std::vector<Span> tent;
        for (const auto& s : u.tentativeSegments)
          if (s.speakerIndex == slot) tent.push_back({s.speakerIndex, s.startFrame, s.endFrame});
        // The tentative list is replaced with each chunk rather than extended, so it is compared
        // with this update alone, unlike the accumulated closed segments.
        EXPECT_EQ(spans(sp->tentativeSegments()), tent);
      }
    }
    // Rebuilding from the whole finalized array closes the same segments.
    std::vector<float> tutto = t.finalizedPredictions();
    // This works only while the timeline still holds its finalized frames from the beginning; a
    // storage cap would have dropped the early ones.
    DiarizerTimeline intero(tutto, {}, conf, false);
    std::vector<Span> ricostruiti, attesi;
    for (auto& [slot, sp] : intero.speakers())
      for (const auto& s : sp->finalizedSegments()) ricostruiti.push_back({s.speakerIndex, s.startFrame, s.endFrame});
    for (auto& v : chiusi) attesi.insert(attesi.end(), v.begin(), v.end());
    // The expected list runs through the slots in ascending order, so the rebuilt speakers must be
    // visited in that order too.
    EXPECT_EQ(ricostruiti, attesi);
  }
}

TEST(Timeline, WorkedExamples) {
  {  // 0.9 0.9 0.1: pending [0, 2), closed at the end of the block (boundary 3).
    DiarizerTimeline t(cfg(1, 0, 0, 0, 0));
    auto u = t.addChunk({0.9f, 0.9f, 0.1f}, {});
    ASSERT_EQ(spans(u.finalizedSegments), (std::vector<Span>{{0, 0, 2}}));
    EXPECT_FLOAT_EQ(u.finalizedSegments[0].activity, 0.9f);
    EXPECT_EQ(u.finalizedSegments[0].speakerLabel(), "Speaker 0");
  }
  {  // Pads 1/1, minimums 2/2: [0, 5) stays open at boundary 2, closes at boundary 6.
    DiarizerTimeline t(cfg(1, 1, 1, 2, 2));
    auto u = t.addChunk({0, 0.9f, 0.9f, 0.9f, 0, 0}, {});
    EXPECT_TRUE(u.finalizedSegments.empty());
    // Frames 1 to 3 are active, giving [1, 4), and one frame of padding on each side makes [0, 5).
    // The boundary trails the newest frame by 4 here: 6 − 4 = 2 has not reached the end at 5,
    // while 10 − 4 = 6 has passed it.
    EXPECT_EQ(spans(u.tentativeSegments), (std::vector<Span>{{0, 0, 5}}));
    u = t.addChunk({0, 0, 0, 0}, {});
    ASSERT_EQ(spans(u.finalizedSegments), (std::vector<Span>{{0, 0, 5}}));
    // Padding frames do not count towards the activity: the mean is taken over the three active
    // frames, not over five.
    EXPECT_FLOAT_EQ(u.finalizedSegments[0].activity, 0.9f);
    EXPECT_TRUE(u.tentativeSegments.empty());
  }
  // Each case feeds one chunk to a fresh timeline, `fin` as finalized and `ten` as tentative
  // frames, and lists the segments expected to be closed and still open.
  struct Caso {
    const char* nome;
    DiarizerTimelineConfig conf;
    std::vector<float> fin, ten;
    std::vector<Span> chiusi, aperti;
  };
  const std::vector<Caso> casi{
      {"equal to the onset never starts", cfg(1, 0, 0, 0, 0), {0.5f, 0.5f, 0.1f}, {}, {}, {}},
      {"equal to the offset never ends",
       cfg(1, 0, 0, 0, 0, DiarizerActivityType::sigmoids, 0.6f, 0.4f),
       {0.7f, 0.4f, 0.4f, 0.1f},
       {},
       {{0, 0, 3}},
       {}},
      {"onset padding before frame 0", cfg(1, 2, 0, 0, 0), {0.9f, 0.1f, 0, 0, 0}, {}, {{0, -2, 1}}, {}},
      {"a close gap is bridged", cfg(1, 0, 0, 0, 2), {0.9f, 0, 0.9f, 0, 0, 0, 0, 0}, {}, {{0, 0, 3}}, {}},
      {"a short run beside a pending segment is dropped",
       cfg(1, 0, 0, 2, 3),
       {0.9f, 0.9f, 0.9f, 0, 0.9f, 0, 0, 0, 0, 0, 0, 0},
       {},
       {{0, 0, 3}},
       {}},
      {"an open run ends after the tentative frames plus padding",
       cfg(1, 0, 2, 0, 0),
       {0, 0},
       {0.9f, 0.9f},
       {},
       {{0, 2, 6}}},
      {"NaN neither starts nor sustains speech", cfg(1, 0, 0, 0, 0), {NAN, 0.9f, NAN, 0, 0}, {}, {{0, 1, 2}}, {}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Some traces: with a minimum gap of 2, the runs [0, 1) and [2, 3) become [0, 3). With a
    // minimum run of 2, the lone frame 4 is dropped and does not stretch [0, 3). Two tentative
    // active frames after two silent ones give [2, 4), and an offset padding of 2 extends that to
    // 6, past the last frame received.
    DiarizerTimeline t(c.conf);
    auto u = t.addChunk(c.fin, c.ten);
    EXPECT_EQ(spans(u.finalizedSegments), c.chiusi);
    EXPECT_EQ(spans(u.tentativeSegments), c.aperti);
  }
  {  // Bridged runs average their active frames only, not the gap.
    DiarizerTimeline t(cfg(1, 0, 0, 0, 2));
    auto u = t.addChunk({0.9f, 0, 0.7f, 0.7f, 0, 0, 0, 0}, {});
    ASSERT_EQ(u.finalizedSegments.size(), 1u);
    // The sum 2.3 over three active frames gives about 0.77; counting the silent frame in between
    // would give about 0.58.
    EXPECT_NEAR(u.finalizedSegments[0].activity, (0.9f + 0.7f + 0.7f) / 3, 1e-6);
  }
  {  // Log-odds of the clamped probabilities.
    DiarizerTimeline t(cfg(1, 0, 0, 0, 0, DiarizerActivityType::logits));
    auto u = t.addChunk({1.0f, 1.0f, 0.0f}, {});
    ASSERT_EQ(u.finalizedSegments.size(), 1u);
    const float c = 0.999999f;
    // A probability of 1 would have infinite log-odds, so it is clamped to 0.999999, which gives
    // about 13.8. The expected value is computed in float to have the same rounding.
    EXPECT_FLOAT_EQ(u.finalizedSegments[0].activity, std::log(c / (1.0f - c)));
  }
}

TEST(Timeline, StorageBoundsLookupsAndErrors) {
  {  // 4 slots keeping 2 frames: after 3 frames only the last 8 values remain.
    auto c = DiarizerTimelineConfig::make(4, 0.08f);
    c.maxStoredFrames = 2;
    DiarizerTimeline t(c);
    std::vector<float> tre(12);
    // Each value reveals its position: 0.05 is index 5, which is frame 1, slot 1.
    for (int i = 0; i < 12; ++i) tre[static_cast<std::size_t>(i)] = static_cast<float>(i) / 100;
    t.addChunk(tre, {0.5f, 0.6f, 0.7f, 0.8f});
    EXPECT_EQ(t.finalizedPredictions(), std::vector<float>(tre.begin() + 4, tre.end()));
    // Frame numbers keep counting from the start of the stream even after old frames are dropped.
    // Frame 0 is gone and gives NaN, while frame 2 of slot 3 is still found at 2 · 4 + 3 = 11.
    EXPECT_TRUE(std::isnan(t.finalizedProbability(0, 0)));
    EXPECT_FLOAT_EQ(t.finalizedProbability(1, 1), 0.05f);
    EXPECT_FLOAT_EQ(t.finalizedProbability(3, 2), 0.11f);
    // Tentative frames continue the same numbering, so the first one after three finalized frames
    // is frame 3. Slot 4 and frame 4 are both just out of range.
    EXPECT_FLOAT_EQ(t.tentativeProbability(2, 3), 0.7f);
    EXPECT_TRUE(std::isnan(t.tentativeProbability(4, 3)));
    EXPECT_TRUE(std::isnan(t.tentativeProbability(0, 4)));
    // 7 tentative values for 4 slots: the error, and nothing stored changes.
    try {
      t.addChunk({0, 0, 0, 0}, std::vector<float>(7));
      FAIL();
    } catch (const DiarizerTimelineError& e) {
      EXPECT_EQ(e.kind(), DiarizerTimelineError::Kind::misalignedTentativePredictions);
      EXPECT_EQ(std::string(e.what()),
                "The number of tentative predictions (7) isn't a multiple of the speaker count (4).");
    }
    EXPECT_EQ(t.finalizedPredictions(), std::vector<float>(tre.begin() + 4, tre.end()));
    // The finalized half of the refused call was well formed, so a count of 3 instead of 4 shows
    // that both arrays are checked before either is stored.
    EXPECT_EQ(t.numFinalizedFrames(), 3);
    try {
      t.addChunk(std::vector<float>(5), {});
      FAIL();
    } catch (const DiarizerTimelineError& e) {
      EXPECT_EQ(std::string(e.what()),
                "The number of finalized predictions (5) isn't a multiple of the speaker count (4).");
    }
  }
  {  // Keeping none: frames still count and segments are still built.
    auto c = cfg(1, 0, 0, 0, 0);
    c.maxStoredFrames = 0;
    DiarizerTimeline t(c);
    for (int i = 0; i < 3; ++i) t.addChunk({0.9f, 0.1f}, {});
    EXPECT_TRUE(t.finalizedPredictions().empty());
    EXPECT_TRUE(std::isnan(t.finalizedProbability(0, 5)));
    EXPECT_EQ(t.numFinalizedFrames(), 6);
    // Frames 0, 2 and 4 each form a run of their own, so segment building does not depend on the
    // stored probabilities.
    EXPECT_EQ(t.speakers().at(0)->finalizedSegmentCount(), 3u);
  }
  {  // Not storing segments: no speakers, the updates still carry them.
    auto c = cfg(2, 0, 0, 0, 0);
    c.storeSegments = false;
    DiarizerTimeline t(c);
    auto u = t.addChunk(colonna({0.9f, 0.1f, 0}, 2, 1), {});
    EXPECT_EQ(spans(u.finalizedSegments), (std::vector<Span>{{1, 0, 1}}));
    EXPECT_TRUE(t.speakers().empty());
  }
  // Refused configurations, and conversions from seconds.
  EXPECT_THROW(DiarizerTimeline(DiarizerTimelineConfig::make(0, 0.08f)), fondamenta::Errore);
  auto neg = DiarizerTimelineConfig::make(2, 0.08f);
  neg.maxStoredFrames = -1;
  // The braces matter: with parentheses, `DiarizerTimeline(neg)` as a statement would declare a
  // new variable named `neg` instead of using the configuration.
  EXPECT_THROW(DiarizerTimeline{neg}, fondamenta::Errore);
  auto s = DiarizerTimelineConfig::inSeconds(std::nullopt, std::nullopt, 0.5f, 0.5f, 0.12f, 0.2f, 0.25f, 1.0f,
                                             std::nullopt, DiarizerActivityType::sigmoids, true);
  // Left unset, the speaker count falls back to 1 and the frame length to 0.08 s.
  EXPECT_EQ(s.numSpeakers, 1);
  EXPECT_EQ((std::vector<std::int64_t>{s.onsetPadFrames, s.offsetPadFrames, s.minFramesOn, s.minFramesOff}),
            (std::vector<std::int64_t>{2, 3, 3, 13}));  // 1.5, 2.5 and 12.5 round away from zero
  // Seconds are derived from the rounded frame count, so the requested 1.0 s reads back as 1.04 s.
  EXPECT_FLOAT_EQ(s.minDurationOffSeconds(), 13 * 0.08f);
  // An infinite duration has no frame count, so it is refused rather than converted.
  EXPECT_THROW(s.setOnsetPadSeconds(INFINITY), fondamenta::Errore);
  // −0.12 / 0.08 = −1.5 also rounds away from zero, to −2.
  EXPECT_EQ(DiarizerSegment::fromSeconds(0, -0.12f, 0.2f, true, 0.08f, 1).startFrame, -2);
}

TEST(Timeline, EmptyChunksFinalizeResetSnapshotsAndSegmentValues) {
  DiarizerTimeline t(cfg(2, 0, 1, 0, 3));
  t.addChunk(colonna({0.9f, 0.9f, 0.1f, 0}, 2, 0), colonna({0.9f, 0.9f}, 2, 1));
  // Both arrays empty: no closed segment, the pending and open ones as tentative.
  auto u = t.addChunk({}, {});
  EXPECT_TRUE(u.finalizedSegments.empty());
  // An empty tentative array replaces the previous one, so slot 1's tentative run disappears. Slot
  // 0's run [0, 2) plus one frame of padding stays open, as later speech could still bridge the
  // gap.
  EXPECT_EQ(spans(u.tentativeSegments), (std::vector<Span>{{0, 0, 3}}));
  // Taken with 4 finalized and no tentative frames; the restore below must come back to this
  // point.
  auto snap = t.snapshot();
  u = t.addChunk({}, colonna({0.9f}, 2, 1));
  EXPECT_EQ(spans(u.tentativeSegments), (std::vector<Span>{{0, 0, 3}, {1, 4, 6}}));
  t.finalize();
  EXPECT_EQ(t.numTentativeFrames(), 0);
  // Finalizing turns the one tentative frame into a finalized one: 4 + 1.
  EXPECT_EQ(t.numFinalizedFrames(), 5);
  for (auto& [slot, sp] : t.speakers()) {
    EXPECT_EQ(sp->tentativeSegmentCount(), 0u);
    for (const auto& s : sp->finalizedSegments()) EXPECT_FALSE(s.isFinalized);  // promoted as they were
  }
  // Restore: the snapshot's frames, scratches and names.
  t.nameSpeaker("Anna", 1);
  t.restore(snap, false);
  EXPECT_EQ(t.numFinalizedFrames(), 4);
  ASSERT_EQ(t.speakers().count(1), 1u);
  // The name was given after the snapshot, so restoring removes it again.
  EXPECT_EQ(t.speakers().at(1)->name, std::nullopt);
  EXPECT_EQ(t.speakers().at(0)->tentativeSegmentCount(), 1u);
  // A speaker only the snapshot has is not made; one only the table has goes unless kept.
  DiarizerTimeline s0(cfg(2, 0, 1, 0, 3));
  s0.addChunk(colonna({0.9f, 0.1f}, 2, 0), {});
  auto snap0 = s0.snapshot();
  ASSERT_EQ(snap0.speakers.size(), 1u);
  DiarizerTimeline vuoto(cfg(2, 0, 1, 0, 3));
  vuoto.nameSpeaker("Bruno", 1);
  vuoto.restore(snap0, true);
  EXPECT_EQ(vuoto.speakers().count(1), 1u);
  EXPECT_EQ(vuoto.speakers().count(0), 0u);
  vuoto.restore(snap0, false);
  EXPECT_TRUE(vuoto.speakers().empty());
  // Built from a snapshot without storing segments: no speakers, the same frames.
  auto senza = cfg(2, 0, 1, 0, 3);
  senza.storeSegments = false;
  DiarizerTimeline copia(snap, senza);
  EXPECT_TRUE(copia.speakers().empty());
  EXPECT_EQ(copia.numFinalizedFrames(), 4);
  EXPECT_EQ(copia.tentativePredictions(), snap.tentativePredictions);
  // Frames are laid out by slot count, so a snapshot with 2 slots cannot be read with 3.
  EXPECT_THROW(DiarizerTimeline(snap, cfg(3, 0, 0, 0, 0)), fondamenta::Errore);
  // Reset keeping speakers empties their lists; by predicate keeps the named.
  t.nameSpeaker("Carla", 1);
  // Only slot 1 has a name, so slot 0 loses its speaker. The one kept still loses its segments,
  // since the frame count goes back to zero.
  t.resetKeeping([](const DiarizerSpeaker& s) { return s.name.has_value(); });
  EXPECT_EQ(t.numFinalizedFrames(), 0);
  ASSERT_EQ(t.speakers().size(), 1u);
  EXPECT_FALSE(t.speakers().at(1)->hasSegments());
  t.reset(false);
  EXPECT_TRUE(t.speakers().empty());

  // Segment values.
  DiarizerSegment a(0, 10, 20, true, 0.08f, 0.5f), b(0, 15, 40, false, 0.08f, 0.8f), c(0, 20, 30, true, 0.08f, 0);
  EXPECT_TRUE(a.overlaps(c));  // touching
  // Equality looks at the slot and the frame range; the finalized flag, activity and id play no
  // part.
  EXPECT_EQ(a, DiarizerSegment(0, 10, 20, false, 0.08f, 0.1f));
  EXPECT_NE(a.id, DiarizerSegment(0, 10, 20, true, 0.08f, 0.5f).id);
  EXPECT_LT(a, b);
  a.absorb(b);
  EXPECT_EQ(a.startFrame, 10);
  EXPECT_EQ(a.endFrame, 40);
  // Each activity is weighted by its own segment's length, 25 and 10 frames. The five shared
  // frames count twice, so the divisor is 35 although the result spans only 30 frames.
  EXPECT_FLOAT_EQ(a.activity, (25 * 0.8f + 10 * 0.5f) / 35);
  EXPECT_FLOAT_EQ(a.duration(), 30 * 0.08f);
  DiarizerChunkResult r{{0.1f, 0.2f}, 1, 7, {0.3f, 0.4f, 0.5f, 0.6f}, 2};
  // One finalized frame starting at frame 7 ends, exclusively, at 8.
  EXPECT_EQ(r.finalizedEndFrame(), 8);
  // Arguments are slot, frame within the chunk and slot count: 1 · 2 + 1 = 3 picks 0.6. Frames
  // here are relative to the chunk, unlike in the timeline's own lookups.
  EXPECT_EQ(r.tentativeProbability(1, 1, 2), 0.6f);
  EXPECT_FALSE(r.finalizedProbability(0, 1, 2));
  EXPECT_FALSE(r.finalizedProbability(-1, 0, 2));
}

TEST(Timeline, SlotsAreNamedAssignedAndRemoved) {
  DiarizerTimeline t(cfg(3, 0, 0, 0, 0));
  // Without a slot: the lowest free one.
  EXPECT_EQ(t.nameSpeaker("A")->index, 0);
  t.nameSpeaker("C", 2);
  EXPECT_EQ(t.nameSpeaker("B")->index, 1);
  // The three slots are taken, so there is nowhere to put another speaker and the result is null,
  // as it is for slot 3, which does not exist.
  EXPECT_EQ(t.nameSpeaker("D"), nullptr);
  EXPECT_EQ(t.nameSpeaker("X", 3), nullptr);
  // Passing no name clears "B", and the display name falls back to the zero-based slot number.
  EXPECT_EQ(t.nameSpeaker(std::nullopt, 1)->displayName(), "Speaker 1");
  DiarizerTimeline due(cfg(2, 0, 0, 0, 0));
  due.nameSpeaker("B", 1);
  EXPECT_EQ(due.nameSpeaker("A")->index, 0);

  // Slot 2 speaking: a new speaker continuing the open segment takes it.
  t.addChunk(colonna({0, 0.9f, 0.9f}, 3, 2), colonna({0.9f}, 3, 2));
  // Holding the old speaker keeps it alive after it is replaced, so its emptied list can still be
  // inspected.
  auto vecchio = t.speakers().at(2);
  ASSERT_EQ(vecchio->tentativeSegmentCount(), 1u);
  auto nuovo = std::make_shared<DiarizerSpeaker>(0, "Dora");
  EXPECT_EQ(t.assignSpeaker(nuovo, 2, true), nuovo);
  // The index given at construction is overwritten by the slot the speaker is assigned to.
  EXPECT_EQ(nuovo->index, 2);
  EXPECT_EQ(vecchio->tentativeSegmentCount(), 0u);
  // Frames 1 and 2 are finalized and frame 3 is tentative, so the open segment is [1, 4). It moves
  // to the new speaker instead of being shared.
  EXPECT_EQ(spans(nuovo->tentativeSegments()), (std::vector<Span>{{2, 1, 4}}));
  // The run goes on under the new speaker.
  auto u = t.addChunk(colonna({0.9f, 0.1f}, 3, 2), {});
  // Frame 3 arrives again, now finalized, and frame 4 ends the run. The segment starts at 1,
  // before the change of speaker, because the slot's running state was kept.
  EXPECT_EQ(spans(u.finalizedSegments), (std::vector<Span>{{2, 1, 4}}));
  EXPECT_EQ(nuovo->finalizedSegmentCount(), 1u);
  // Without continuing, the slot's scratch starts afresh.
  t.addChunk(colonna({0.9f}, 3, 1), {});
  auto altro = std::make_shared<DiarizerSpeaker>(9);
  t.assignSpeaker(altro, 1, false);
  u = t.addChunk(colonna({0.9f, 0.1f}, 3, 1), {});
  // The run begun at frame 5 was discarded on assignment, so the segment starts at 6; had it
  // continued, it would be [5, 7).
  EXPECT_EQ(spans(u.finalizedSegments), (std::vector<Span>{{1, 6, 7}}));
  // Removal hands back the speaker that held the slot; an empty slot or one out of range gives
  // null.
  EXPECT_EQ(t.removeSpeaker(1, true), altro);
  EXPECT_EQ(t.removeSpeaker(1, true), nullptr);
  EXPECT_EQ(t.removeSpeaker(7, true), nullptr);
}

TEST(Timeline, ConcurrentReadersSeeWholeChunks) {
  DiarizerTimeline t(cfg(2, 0, 0, 0, 0));
  std::atomic<bool> fine{false};
  std::thread lettore([&] {
    while (!fine) {
      auto n = t.numFrames();
      // Each chunk adds two finalized frames and leaves one tentative, so after k chunks the total
      // is 2k + 1. A nonzero even number would mean the reader saw a chunk half applied.
      EXPECT_TRUE(n == 0 || n % 2 == 1) << n;
      for (auto& [slot, sp] : t.speakers()) (void)sp->speechFrameCount();
      (void)t.hasSegments();
    }
  });
  // Alternating the slot makes both speakers' lists change while the other thread reads them.
  for (int i = 0; i < 300; ++i) t.addChunk(colonna({0.9f, 0.9f}, 2, i % 2), colonna({0.9f}, 2, 0));
  // The flag must be set before joining, because the reader loops until it sees it and the join
  // would otherwise never return.
  fine = true;
  lettore.join();
  // 300 chunks of two finalized frames plus the last tentative one.
  EXPECT_EQ(t.numFrames(), 601);
}
