/*
 * Runs the diarization manager from raw samples to timed speaker segments, with scripted
 * in-process models whose answers follow the sample level. The Manager fixture covers the whole
 * path: audio is cut into 10 s chunks, segmented, embedded, matched to known speakers and turned
 * into segments. The Segmenti fixture skips the models and hands planted activity straight to
 * makeTimedSegments. Both share the time scale of 0.016875 s per frame, 589 frames to a chunk.
 * Speaker ids live in the manager's speakerManager, so they carry over between chunks and between
 * runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Sonetrakit/Diarizer/DiarizerManager.hpp"
#include "Sonetrakit/Diarizer/ModelliScritti.hpp"

namespace sonetrakit {
namespace {

using namespace diarizerprove;

// The level picks the voice in these tests: 0.1 and 0.2 are two speakers, 0 is silence.
std::vector<float> uno(std::size_t n, float v) { return std::vector<float>(n, v); }

class Manager : public ::testing::Test {
 protected:
  // Must stay above coppia: members are initialized in declaration order, and coppia's initializer
  // passes this pointer on.
  std::shared_ptr<Osservato> oss = std::make_shared<Osservato>();
  // The running test's name is part of the pair's name, which keeps the scripted models of
  // different tests apart.
  CoppiaScritta coppia{segmentazione(oss), embedding(nullptr),
                       std::string("man-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};

  DiarizerManager pronto(DiarizerConfig c = DiarizerConfig::defaultValue()) {
    DiarizerManager m(c);
    m.initialize(coppia.carica());
    return m;
  }
};

TEST_F(Manager, ThreeChunksForTwentyFiveSecondsWithProgress) {
  auto m = pronto();
  std::vector<double> progresso;
  auto r = m.performCompleteDiarization(uno(400000, 0.1f), 16000, 0, [&](double p) { progresso.push_back(p); });
  // 400000 samples are 25 s. After two chunks 10 / 25 and 20 / 25 are done; the third chunk
  // reaches 1.0 and a closing call repeats it.
  EXPECT_EQ(progresso, (std::vector<double>{0.4, 0.8, 1.0, 1.0}));
  ASSERT_EQ(oss->audio.size(), 3u);
  // The last chunk: 5 s of audio, then 5 s of zeros.
  EXPECT_EQ(std::count(oss->audio[2].begin(), oss->audio[2].begin() + 80000, 0.1f), 80000);
  EXPECT_EQ(std::count(oss->audio[2].begin() + 80000, oss->audio[2].end(), 0.0f), 80000);
  ASSERT_EQ(r.segments.size(), 3u);
  const double starts[] = {0, 10, 20};
  // Frames 0-588 of full chunks; the last chunk's frames 0-295 (centre before 80000).
  const double ends[] = {589 * 0.016875, 10 + 589 * 0.016875, 20 + 296 * 0.016875};
  for (int i = 0; i < 3; ++i) {
    // The same voice must keep its id in all three chunks instead of getting a new one per chunk.
    EXPECT_EQ(r.segments[static_cast<std::size_t>(i)].speakerId, "1");
    EXPECT_FLOAT_EQ(r.segments[static_cast<std::size_t>(i)].startTimeSeconds, static_cast<float>(starts[i]));
    EXPECT_FLOAT_EQ(r.segments[static_cast<std::size_t>(i)].endTimeSeconds, static_cast<float>(ends[i]));
  }
  EXPECT_EQ(m.speakerManager.speakerCount(), 1u);
  // These three are absent by default; the two-voice test switches on exposeChunkEmbeddings and
  // debugMode and finds them filled.
  EXPECT_FALSE(r.timings.has_value());
  EXPECT_FALSE(r.speakerDatabase.has_value());
  EXPECT_FALSE(r.chunkEmbeddings.has_value());
}

// A caller waiting for the end of the progress still gets its 1.0, although no model runs.
TEST_F(Manager, EmptyBufferCallsTheHandlerOnce) {
  auto m = pronto();
  std::vector<double> progresso;
  auto r = m.performCompleteDiarization({}, 16000, 0, [&](double p) { progresso.push_back(p); });
  EXPECT_EQ(progresso, std::vector<double>{1.0});
  EXPECT_TRUE(r.segments.empty());
  EXPECT_EQ(coppia.chiamateSeg->count(), 0);
}

TEST_F(Manager, TwoVoicesKeepTheirIdsAcrossChunksAndRunsWithAnOffset) {
  DiarizerConfig c;
  c.exposeChunkEmbeddings = true;
  c.debugMode = true;
  auto m = pronto(c);
  // Per chunk: speaker A (level 0.1) for 4 s, silence 1 s, speaker B (0.2) 5 s.
  std::vector<float> audio;
  // 64000 + 16000 + 80000 samples make exactly one 10 s chunk, so both chunks hear the same
  // pattern.
  for (int k = 0; k < 2; ++k) {
    auto a = uno(64000, 0.1f), s = uno(16000, 0.0f), b = uno(80000, 0.2f);
    audio.insert(audio.end(), a.begin(), a.end());
    audio.insert(audio.end(), s.begin(), s.end());
    audio.insert(audio.end(), b.begin(), b.end());
  }
  auto r = m.performCompleteDiarization(audio, 16000, 100);
  ASSERT_EQ(r.segments.size(), 4u);
  EXPECT_EQ(r.segments[0].speakerId, "1");
  EXPECT_EQ(r.segments[1].speakerId, "2");
  EXPECT_EQ(r.segments[2].speakerId, "1");
  EXPECT_EQ(r.segments[3].speakerId, "2");
  EXPECT_FLOAT_EQ(r.segments[0].startTimeSeconds, 100.0f);
  EXPECT_FLOAT_EQ(r.segments[2].startTimeSeconds, 110.0f);
  // Frame 237 is the first whose centre lies past 64000 samples.
  EXPECT_FLOAT_EQ(r.segments[0].endTimeSeconds, static_cast<float>(100 + 237 * 0.016875));
  ASSERT_TRUE(r.chunkEmbeddings.has_value());
  ASSERT_EQ(r.chunkEmbeddings->size(), 4u);
  // Chunk and speaker indexes count from 0 while the ids start at "1", so speaker index 1 of the
  // second chunk carries id "2".
  EXPECT_EQ((*r.chunkEmbeddings)[3].chunkIndex, 1);
  EXPECT_EQ((*r.chunkEmbeddings)[3].speakerIndex, 1);
  EXPECT_EQ((*r.chunkEmbeddings)[3].speakerId, "2");
  // Voice B speaks up to the end of its chunk, so its end is 589 frames after the chunk start at
  // 110 s.
  EXPECT_DOUBLE_EQ((*r.chunkEmbeddings)[3].endTimeSeconds, 110 + 589 * 0.016875);
  EXPECT_FLOAT_EQ((*r.chunkEmbeddings)[3].embedding256[20], 12.0f);
  EXPECT_TRUE((*r.chunkEmbeddings)[3].rho128.empty());
  ASSERT_TRUE(r.timings.has_value());
  EXPECT_GE(r.timings->segmentationSeconds, 0);
  // The total is the sum of these three stages, compared as doubles.
  EXPECT_DOUBLE_EQ(r.timings->totalInferenceSeconds, r.timings->segmentationSeconds +
                                                         r.timings->embeddingExtractionSeconds +
                                                         r.timings->speakerClusteringSeconds);
  ASSERT_TRUE(r.speakerDatabase.has_value());
  EXPECT_EQ(r.speakerDatabase->size(), 2u);

  // A second run on the same manager names the voices as before.
  auto again = m.performCompleteDiarization(std::vector<float>(audio.begin() + 80000, audio.begin() + 160000));
  // Samples 80000–160000 hold voice B alone. A manager that forgot its speakers would call it "1".
  ASSERT_EQ(again.segments.size(), 1u);
  EXPECT_EQ(again.segments[0].speakerId, "2");
}

TEST_F(Manager, OverlapFramesStayOutOfTheMasks) {
  auto m = pronto();
  // Speakers 0 and 1 together (class 4) for the first 100 frames, then speaker 0 alone.
  std::vector<int> classi(589, 1);
  // In these class numbers 1 is speaker 0 alone and 4 is speakers 0 and 1 together.
  for (int f = 0; f < 100; ++f) classi[static_cast<std::size_t>(f)] = 4;
  auto r = m.performCompleteDiarization(pianoAudio(classi));
  // Speaker 1 is active in 100 frames, all of them overlapped: its mask is empty,
  // so its embedding is zeros and it gets no id; speaker 0 keeps all its frames.
  ASSERT_EQ(r.segments.size(), 1u);
  EXPECT_FLOAT_EQ(r.segments[0].startTimeSeconds, 0.0f);
  EXPECT_EQ(m.speakerManager.speakerCount(), 1u);
}

TEST_F(Manager, NotInitializedAndRefusedConfigurations) {
  DiarizerManager m;
  // Runs a call that must throw: a normal return is recorded as a failure, and the error must have
  // both the right case and the exact text.
  auto senza = [&](auto f) {
    try {
      f();
      ADD_FAILURE();
    } catch (const DiarizerError& e) {
      EXPECT_EQ(e.errorCase(), DiarizerError::notInitialized);
      EXPECT_STREQ(e.what(), "Diarization system not initialized. Call initialize() first.");
    }
  };
  senza([&] { m.performCompleteDiarization(uno(16000, 0.1f)); });
  senza([&] { m.extractSpeakerEmbedding(uno(16000, 0.1f)); });
  m.initialize(coppia.carica());
  EXPECT_TRUE(m.isAvailable());
  EXPECT_TRUE(m.segmentationModel());
  // Cleanup takes the manager back to the uninitialized state, so the next call must fail as it
  // did before initialize().
  m.cleanup();
  EXPECT_FALSE(m.isAvailable());
  EXPECT_FALSE(m.segmentationModel());
  senza([&] { m.performCompleteDiarization(uno(16000, 0.1f)); });

  struct Caso {
    float durata, sovrapposizione;
    int frequenza;
    std::string testo;
  };
  // The second case shows that the comparison is made in whole seconds: 10.4 and 9.6 both round to
  // 10 and count as equal, although they differ by 0.8 s.
  const std::vector<Caso> casi = {
      {10, 10, 16000, "Processing failed: Chunk overlap equals chunk duration: the chunks would not advance"},
      {10.4f, 9.6f, 16000, "Processing failed: Chunk overlap equals chunk duration: the chunks would not advance"},
      {NAN, 0, 16000, "Processing failed: Chunk duration and overlap must be finite numbers of seconds"},
      {10, INFINITY, 16000, "Processing failed: Chunk duration and overlap must be finite numbers of seconds"},
      {10, 0, 44100, "Processing failed: Unsupported sample rate 44100 Hz (16000 Hz expected)"},
  };
  for (const auto& c : casi) {
    DiarizerConfig conf;
    conf.chunkDuration = c.durata;
    conf.chunkOverlap = c.sovrapposizione;
    auto d = pronto(conf);
    try {
      d.performCompleteDiarization(uno(16000, 0.1f), c.frequenza);
      ADD_FAILURE() << c.testo;
    } catch (const DiarizerError& e) {
      EXPECT_EQ(e.what(), c.testo);
    }
  }
  // The bad settings must be refused before the segmentation model sees any audio.
  EXPECT_EQ(coppia.chiamateSeg->count(), 0);
  // An overlap longer than the chunk: no chunks, an empty result.
  DiarizerConfig lungo;
  // 12 s is more than the 10 s chunk, not equal to it, so this takes the path without an error.
  lungo.chunkOverlap = 12;
  auto d = pronto(lungo);
  EXPECT_TRUE(d.performCompleteDiarization(uno(16000, 0.1f)).segments.empty());
}

TEST_F(Manager, SingleEmbeddingTakesTheFrameCountFromTheDescription) {
  auto m = pronto();
  auto e = m.extractSpeakerEmbedding(uno(32000, 0.2f));
  ASSERT_EQ(e.size(), 256u);
  EXPECT_FLOAT_EQ(e[20], 12.0f);
  // Extracting an embedding must not register its voice as a speaker.
  EXPECT_EQ(m.speakerManager.speakerCount(), 0u);

  // A description without a fixed frame count.
  CoppiaScritta libera(segmentazione(nullptr, -1), embedding(nullptr), "man-libera");
  // Initialization accepts the model; the missing frame count matters when an embedding is
  // extracted.
  DiarizerManager d;
  d.initialize(libera.carica());
  try {
    d.extractSpeakerEmbedding(uno(32000, 0.2f));
    FAIL();
  } catch (const DiarizerError& x) {
    EXPECT_STREQ(x.what(), "Processing failed: Cannot determine segmentation frame count from model output shape");
  }
}

TEST(ManagerSetup, ThresholdsFromTheConfiguration) {
  DiarizerConfig c;
  c.minSpeechDuration = 0.5f;
  c.minEmbeddingUpdateDuration = 3.0f;
  DiarizerManager m(c);
  // The expected limits are about 0.84 and 0.56, two factors on the same 0.7. The comparison is
  // exact, so the products must be computed in float here too.
  EXPECT_EQ(m.speakerManager.speakerThreshold, 1.2f * 0.7f);
  EXPECT_EQ(m.speakerManager.embeddingThreshold, 0.8f * 0.7f);
  EXPECT_EQ(m.speakerManager.minSpeechDuration, 0.5f);
  EXPECT_EQ(m.speakerManager.minEmbeddingUpdateDuration, 3.0f);
  // Known speakers can be registered before any model is loaded.
  EXPECT_FALSE(m.isAvailable());
  std::vector<float> v(256, 0.0f);
  v[3] = 1;
  m.initializeKnownSpeakers({Speaker(std::string("Alice"), std::string("Alice"), v)});
  EXPECT_TRUE(m.speakerManager.hasSpeaker("Alice"));
}

// makeTimedSegments on planted activity.
class Segmenti : public ::testing::Test {
 protected:
  // This manager is never initialized: makeTimedSegments works on the arrays it is given and needs
  // no models.
  DiarizerManager m;
  // Builds one chunk of three speakers, silent except for the given stretches. Both ends of a
  // stretch are included, so {10, 199} plants 190 frames.
  SegmentationFrames attivita(const std::vector<std::pair<int, int>>& tratti, int parlante = 0, int frames = 589) {
    SegmentationFrames s(1, std::vector<std::vector<float>>(static_cast<std::size_t>(frames), {0, 0, 0}));
    for (auto [a, b] : tratti)
      for (int f = a; f <= b; ++f) s[0][static_cast<std::size_t>(f)][static_cast<std::size_t>(parlante)] = 1;
    return s;
  }
  // Adds up each speaker's activity over all frames, in the form makeTimedSegments expects as its
  // activity argument.
  static std::vector<float> somme(const SegmentationFrames& s) {
    std::vector<float> r(3, 0);
    for (const auto& f : s[0])
      for (int k = 0; k < 3; ++k) r[static_cast<std::size_t>(k)] += f[static_cast<std::size_t>(k)];
    return r;
  }
  std::vector<std::vector<float>> emb = {std::vector<float>(256, 0), std::vector<float>(256, 0),
                                         std::vector<float>(256, 0)};
  // Speaker 0 alone gets a non-zero embedding. Its norm of 12 is large enough for full quality.
  void SetUp() override { emb[0][0] = 12; }
};

TEST_F(Segmenti, OneStretchWithFullQuality) {
  auto s = attivita({{10, 199}});
  auto r = m.makeTimedSegments(s, emb, {"1", "", ""}, somme(s), 5);
  ASSERT_EQ(r.size(), 1u);
  // The chunk starts at 5 s: 5 + 10 × 0.016875 = 5.16875. The end is the start of the first silent
  // frame, 5 + 200 × 0.016875 = 8.375.
  EXPECT_FLOAT_EQ(r[0].startTimeSeconds, 5.16875f);
  EXPECT_FLOAT_EQ(r[0].endTimeSeconds, 8.375f);
  EXPECT_FLOAT_EQ(r[0].qualityScore, 1.0f);
  EXPECT_EQ(r[0].speakerId, "1");
  EXPECT_EQ(r[0].embedding, emb[0]);
}

TEST_F(Segmenti, ShortStretchDroppedAndQualityCountsAllFrames) {
  auto s = attivita({{10, 199}, {400, 409}});
  auto r = m.makeTimedSegments(s, emb, {"1", "", ""}, somme(s), 0);
  ASSERT_EQ(r.size(), 1u);
  // The 10-frame stretch lasts about 0.17 s and is dropped, but its frames still count in the
  // activity: 200 over the segment's 190 frames, so the quality goes above 1.
  EXPECT_FLOAT_EQ(r[0].qualityScore, 200.0f / 190.0f);
  // Norm 5 halves the quality.
  emb[0][0] = 5;
  EXPECT_FLOAT_EQ(m.makeTimedSegments(s, emb, {"1", "", ""}, somme(s), 0)[0].qualityScore, 200.0f / 190.0f * 0.5f);
}

TEST_F(Segmenti, ActiveToTheLastFrameEndsAtTheChunkEnd) {
  auto s = attivita({{500, 588}, {100, 199}});
  auto r = m.makeTimedSegments(s, emb, {"1", "", ""}, somme(s), 0);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FLOAT_EQ(r[0].startTimeSeconds, static_cast<float>(100 * 0.016875));
  // No silent frame follows frame 588 to close the stretch, so it must be closed after the loop,
  // at frame 589.
  EXPECT_FLOAT_EQ(r[1].endTimeSeconds, static_cast<float>(589 * 0.016875));
}

TEST_F(Segmenti, ThresholdsDependOnTheOtherSpeakersAndNaNKeepsTheState) {
  SegmentationFrames s(1, std::vector<std::vector<float>>(200, {0, 0, 0}));
  // Frames 0-99: 0.2 alone (not active); frames 100-199: 0.2 beside another speaker at 0.5 (active).
  for (int f = 0; f < 200; ++f) s[0][static_cast<std::size_t>(f)][0] = 0.2f;
  for (int f = 100; f < 200; ++f) s[0][static_cast<std::size_t>(f)][1] = 0.5f;
  // The NaN sits inside the active half. It must neither end the segment nor start a new one, so a
  // single segment from 100 to 200 is expected.
  s[0][150][0] = NAN;
  // The activity is written by hand because somme() would carry the NaN into speaker 0's sum.
  auto r = m.makeTimedSegments(s, emb, {"1", "", ""}, {100, 50, 0}, 0);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FLOAT_EQ(r[0].startTimeSeconds, static_cast<float>(100 * 0.016875));
  EXPECT_FLOAT_EQ(r[0].endTimeSeconds, static_cast<float>(200 * 0.016875));
}

TEST_F(Segmenti, SpeakersWithoutIdEmbeddingOrActivityGiveNothing) {
  auto s = attivita({{0, 299}});
  EXPECT_TRUE(m.makeTimedSegments(s, emb, {"", "", ""}, somme(s), 0).empty());
  EXPECT_TRUE(m.makeTimedSegments(s, {}, {"1", "", ""}, somme(s), 0).empty());
  EXPECT_TRUE(m.makeTimedSegments(s, emb, {"1", "", ""}, {9.5f, 0, 0}, 0).empty());
  // Here an activity of exactly 10 is enough and 9.5 is not. Giving out an id is stricter, as the
  // next test shows.
  EXPECT_EQ(m.makeTimedSegments(s, emb, {"1", "", ""}, {10, 0, 0}, 0).size(), 1u);
}

TEST_F(Manager, ActivityEqualToTheMinimumGetsNoId) {
  // Exactly 10 active frames: no id (the test is strictly greater), hence no segment.
  std::vector<int> classi(589, 0);
  for (int f = 0; f < 10; ++f) classi[static_cast<std::size_t>(f)] = 1;
  DiarizerConfig c;
  // Ten frames last about 0.17 s. The lowered minimum length keeps such a stretch, so an empty
  // result must come from the activity test.
  c.minSpeechDuration = 0.1f;
  DiarizerManager d(c);
  d.initialize(coppia.carica());
  EXPECT_TRUE(d.performCompleteDiarization(pianoAudio(classi)).segments.empty());
  // The eleventh frame lifts the activity from 10 to 11, past the strict limit.
  classi[10] = 1;
  EXPECT_EQ(d.performCompleteDiarization(pianoAudio(classi)).segments.size(), 1u);
}

}  // namespace
}  // namespace sonetrakit
