/*
 * Checks the second decode of loud spans that the live stream left without words, and the partial
 * transcripts published around it. Audio is cut into windows of 1280 samples; two low windows
 * close a loud span, whose audio, with a short pre-roll, goes through processChunk again if no
 * words were found there. New tokens are merged by time and the live decoder state is put back.
 * The fixture scripts processChunk, so token positions are exact and no real model runs. Published
 * text stops at a cutoff before audio that a rescue may still change.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;
using M = StreamingNemotronMultilingualAsrManager;

namespace {

std::shared_ptr<const NemotronMultilingualTokenizer> tokenizzatore() {
  return std::make_shared<const NemotronMultilingualTokenizer>(
      std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
          {"1", "\u2581uno"}, {"2", "\u2581due"}, {"3", "\u2581tre"}, {"4", ","}, {"9", "<it>"}, {"5", "\u2581hi"}}),
      std::set<std::int64_t>{9});
}

// A frame lasts 0.08 s, so frame 3 runs from 0.24 to 0.32 s. The default text "x" counts as
// lexical.
TokenTiming tempo(std::int64_t id, std::int64_t frame, const std::string& testo = "x") {
  return {testo, static_cast<int>(id), static_cast<double>(frame) * 0.08, static_cast<double>(frame) * 0.08 + 0.08, 1};
}

// A manager whose per-chunk step is scripted: live chunks only move the clock;
// chunks of a second decode emit what `rescue` says at (chunk index, frame).
struct Scena {
  // The process id and test name keep the folders of tests running side by side apart; the
  // destructor deletes the folder.
  fs::path dir = fs::temp_directory_path() / ("multi-rec-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string chiave = std::string("rec-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Declared before the manager, so it is destroyed after it.
  ml::InProcessRegistry::Registration reg;
  std::unique_ptr<M> m;
  std::vector<std::pair<std::int64_t, std::int64_t>> rescue;  // (token, frame in the first second-decode chunk)
  // The absolute frame at which each second-decode chunk starts, noted before the clock moves.
  std::vector<std::int64_t> basiDelRecupero;
  std::vector<std::shared_ptr<ml::State>> statiDelRecupero;
  std::vector<std::string> parziali;
  int chunkLive = 0;

  Scena() {
    ml::InProcessModel enc;
    enc.description.states.push_back({.name = "stato_encoder", .shape = {1, 2}});
    enc.predict = [](const ml::FeatureProvider&, ml::State*, std::map<std::string, ml::FeatureValue>&) {};
    reg = ml::InProcessRegistry::shared().add(chiave, enc);
    ml::writeBundle(dir / "enc.mlmodelc", chiave);
    NemotronMultilingualStreamingConfig c;
    // 56 mel frames of 160 samples are 8960 samples, or 7 windows.
    c.chunkMelFrames = 56;  // chunks of 8960 samples
    c.decoderHidden = 2;
    c.decoderLayers = 1;
    c.cacheChannelShape = {1, 2};
    c.cacheTimeShape = {1, 2};
    c.langTagTokenIds = {9};
    m = std::make_unique<M>(c);
    m->tuningOverride = M::Tuning{};
    M::SharedModels s;
    s.encoder = ml::Model::load(dir / "enc.mlmodelc");
    s.tokenizer = tokenizzatore();
    m->attachSharedModels(s);
    // This callback and the step below capture the fixture's address. It cannot go stale by a copy
    // or move: the unique_ptr member rules out copying and the declared destructor suppresses the
    // implicit move.
    m->setPartialTranscriptCallback([this](const std::string& t) { parziali.push_back(t); });
    m->processChunk = [this](const std::vector<float>& chunk, const std::vector<float>*) {
      ++m->chunkCount;
      if (m->inBlankRescue) {
        // Tokens are emitted in the first second-decode chunk alone, so this check must come
        // before the base is added to the list.
        if (basiDelRecupero.empty())
          for (auto [tok, frame] : rescue) {
            m->accumulatedTokenIds.push_back(tok);
            m->recordToken(tok, frame, m->tokenizer.get());
          }
        basiDelRecupero.push_back(m->absoluteFrameBase);
        statiDelRecupero.push_back(m->encoderState);
        // A marker no live chunk sets; if it is still there afterwards, the live decoder state was
        // not put back.
        m->lastToken = 77;
      } else {
        ++chunkLive;
      }
      // Whole windows move the clock, and the remainder of the division is dropped.
      m->absoluteFrameBase += static_cast<std::int64_t>(chunk.size()) / 1280;
      ++m->processedChunks;
    };
  }
  ~Scena() { fs::remove_all(dir); }

  // One chunk of windows at the given levels.
  static std::vector<float> finestre(const std::vector<float>& livelli) {
    std::vector<float> r;
    for (float l : livelli) r.insert(r.end(), 1280, l);
    return r;
  }
};

}  // namespace

TEST(Recupero, SpanSilenzioso) {
  Scena s;
  s.rescue = {{9, 0}, {5, 2}};
  auto* m = s.m.get();
  // Tags have no timing: two ids here, but one entry in the timings. Merging must keep the timings
  // in step with the ids that are not tags.
  m->accumulatedTokenIds = {9, 1};
  m->accumulatedTokenTimings = {tempo(1, 0, "\u2581uno")};
  m->absoluteFrameBase = 0;
  ASSERT_TRUE(m->encoderState);
  const auto statoPrima = m->encoderState;
  const float q = 0.001f, f = 0.1f;
  // Loud windows 4 and 5 open a span at frame 4, and the two low ones after them close it with end
  // frame 6. The live word at frame 0 lies outside the range searched for words, so the span is
  // decoded again.
  m->processChunkWithRescue(Scena::finestre({q, q, q, q, f, f, q, q}));
  EXPECT_EQ(m->rescueFrameCursor, 8);
  EXPECT_EQ(m->detectedBlankSpanCount, 1);
  EXPECT_EQ(m->blankRescueCount, 1);
  // Rescued from frame 1 (three windows of pre-roll): two chunks, the span's and one of silence.
  EXPECT_EQ(s.basiDelRecupero, (std::vector<std::int64_t>{1, 8}));
  // The tag the second decode emitted is dropped; the word alone is merged.
  EXPECT_EQ(m->accumulatedTokenIds, (std::vector<std::int64_t>{9, 1, 5}));
  ASSERT_EQ(m->accumulatedTokenTimings.size(), 2u);
  // Chunk base 1 plus frame 2 gives absolute frame 3.
  EXPECT_DOUBLE_EQ(m->accumulatedTokenTimings[1].startTime, 3 * 0.08);
  // The live stream's state is back.
  EXPECT_EQ(m->absoluteFrameBase, 8);
  // The second decode ran two more chunks through the same counters, yet they show the live chunk
  // alone.
  EXPECT_EQ(m->chunkCount, 1);
  EXPECT_EQ(m->processedChunks, 1);
  EXPECT_EQ(m->lastToken, m->config.blankIdx);
  // The second decode ran on a fresh encoder state; the live one is back after it.
  ASSERT_FALSE(s.statiDelRecupero.empty());
  EXPECT_NE(s.statiDelRecupero.front(), statoPrima);
  EXPECT_EQ(m->encoderState, statoPrima);
  EXPECT_FALSE(m->inBlankRescue);
  EXPECT_EQ(m->partialPublicationSuppressionDepth, 0);
  // One partial for the whole call, with the rescued word already in it.
  EXPECT_EQ(s.parziali, (std::vector<std::string>{"uno hi"}));
  EXPECT_TRUE(m->rescuePreRollTail.empty());
  EXPECT_FALSE(m->rescueSpanOpen);
}

TEST(Recupero, CodaEApertura) {
  Scena s;
  auto* m = s.m.get();
  const float q = 0.001f, f = 0.1f;
  // Of the four low windows the last three are kept as pre-roll, 3840 samples; the span's audio is
  // those three plus the loud one.
  m->trackRescueWindows(Scena::finestre({q, q, q, q, f}), 0);
  EXPECT_TRUE(m->rescueSpanOpen);
  EXPECT_EQ(m->rescueSpanStartFrame, 4);
  EXPECT_EQ(m->rescueSpanPreRollFrames, 3);
  EXPECT_EQ(m->rescuePreRollTail.size(), 3840u);
  EXPECT_EQ(m->rescueSpanAudio.size(), 4u * 1280);
  // A single loud window closes without a rescue and without counting.
  m->trackRescueWindows(Scena::finestre({q, q}), 5);
  EXPECT_FALSE(m->rescueSpanOpen);
  EXPECT_EQ(m->detectedBlankSpanCount, 0);
  EXPECT_TRUE(s.basiDelRecupero.empty());
  // Cursor: 8960 samples are 7 windows, 1000 none.
  m->processChunkWithRescue(std::vector<float>(8960, q));
  // Loud, but shorter than a window, so it neither moves the cursor nor opens a span.
  m->processChunkWithRescue(std::vector<float>(1000, f));
  EXPECT_EQ(m->rescueFrameCursor, 7);
  EXPECT_FALSE(m->rescueSpanOpen);
}

TEST(Recupero, ContenutoLessicale) {
  // The words sit exactly on the limits, which are inclusive: frame 3 is 4 − 1, frame 11 is 6 + 5.
  // With end frame 5 the limit drops to frame 10. The comma is inside the range but is not a word.
  const std::vector<TokenTiming> ciao{tempo(1, 3, "hello")}, tardi{tempo(1, 11, "hello")}, virgola{tempo(4, 5, ",")};
  EXPECT_TRUE(M::spanHasLexicalContent(ciao, 4, 5));   // (s − 1) × 0.08
  EXPECT_TRUE(M::spanHasLexicalContent(tardi, 4, 6));  // (e + 5) × 0.08
  EXPECT_FALSE(M::spanHasLexicalContent(tardi, 4, 5));
  EXPECT_FALSE(M::spanHasLexicalContent(virgola, 4, 6));
}

TEST(Recupero, NienteDiLessicaleOTempiFissatiAllaFine) {
  const float q = 0.001f, f = 0.1f;
  {
    Scena s;
    s.rescue = {{9, 0}, {4, 1}};
    // The second decode brings back a tag and a comma. The span counts as detected, but without a
    // word nothing is merged and no rescue is counted.
    s.m->processChunkWithRescue(Scena::finestre({q, f, f, q, q}));
    EXPECT_EQ(s.m->detectedBlankSpanCount, 1);
    EXPECT_EQ(s.m->blankRescueCount, 0);
    EXPECT_TRUE(s.m->accumulatedTokenIds.empty());
  }
  {
    Scena s;
    s.rescue = {{5, 10}, {2, 11}};
    s.m->accumulatedTokenIds = {9, 1, 3};
    // Frames 0 and 40 lie outside the searched range, 2 to 10, so these words do not prevent the
    // rescue.
    s.m->accumulatedTokenTimings = {tempo(1, 0), tempo(3, 40)};
    s.m->processChunkWithRescue(Scena::finestre({q, q, q, f, f, q, q}));
    // Loud at frames 3 and 4 after three windows of pre-roll: decoded from frame 0,
    // and tokens found after the end frame 5 are pinned to it.
    ASSERT_FALSE(s.basiDelRecupero.empty());
    EXPECT_EQ(s.basiDelRecupero.front(), 0);
    ASSERT_EQ(s.m->accumulatedTokenTimings.size(), 4u);
    EXPECT_DOUBLE_EQ(s.m->accumulatedTokenTimings[1].startTime, 5 * 0.08);
    EXPECT_DOUBLE_EQ(s.m->accumulatedTokenTimings[2].endTime, 5 * 0.08 + 0.08);
    // Both rescued tokens now start at the same time, and they keep the order in which they were
    // decoded, between the words at frames 0 and 40.
    EXPECT_EQ(s.m->accumulatedTokenIds, (std::vector<std::int64_t>{9, 1, 5, 2, 3}));
  }
}

TEST(Recupero, InserimentoAllInizioDopoITag) {
  const float q = 0.001f, f = 0.1f;
  Scena s;
  s.rescue = {{5, 0}};
  s.m->accumulatedTokenIds = {9, 1};
  s.m->accumulatedTokenTimings = {tempo(1, 30)};
  s.m->processChunkWithRescue(Scena::finestre({f, f, q, q}));
  // The new word is earlier than every timed token, but it must still follow the leading tag.
  EXPECT_EQ(s.m->accumulatedTokenIds, (std::vector<std::int64_t>{9, 5, 1}));
  EXPECT_EQ(s.m->accumulatedTokenTimings.front().tokenId, 5);
}

TEST(Recupero, TraboccoEAzzeramento) {
  Scena s;
  auto* m = s.m.get();
  // 188 windows, 15.04 s, exceed what a span may hold: its audio is released and the span stays
  // open, marked as overflowed, until low windows close it. It is then not counted as detected.
  m->trackRescueWindows(std::vector<float>(188 * 1280, 0.1f), 0);
  EXPECT_TRUE(m->rescueSpanOverflowed);
  EXPECT_TRUE(m->rescueSpanAudio.empty());
  m->trackRescueWindows(std::vector<float>(2 * 1280, 0.0f), 188);
  EXPECT_FALSE(m->rescueSpanOpen);
  EXPECT_EQ(m->detectedBlankSpanCount, 0);
  // Opens a fresh span so that the reset has something to clear.
  m->trackRescueWindows(std::vector<float>(2 * 1280, 0.1f), 190);
  m->detectedBlankSpanCount = 3;
  m->resetModelStates();
  EXPECT_FALSE(m->rescueSpanOpen);
  EXPECT_EQ(m->detectedBlankSpanCount, 0);
  EXPECT_EQ(m->rescueFrameCursor, 0);
}

TEST(Recupero, SpentoSoloIlPassoDelChunk) {
  Scena s;
  s.m->tuningOverride->blankRescueEnabled = false;
  s.m->processChunkWithRescue(Scena::finestre({0.1f, 0.1f, 0, 0}));
  // The cursor belongs to the rescue tracking, so it stays at 0 when the chunk step runs alone.
  EXPECT_EQ(s.m->rescueFrameCursor, 0);
  EXPECT_FALSE(s.m->rescueSpanOpen);
  // A threshold of 0 turns the rescue off even with the switch left on.
  s.m->tuningOverride = M::Tuning{.rescueRmsThreshold = 0};
  EXPECT_FALSE(s.m->rescueActive());
}

TEST(Pubblicazione, UnaVoltaPerTesto) {
  Scena s;
  auto* m = s.m.get();
  m->accumulatedTokenIds = {1, 2};
  m->accumulatedTokenTimings = {tempo(1, 0), tempo(2, 1)};
  // Puts the cutoff past both tokens; at cursor 0 the word at frame 1 would be held back.
  m->rescueFrameCursor = 10;
  // Either a suppression depth above 0 or a running second decode holds publication back.
  m->partialPublicationSuppressionDepth = 1;
  m->publishPartialTranscript(m->partialCallback, false);
  m->partialPublicationSuppressionDepth = 0;
  m->inBlankRescue = true;
  m->publishPartialTranscript(m->partialCallback, false);
  m->inBlankRescue = false;
  EXPECT_TRUE(s.parziali.empty());
  m->publishPartialTranscript(m->partialCallback, false);
  // The same text is not delivered twice, even with the other flag value.
  m->publishPartialTranscript(m->partialCallback, true);
  EXPECT_EQ(s.parziali, (std::vector<std::string>{"uno due"}));
  m->resetModelStates();
  // The reset also forgets the last delivered text, so this call reaches the callback again.
  m->publishPartialTranscript(m->partialCallback, false);
  EXPECT_EQ(s.parziali.size(), 2u);
  // Rescue off: every call, and nothing remembered.
  m->tuningOverride->blankRescueEnabled = false;
  m->lastDeliveredPartialText.reset();
  m->publishPartialTranscript(m->partialCallback, false);
  m->publishPartialTranscript(m->partialCallback, false);
  EXPECT_EQ(s.parziali.size(), 4u);
  EXPECT_FALSE(m->lastDeliveredPartialText);
}

TEST(Pubblicazione, TokenVisibili) {
  // Six ids but four timings, since both 9s are tags.
  const std::vector<std::int64_t> ids{9, 1, 2, 9, 3, 4};
  const std::vector<TokenTiming> tempi{tempo(1, 6, ","), tempo(2, 7, ","), tempo(3, 8, ","), tempo(4, 9, ",")};
  const std::set<std::int64_t> tag{9};
  using S = M::SpanState;
  // Open span at frame 10 with 3 frames of pre-roll: cutoff 0.56 s.
  EXPECT_EQ(M::visibleTokenIds(ids, tempi, tag, 10, 10, 3, S::open, 0), (std::vector<std::int64_t>{9, 1, 2, 9}));
  // An overflowed span will not be decoded again, so nothing needs holding back.
  EXPECT_EQ(M::visibleTokenIds(ids, tempi, tag, 10, 10, 3, S::openOverflowed, 0), ids);
  const std::vector<TokenTiming> lessicale{tempo(1, 6, ","), tempo(2, 7, ","), tempo(3, 8, ","), tempo(4, 9, "word")};
  // A word at frame 9 falls in the span's range, which starts one frame before it. The span then
  // needs no rescue and the full list is shown.
  EXPECT_EQ(M::visibleTokenIds(ids, lessicale, tag, 10, 10, 3, S::open, 0), ids);
  // No span: the cursor frame is the cutoff.
  EXPECT_EQ(M::visibleTokenIds(ids, tempi, tag, 0, 0, 0, S::none, 5), (std::vector<std::int64_t>{9}));
  EXPECT_EQ(M::visibleTokenIds(ids, tempi, tag, 0, 0, 0, S::none, 9), ids);
  EXPECT_EQ(M::visibleTokenIds({}, {}, tag, 0, 0, 0, S::none, 0), (std::vector<std::int64_t>{}));
}

TEST(Pubblicazione, CursoreMenoLaCoda) {
  Scena s;
  auto* m = s.m.get();
  m->accumulatedTokenIds = {1, 2, 3};
  m->accumulatedTokenTimings = {tempo(1, 16), tempo(2, 17), tempo(3, 20)};
  m->rescueFrameCursor = 20;
  // Three windows of tail move the cutoff back to frame 20 − 3 = 17, because a span opening next
  // would be decoded from there and could still add words.
  m->rescuePreRollTail.assign(3 * 1280, 0);
  m->publishPartialTranscript(m->partialCallback, false);  // cutoff 1.36 s
  m->rescuePreRollTail.clear();
  m->publishPartialTranscript(m->partialCallback, false);  // cutoff 1.60 s
  EXPECT_EQ(s.parziali, (std::vector<std::string>{"uno due", "uno due tre"}));
  m->accumulatedTokenIds.clear();
  m->accumulatedTokenTimings.clear();
  // Empty text differs from the last one delivered, so it is sent once, and the repeat is dropped.
  m->publishPartialTranscript(m->partialCallback, false);
  m->publishPartialTranscript(m->partialCallback, false);
  EXPECT_EQ(s.parziali.back(), "");
  EXPECT_EQ(s.parziali.size(), 3u);
}
