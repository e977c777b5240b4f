/*
 * Checks the parts of the streaming manager that work here without a loaded model: the reading of
 * its settings, the energy gate that skips quiet chunks, and the building of encoder and decoder
 * inputs. The gate and the mel input carry state from one chunk to the next, a count of low chunks
 * and a mel cache, so their tests feed chunks in sequence and the order of steps matters. The
 * slicing helpers are static and work on the arrays handed to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
using M = StreamingNemotronMultilingualAsrManager;

TEST(Interruttori, LetturaDeiValori) {
  // A threshold is taken when the whole string is a number strictly between 0 and 1. Otherwise the
  // result is 0, with which the gate lets even silence through: "1" gives 0, and so does a number
  // with a leading space or a trailing letter.
  const std::pair<const char*, float> soglie[] = {{nullptr, 0},   {"0.01", 0.01f}, {"+0.5", 0.5f}, {"1", 0},
                                                  {"1.0", 0},     {"0", 0},        {"-0.5", 0},    {" 0.01", 0},
                                                  {"abc", 0},     {"0.01x", 0},    {"nan", 0},     {"", 0}};
  for (const auto& [v, atteso] : soglie) EXPECT_EQ(M::parseVadRmsThreshold(v), atteso) << (v ? v : "(assente)");
  // Whole numbers from 1 up are taken; zero, negatives, fractions and a value too large for 64
  // bits fall back to 2.
  const std::pair<const char*, std::int64_t> hangover[] = {{nullptr, 2}, {"0", 2},  {"-3", 2}, {"", 2},
                                                           {"1.5", 2},   {"1", 1},  {"+4", 4}, {"99999999999999999999", 2}};
  for (const auto& [v, atteso] : hangover) EXPECT_EQ(M::parseVadHangoverChunks(v), atteso) << (v ? v : "(assente)");
  // Unlike the gate threshold, 0 and negative numbers pass through unchanged, so that 0 can turn
  // the rescue off. Text that does not parse gives the default, 0.0025.
  const std::pair<const char*, float> recupero[] = {{nullptr, 0.0025f}, {"0", 0}, {"-1", -1}, {"x", 0.0025f},
                                                    {" 0.01", 0.0025f}, {"0.01", 0.01f}};
  for (const auto& [v, atteso] : recupero) EXPECT_EQ(M::parseRescueRmsThreshold(v), atteso) << (v ? v : "(assente)");
  // The string says whether to disable, the result whether the rescue is enabled, so the sense is
  // inverted: "1" gives false and "0" gives true.
  const std::pair<const char*, bool> spegni[] = {{nullptr, true}, {"0", true},  {"false", true}, {"NO", true},
                                                 {"FALSE", true}, {"1", false}, {"true", false}, {"", false}};
  for (const auto& [v, atteso] : spegni) EXPECT_EQ(M::parseBlankRescueEnabled(v), atteso) << (v ? v : "(assente)");
  // "off" is not among the recognised negatives and leaves the feature on.
  const std::pair<const char*, bool> speculativo[] = {{nullptr, true}, {"No", false}, {"FALSE", false}, {"0", false},
                                                      {"1", true},     {"yes", true}, {"off", true},    {"", true}};
  for (const auto& [v, atteso] : speculativo) EXPECT_EQ(M::parseSmartSpeculative(v), atteso) << (v ? v : "(assente)");
}

TEST(Interruttori, LettiUnaVoltaSolaOAdOgniChunk) {
  ::setenv("SONETRAKIT_VAD_HANGOVER_CHUNKS", "3", 1);
  // The first reading is kept for the whole process. Later values are compared with it and not
  // with 3, because another test may have triggered that reading earlier.
  const auto primo = M::vadHangoverChunks();
  ::setenv("SONETRAKIT_VAD_HANGOVER_CHUNKS", "5", 1);
  EXPECT_EQ(M::vadHangoverChunks(), primo);
  ::unsetenv("SONETRAKIT_VAD_HANGOVER_CHUNKS");
  ::setenv("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no", 1);
  EXPECT_FALSE(M::smartSpeculativeEnabled());
  ::unsetenv("SONETRAKIT_ENABLE_SMART_SPECULATIVE");
  EXPECT_TRUE(M::smartSpeculativeEnabled());
}

namespace {
// The default of 1280 samples is one encoder frame, 80 ms.
std::vector<float> livello(float x, std::size_t n = 1280) { return std::vector<float>(n, x); }
}  // namespace

TEST(CancelloEnergia, SaltiESoglia) {
  M m;
  m.tuningOverride = M::Tuning{.vadRmsThreshold = 0.01f};
  const std::vector<std::vector<float>> chunk{livello(0.5f, 8960), livello(0.001f, 8960), livello(0.001f, 8960),
                                              livello(0.001f, 1000), livello(0.5f)};
  // With a hangover of 2 the first low chunk still passes and the second is skipped. A loud chunk
  // passes at once and sets the count back to 0.
  const bool attesi[] = {false, false, true, true, false};
  for (std::size_t i = 0; i < chunk.size(); ++i) EXPECT_EQ(m.energyGateSkips(chunk[i]), attesi[i]) << i;
  EXPECT_EQ(m.vadSkipCount, 2);
  EXPECT_EQ(m.vadConsecutiveLowChunks, 0);
  EXPECT_EQ(m.absoluteFrameBase, 7);  // 8960 samples skipped: 7 frames; 1000: none

  m.tuningOverride->vadHangoverChunks = 1;
  EXPECT_TRUE(m.energyGateSkips({}));  // no samples counts as low
  EXPECT_EQ(m.absoluteFrameBase, 7);
  // One NaN sample makes the RMS NaN, which does not compare as below the threshold, so the chunk
  // counts as loud.
  auto nan = livello(0.0f);
  nan[3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(m.energyGateSkips(nan));
  EXPECT_EQ(m.vadConsecutiveLowChunks, 0);
  m.tuningOverride->vadRmsThreshold = 0.5f;
  EXPECT_FALSE(m.energyGateSkips(livello(0.5f)));  // equal to the threshold: loud
  m.tuningOverride->vadRmsThreshold = 0;
  EXPECT_FALSE(m.energyGateSkips(livello(0)));
  EXPECT_EQ(m.vadConsecutiveLowChunks, 0);
}

namespace {
// Each value encodes its place, band × 1000 + frame, and the base tells arrays apart: 1056 is band
// 1, frame 56 of an array with base 0.
std::shared_ptr<ml::MultiArray> mel(std::int64_t bande, std::int64_t frames, float base) {
  auto a = ml::MultiArray::make({1, bande, frames}, ml::DataType::Float32);
  for (std::int64_t i = 0; i < bande; ++i)
    for (std::int64_t j = 0; j < frames; ++j) a->set({0, i, j}, base + static_cast<float>(i * 1000 + j));
  return a;
}
}  // namespace

TEST(IngressoEncoder, FinestraECodaDelMel) {
  NemotronMultilingualStreamingConfig c;
  c.melFeatures = 3;
  c.preEncodeCache = 9;
  // 9 cache columns plus 56 chunk columns.
  c.totalMelFrames = 65;
  M m(c);
  // First chunk of 57 frames: zeros then frames 0..55; the next cache holds 48..56.
  auto primo = mel(3, 57, 0);
  auto in = m.makeEncoderMelInput(*primo);
  EXPECT_EQ(in->shape(), (std::vector<std::int64_t>{1, 3, 65}));
  for (std::int64_t j = 0; j < 9; ++j) EXPECT_EQ(in->get({0, 2, j}), 0);
  EXPECT_EQ(in->get({0, 2, 9}), 2000);
  // Column 64 holds frame 64 − 9 = 55. Frame 56 finds no room here and reaches the encoder through
  // the next cache.
  EXPECT_EQ(in->get({0, 1, 64}), 1055);
  // Building the input leaves the cache alone; the caller stores the new tail afterwards, or the
  // next chunk would get the wrong left context.
  m.melCache = m.makeMelCacheTail(*primo);
  EXPECT_EQ(m.melCache->shape(), (std::vector<std::int64_t>{1, 3, 9}));
  EXPECT_EQ(m.melCache->get({0, 0, 0}), 48);
  EXPECT_EQ(m.melCache->get({0, 0, 8}), 56);
  auto secondo = mel(3, 56, 0.5f);
  auto in2 = m.makeEncoderMelInput(*secondo);
  EXPECT_EQ(in2->get({0, 1, 8}), 1056);    // the cache, no zero column
  EXPECT_EQ(in2->get({0, 1, 9}), 1000.5f);  // then the chunk
  // A chunk shorter than the cache: all of it is kept, zeros up to column 8.
  auto corto = mel(3, 4, 0);
  m.melCache = m.makeMelCacheTail(*corto);
  EXPECT_EQ(m.melCache->shape()[2], 4);
  // The base 0.25 keeps the chunk's first value distinguishable from zero fill.
  auto in3 = m.makeEncoderMelInput(*mel(3, 2, 0.25f));
  EXPECT_EQ(in3->get({0, 0, 3}), 3);
  EXPECT_EQ(in3->get({0, 0, 4}), 0);
  EXPECT_EQ(in3->get({0, 0, 8}), 0);
  EXPECT_EQ(in3->get({0, 0, 9}), 0.25f);
  EXPECT_EQ(in3->get({0, 0, 11}), 0);
  // The static form with the same values gives the same input.
  auto statica = M::makeEncoderMelInput(m.melCache, *mel(3, 2, 0.25f), 65, 3, 9);
  for (std::int64_t j = 0; j < 65; ++j) EXPECT_EQ(statica->get({0, 2, j}), in3->get({0, 2, j}));
}

TEST(IngressoEncoder, FetteDiFrame) {
  // Encoder output with a padded time axis: the same values as a contiguous copy.
  std::vector<float> memoria(4 * 7, -1);
  // Rows are 7 apart but hold 5 values. Frame 3 of row 1 is at 7 + 3 = 10; stepping by 5 would
  // read index 8, which holds 11 and not 13.
  auto enc = ml::MultiArray::wrap(memoria.data(), {1, 4, 5}, ml::DataType::Float32, {28, 7, 1});
  for (std::int64_t i = 0; i < 4; ++i)
    for (std::int64_t t = 0; t < 5; ++t) enc->set({0, i, t}, static_cast<float>(10 * i + t));
  auto f = M::makeEncoderFrame(*enc, 3);
  EXPECT_EQ(f->shape(), (std::vector<std::int64_t>{1, 4, 1}));
  for (std::int64_t i = 0; i < 4; ++i) EXPECT_EQ((*f)[i], 10 * i + 3);
  auto buf = ml::MultiArray::make({1, 4, 1}, ml::DataType::Float32);
  M::copyEncoderFrame(*buf, *enc, 4);
  EXPECT_EQ((*buf)[2], 24);
  auto proj = ml::MultiArray::make({1, 2, 640}, ml::DataType::Float16);
  proj->set({0, 1, 639}, 6.103515625e-05);  // the smallest normal half
  proj->set({0, 1, 0}, std::numeric_limits<double>::infinity());
  // In the projected output time is the second axis, so a frame is a row of 640 values, widened
  // here from half to float.
  auto p = M::makeEncoderProjFrame(*proj, 1);
  EXPECT_EQ(p->shape(), (std::vector<std::int64_t>{1, 1, 640}));
  EXPECT_EQ((*p)[639], 6.103515625e-05f);
  EXPECT_TRUE(std::isinf((*p)[0]));
  auto dec = mel(3, 3, 0);
  // Step 0 is taken from the decoder's three: 2000, where the later ones would give 2001 and 2002.
  auto passo = M::makeDecoderStep(*dec);
  EXPECT_EQ(passo->shape(), (std::vector<std::int64_t>{1, 3, 1}));
  EXPECT_EQ((*passo)[2], 2000);
  auto piccolo = ml::MultiArray::make({1, 2, 1}, ml::DataType::Float32);
  // The buffer must have as many rows as the encoder output, 4 and not 2, and the frame must lie
  // in 0 to 4.
  EXPECT_THROW(M::copyEncoderFrame(*piccolo, *enc, 0), ASRError);
  EXPECT_THROW(M::copyEncoderFrame(*buf, *enc, 5), ASRError);
}
