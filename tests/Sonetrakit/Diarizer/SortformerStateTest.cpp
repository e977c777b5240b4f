// The streaming Sortformer configuration and its state between chunks: presets
// and normalisation, the FIFO and speaker-cache moves, the mean silence, and the
// cache compression against NumPy (tools/oro_sortformer_cache.py) with its
// invariants and the counts of the fast preset.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "Sonetrakit/Diarizer/SortformerStateUpdater.hpp"

using namespace sonetrakit;
using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;

namespace {

// Checks the configuration arithmetic and the state updater directly, with no model or audio.
// Expected buffers come from a JSON file of reference cases, read afresh by each test that needs
// it, and are compared for exact equality without a tolerance. One test compresses a prepared
// cache once and then examines the kept frames; another carries a single state through a sequence
// of updates, so its steps depend on their order. The last follows the fast preset by frame
// counts, then uses a one-value embedding to reach the silence threshold and the length errors.
nlohmann::json oro() {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/Diarizer/oro-sortformer-cache.json");
  EXPECT_TRUE(f) << "oro-sortformer-cache.json";
  return nlohmann::json::parse(f);
}

// Narrows the JSON numbers to float, the type the updater works in, so that results can be
// compared with ==.
std::vector<float> v(const nlohmann::json& j) { return j.get<std::vector<float>>(); }

// Sets the fields directly and so skips the clamping that SortformerConfig::make applies; the
// sizes reach the updater exactly as the case gives them.
SortformerConfig piccola(int D, int K, int S) {
  SortformerConfig c;
  c.preEncoderDims = D;
  c.spkcacheLen = K;
  c.spkcacheSilFramesPerSpk = S;
  return c;
}

}  // namespace

TEST(SortformerConfiguration, PresetsNormalisationGeometryAndErrors) {
  // One expected row per preset. The left context of 1 and the cache of 188 are the same in all of
  // them, so they are written into the checks and have no column.
  struct Preset {
    SortformerConfig c;
    Variant variant;
    int chunk, right, fifo, period, melFrames, coreMel;
  };
  // The mel window is (left + chunk + right) × 8: (1 + 6 + 7) × 8 = 112 and (1 + 340 + 40) × 8 =
  // 3048. The core alone is 6 × 8 = 48 or 340 × 8 = 2720. Fast and balanced differ only in FIFO
  // and update period.
  const std::vector<Preset> presets{
      {SortformerConfig::defaultPreset(), Variant::fastV2_1, 6, 7, 40, 31, 112, 48},
      {SortformerConfig::fastV2(), Variant::fastV2, 6, 7, 40, 31, 112, 48},
      {SortformerConfig::fastV2_1(), Variant::fastV2_1, 6, 7, 40, 31, 112, 48},
      {SortformerConfig::balancedV2(), Variant::balancedV2, 6, 7, 188, 144, 112, 48},
      {SortformerConfig::balancedV2_1(), Variant::balancedV2_1, 6, 7, 188, 144, 112, 48},
      {SortformerConfig::highContextV2(), Variant::highContextV2, 340, 40, 40, 340, 3048, 2720},
      {SortformerConfig::highContextV2_1(), Variant::highContextV2_1, 340, 40, 40, 340, 3048, 2720},
      {SortformerConfig::efficientV2_1(), Variant::efficientV2_1, 25, 7, 40, 31, 264, 200},
  };
  for (const auto& p : presets) {
    SCOPED_TRACE(static_cast<int>(p.variant));
    EXPECT_EQ(p.c.modelVariant, p.variant);
    EXPECT_EQ(p.c.precision, ModelPrecision::fp16);
    EXPECT_EQ((std::vector<int>{p.c.chunkLen, p.c.chunkLeftContext, p.c.chunkRightContext, p.c.fifoLen, p.c.spkcacheLen,
                                p.c.spkcacheUpdatePeriod, p.c.chunkMelFrames(), p.c.coreChunkMelFrames()}),
              (std::vector<int>{p.chunk, 1, p.right, p.fifo, 188, p.period, p.melFrames, p.coreMel}));
    EXPECT_EQ(
        (std::vector<int>{p.c.numSpeakers, p.c.preEncoderDims, p.c.subsamplingFactor, p.c.sampleRate, p.c.melWindow,
                          p.c.melStride, p.c.melFeatures, p.c.maxIndex, p.c.spkcacheSilFramesPerSpk}),
        (std::vector<int>{4, 512, 8, 16000, 400, 160, 128, 99999, 3}));
    // 8 mel frames of 160 samples at 16000 Hz make 0.08 s. The chunk length has no part in it, as
    // the altered copy below confirms.
    EXPECT_EQ(p.c.frameDurationSeconds(), 0.08f);
  }
  auto lungo = SortformerConfig::fastV2_1();
  lungo.chunkLen = 99;
  EXPECT_EQ(lungo.frameDurationSeconds(), 0.08f);
  EXPECT_TRUE(SortformerConfig::fastV2().hasSameGeometry(SortformerConfig::fastV2_1()));
  EXPECT_FALSE(SortformerConfig::fastV2().hasSameGeometry(SortformerConfig::balancedV2()));

  // A variant's preset is its own configuration; it matches every configuration
  // with that window and those buffers, its own included, and no other.
  namespace S = ModelNames::Sortformer;
  for (const auto& p : presets) {
    // Such a preset has already failed in the loop above, so skipping it hides nothing.
    if (p.c.modelVariant != p.variant) continue;
    SCOPED_TRACE(static_cast<int>(p.variant));
    const auto c = S::preset(p.variant);
    EXPECT_EQ(c.modelVariant, p.variant);
    EXPECT_EQ((std::vector<int>{c.chunkLen, c.chunkLeftContext, c.chunkRightContext, c.fifoLen, c.spkcacheLen,
                                c.spkcacheUpdatePeriod}),
              (std::vector<int>{p.chunk, 1, p.right, p.fifo, 188, p.period}));
    for (const auto& q : presets)
      EXPECT_EQ(S::matches(p.variant, q.c), p.melFrames == q.melFrames && p.fifo == q.fifo);
    // The window counts as a whole, and only the window and the buffers count.
    auto altra = p.c;
    // Moves one frame from the right context into the chunk, so the total stays the same: 1 + 7 +
    // 6 is still 14 frames for the fast preset.
    ++altra.chunkLen, --altra.chunkRightContext;
    altra.spkcacheUpdatePeriod += 1;
    altra.silenceThreshold = 0.9f;
    altra.modelVariant.reset();
    EXPECT_TRUE(S::matches(p.variant, altra));
    // Each change alone must break the match. One more left frame widens a window of 112 mel
    // frames to 120, and a subsampling factor of 4 halves it to 56.
    for (auto cambia : std::vector<std::function<void(SortformerConfig&)>>{
             [](SortformerConfig& x) { ++x.chunkLeftContext; }, [](SortformerConfig& x) { ++x.fifoLen; },
             [](SortformerConfig& x) { --x.spkcacheLen; }, [](SortformerConfig& x) { x.subsamplingFactor = 4; }}) {
      auto diversa = p.c;
      cambia(diversa);
      EXPECT_FALSE(S::matches(p.variant, diversa));
    }
  }

  // The initialiser's normalisation: chunk, cache floor, period clamp.
  struct Caso {
    int chunk, fifo, cache, period, silence;
    int attesoChunk, attesaCache, attesoPeriodo;
  };
  // A chunk below 1 becomes 1. The cache floor is (silence + 1) × 4 speakers: 16 for a silence of
  // 3, 4 for a silence of 0. The period is held between the chunk and FIFO plus chunk, so 500
  // falls to 40 + 6 = 46 and 2 rises to 6.
  const std::vector<Caso> casi{
      {0, 40, 188, 31, 3, 1, 188, 31}, {-4, 40, 188, 31, 3, 1, 188, 31}, {6, 40, 10, 31, 3, 6, 16, 31},
      {6, 40, 2, 31, 0, 6, 4, 31},     {6, 40, 188, 500, 3, 6, 188, 46}, {6, 40, 188, 2, 3, 6, 188, 6},
  };
  for (const auto& c : casi) {
    auto n = SortformerConfig::make(std::nullopt, ModelPrecision::palettized, c.chunk, 1, 7, c.fifo, c.cache, c.period,
                                    c.silence);
    EXPECT_EQ((std::vector<int>{n.chunkLen, n.spkcacheLen, n.spkcacheUpdatePeriod}),
              (std::vector<int>{c.attesoChunk, c.attesaCache, c.attesoPeriodo}));
    EXPECT_EQ(n.precision, ModelPrecision::palettized);
  }
  // With 2^30 silence frames per speaker the floor for four speakers passes 2^32, beyond a 32-bit
  // int, and must raise an error instead of wrapping round to a small cache.
  EXPECT_THROW(SortformerConfig::make(std::nullopt, ModelPrecision::fp16, 6, 1, 7, 40, 188, 31, 1 << 30),
               SortformerError);

  EXPECT_EQ(std::string(SortformerError::notInitialized().what()),
            "Sortformer diarizer not initialized. Call initialize() first.");
  // The x and y show where the detail is appended to the fixed text.
  EXPECT_EQ(std::string(SortformerError::insufficientPredsLength("x").what()), "Insufficient preds length: x");
  EXPECT_EQ(std::string(SortformerError::modelLoadFailed("y").what()), "Failed to load Sortformer model: y");
  EXPECT_EQ(std::string(SortformerError::invalidAudioData().what()), "Invalid audio data provided.");
}

TEST(SortformerState, CompressionMatchesNumpyAndKeepsItsInvariants) {
  auto o = oro();
  int caso = 0;
  for (const auto& c : o["compress"]) {
    SCOPED_TRACE("case " + std::to_string(caso++));
    const int K = c["K"], S = c["S"], D = c["D"];
    SortformerStateUpdater u(piccola(D, K, S));
    auto st = SortformerStreamingState::make(u.config());
    st.spkcache = v(c["cache"]);
    st.spkcachePreds = v(c["preds"]);
    // The number of frames follows from the data, since the cache is a flat array of D values per
    // frame.
    st.spkcacheLength = static_cast<int>(st.spkcache.size()) / D;
    st.meanSilenceEmbedding = v(c["meanSilence"]);
    // Copied first, because compression replaces the predictions inside the state.
    const auto prima = *st.spkcachePreds;
    u.compressSpeakerCache(st);
    EXPECT_EQ(st.spkcacheLength, K);
    EXPECT_EQ(st.spkcache, v(c["newCache"]));
    // An assertion that stops the test, since the optional is dereferenced from here on.
    ASSERT_TRUE(st.spkcachePreds);
    EXPECT_EQ(*st.spkcachePreds, v(c["newPreds"]));
    // Invariants: at least S silence slots per speaker, each with zero predictions;
    // every kept frame is one the cache held, in time order within each speaker's
    // run of slots: at most one run per speaker.
    int silenzio = 0, corse = 0;
    int ultimo = -1;
    const auto L = static_cast<int>(prima.size() / 4);
    for (int j = 0; j < K; ++j) {
      std::vector<float> e(st.spkcache.begin() + j * D, st.spkcache.begin() + (j + 1) * D);
      // Silence slots are filled with the mean silence embedding, so equality with it is how they
      // are recognised.
      if (e == st.meanSilenceEmbedding) {
        ++silenzio;
        for (int s = 0; s < 4; ++s) EXPECT_EQ((*st.spkcachePreds)[static_cast<std::size_t>(j * 4 + s)], 0.0f);
        // L is above every frame index, so the next real frame counts as the start of a new run.
        ultimo = L;  // a speaker's run ends with its silence slots
        continue;
      }
      int frame = -1;
      // Finds the first source frame with the same values, narrowing the JSON numbers to float
      // just as v does.
      for (int f = 0; f < L && frame < 0; ++f)
        if (std::equal(e.begin(), e.end(), c["cache"].begin() + f * D,
                       [](float a, const nlohmann::json& b) { return a == b.get<float>(); }))
          frame = f;
      // A frame with no source would mean that compression had mixed or altered embeddings instead
      // of selecting them.
      ASSERT_GE(frame, 0);
      // A step back in time, or the very first frame, opens a run. With L = 20, the slots 3, 7,
      // silence, 2 give two runs: one at 3 and one at 2. Without silence in between, a speaker
      // starting later than the previous one ended would join its run, hence at most four.
      if (frame <= ultimo || ultimo < 0) ++corse;
      ultimo = frame;
    }
    EXPECT_GE(silenzio, S * 4);
    EXPECT_LE(corse, 4);
  }
}

TEST(SortformerState, StreamingUpdatesMatchNumpy) {
  auto o = oro();
  for (const auto& c : o["stream"]) {
    SortformerConfig conf = piccola(c["D"], c["spkcacheLen"], c["silPerSpk"]);
    conf.chunkLen = c["chunkLen"];
    conf.fifoLen = c["fifoLen"];
    conf.spkcacheUpdatePeriod = c["period"];
    SortformerStateUpdater u(conf);
    // Created once per case and changed by each update, so an error in one step carries into the
    // steps after it.
    auto st = SortformerStreamingState::make(conf);
    int passo = 0;
    for (const auto& s : c["steps"]) {
      SCOPED_TRACE("step " + std::to_string(passo++));
      auto chunk = v(s["chunk"]);
      auto preds = v(s["preds"]);
      auto r = u.streamingUpdate(st, chunk, preds, c["left"], c["right"]);
      EXPECT_EQ(r.confirmed, v(s["confirmed"]));
      EXPECT_EQ(r.tentative, v(s["tentative"]));
      EXPECT_EQ(r.numSpeakers, 4);
      EXPECT_EQ(st.fifo, v(s["fifo"]));
      // The predictions are absent until something has been stored, which the reference file
      // writes as an empty list.
      EXPECT_EQ(st.fifoPreds.value_or(std::vector<float>{}), v(s["fifoPreds"]));
      // The buffers hold only valid frames, with no padding up to their capacity; the same goes
      // for the cache below.
      EXPECT_EQ(st.fifoLength * conf.preEncoderDims, static_cast<int>(st.fifo.size()));
      EXPECT_EQ(st.spkcache, v(s["spkcache"]));
      EXPECT_EQ(st.spkcacheLength * conf.preEncoderDims, static_cast<int>(st.spkcache.size()));
      // Cache predictions do not exist from the start, so their presence is compared as well as
      // their values.
      EXPECT_EQ(st.spkcachePreds.has_value(), s["hasSpkcachePreds"].get<bool>());
      if (st.spkcachePreds) EXPECT_EQ(*st.spkcachePreds, v(s["spkcachePreds"]));
      EXPECT_EQ(st.meanSilenceEmbedding, v(s["meanSilence"]));
      EXPECT_EQ(st.silenceFrameCount, s["silenceFrameCount"].get<int>());
      EXPECT_LE(st.fifoLength, conf.fifoLen);
      EXPECT_LE(st.spkcacheLength, conf.spkcacheLen);
    }
  }
}

TEST(SortformerState, TheFastPresetsCountsAndShortInputs) {
  const auto conf = SortformerConfig::fastV2_1();
  SortformerStateUpdater u(conf);
  auto st = SortformerStreamingState::make(conf);
  // Left context, chunk and right context of the fast preset, 14 embeddings per call.
  const int D = 512, N = 4, W = 1 + 6 + 7;
  std::vector<float> chunk(static_cast<std::size_t>(W * D), 0.5f);
  // Reads the lengths from st at the time of the call, since the model predicts for cache, FIFO
  // and chunk together. The first call needs 4 × 14 = 56 values; the seventh, with 36 frames in
  // the FIFO, needs 4 × 50 = 200.
  auto predizioni = [&](float p) {
    return std::vector<float>(static_cast<std::size_t>(N * (st.spkcacheLength + st.fifoLength + W)), p);
  };
  // First chunk: no FIFO yet; the confirmed frames become its predictions.
  auto r = u.streamingUpdate(st, chunk, predizioni(0.9f), 1, 7);
  // 6 confirmed and 7 tentative frames, with 4 speakers each.
  EXPECT_EQ(r.confirmed.size(), 24u);
  EXPECT_EQ(r.tentative.size(), 28u);
  EXPECT_EQ(*st.fifoPreds, r.confirmed);
  // Five more chunks of 6 bring the FIFO to 36, still within its 40, so nothing moves to the
  // cache.
  for (int i = 2; i <= 6; ++i) u.streamingUpdate(st, chunk, predizioni(0.9f), 1, 7);
  EXPECT_EQ(st.fifoLength, 36);
  EXPECT_EQ(st.spkcacheLength, 0);
  // The seventh brings the FIFO to 42: 31 frames move, 11 stay.
  u.streamingUpdate(st, chunk, predizioni(0.9f), 1, 7);
  EXPECT_EQ(st.fifoLength, 11);
  EXPECT_EQ(st.spkcacheLength, 31);
  EXPECT_FALSE(st.spkcachePreds);
  // The cache is first compressed when it would pass 188 frames.
  int mosse = 1;
  while (!st.spkcachePreds) {
    u.streamingUpdate(st, chunk, predizioni(0.9f), 1, 7);
    // Counts a move whenever the cache has grown past the last full multiple: 62 > 31 makes it 2,
    // and so on up to 186. The compressed 188 is above 6 × 31 and makes it 7, just as the
    // predictions appear and end the loop.
    if (st.spkcacheLength > 31 * mosse) ++mosse;
  }
  EXPECT_EQ(mosse, 7);  // 6 × 31 = 186 fitted; the seventh move overflowed
  EXPECT_EQ(st.spkcacheLength, 188);
  EXPECT_EQ(st.spkcachePreds->size(), 188u * 4);
  u.streamingUpdate(st, chunk, predizioni(0.9f), 1, 7);
  EXPECT_EQ(st.spkcachePreds->size(), 188u * 4);

  // A popped frame summing exactly to the threshold is not silent; below it is.
  SortformerConfig piccolo = piccola(1, 8, 1);
  // Chunk, FIFO and period of 1 make each update after the first push exactly one frame out of the
  // FIFO, so the silence count can be followed frame by frame.
  piccolo.chunkLen = 1;
  piccolo.fifoLen = 1;
  piccolo.spkcacheUpdatePeriod = 1;
  SortformerStateUpdater p(piccolo);
  auto s = SortformerStreamingState::make(piccolo);
  p.streamingUpdate(s, std::vector<float>{4.0f}, std::vector<float>{0.2f, 0, 0, 0}, 0, 0);
  // The first four predictions belong to the frame 4.0 waiting in the FIFO and the last four to
  // the new 8.0. The FIFO would hold two frames, so 4.0 leaves with its sum of 0.2.
  p.streamingUpdate(s, std::vector<float>{8.0f}, std::vector<float>{0.2f, 0, 0, 0, 0.1f, 0, 0, 0}, 0, 0);
  EXPECT_EQ(s.silenceFrameCount, 0);  // 0.2: the first frame left, not silent
  // Now the rows are cache, FIFO, chunk. The frame 8.0 leaves with 0.1 and is silent; the 0.5
  // belongs to the cached 4.0 and does not affect this.
  p.streamingUpdate(s, std::vector<float>{2.0f}, std::vector<float>{0.5f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0, 0, 0}, 0, 0);
  EXPECT_EQ(s.silenceFrameCount, 1);
  // With a single silent frame the mean is that frame itself.
  EXPECT_EQ(s.meanSilenceEmbedding, std::vector<float>{8.0f});

  // Short inputs, with the exact texts.
  struct Corto {
    std::vector<float> chunk, preds;
    int lc, rc;
    std::string testo;
  };
  // Prediction lengths are counted in values, four per frame. Cache and FIFO need 3 × 4 = 12; a
  // chunk of 3 with one right frame has 2 core frames and needs 20; the tentative frame raises it
  // to 24. The last case has ample predictions, but its two context frames already exceed the
  // single embedding.
  const std::vector<Corto> corti{
      {{1, 1},
       {0, 0, 0, 0},
       0,
       0,
       "Insufficient preds length: Not enough predictions for FIFO in streaming update: 12 > 4"},
      {{1, 1, 1},
       std::vector<float>(16),
       0,
       1,
       "Insufficient preds length: Not enough predictions for chunk in streaming update: 20 > 16"},
      {{1, 1, 1},
       std::vector<float>(20),
       0,
       1,
       "Insufficient preds length: Not enough predictions for tentative predictions in streaming update: 24 > 20"},
      {{1},
       std::vector<float>(48),
       1,
       1,
       "Insufficient chunk length: Not enough chunk embeddings for streaming update: 2 > 1"},
  };
  for (const auto& c : corti) {
    SCOPED_TRACE(c.testo);
    try {
      p.streamingUpdate(s, c.chunk, c.preds, c.lc, c.rc);
      ADD_FAILURE();
    } catch (const SortformerError& e) {
      EXPECT_EQ(std::string(e.what()), c.testo);
    }
  }
}
