// The level ring: windows of 20 ms, smoothing, the ring's order and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Nucleo/Onda/LivelliOnda.hpp"

using nucleo::LivelliOnda;
using nucleo::NormalizzatoreLivello;

namespace {
std::vector<float> costante(std::size_t n, float v) { return std::vector<float>(n, v); }
// An amplitude whose RMS is exactly `db` dBFS.
float ampiezza(float db) { return std::pow(10.0f, db / 20.0f); }
}  // namespace

// The level is (dB + 50) / 40 limited to 0..1, so -30 dBFS gives 0.5. A rise covers 0.7 of the
// distance to it (0, 0.7, 0.91, 0.973) and a fall 0.15 (1, 0.85, 0.7225).
TEST(NormalizzatoreLivello, LevelsOfAmplitudesAndSmoothing) {
  struct Caso {
    float valoreIniziale;
    float rms;
    float atteso;
  };
  const Caso casi[] = {
      {0, 1, 0.7f},                                                       // full scale after rest: attack
      {0.7f, 1, 0.91f},      {0.91f, 1, 0.973f},          {1, 0, 0.85f},  // silence: release
      {0.85f, 0, 0.7225f},   {0.5f, ampiezza(-30), 0.5f},                 // equal level: release, no step
      {0, ampiezza(-50), 0},                                              // floor
      {0, ampiezza(-60), 0},
  };
  for (const auto& c : casi) {
    NormalizzatoreLivello n;
    n.valore = c.valoreIniziale;
    EXPECT_NEAR(n.segui(c.rms), c.atteso, 1e-4f) << c.valoreIniziale << " " << c.rms;
  }
  NormalizzatoreLivello n;
  // An attack of 1 reaches the target in one step, so the result is the bare level: -10 dBFS gives
  // 1, and -5 dBFS would give 1.125 without the upper limit.
  n.attacco = 1;
  EXPECT_NEAR(n.segui(ampiezza(-10)), 1.0f, 1e-5f);
  n.valore = 0;
  EXPECT_NEAR(n.segui(ampiezza(-5)), 1.0f, 1e-6f);  // clamped above 1
}

TEST(LivelliOnda, ChunksMakeWindowsOf320SamplesAt16kHz) {
  LivelliOnda l;
  // At 16 kHz, 20 ms are 320 samples, and 1000 = 3 * 320 + 40. The newest level comes first, so
  // the smoothing steps read backwards: 0.973, 0.91, 0.7.
  l.aggiungi(costante(1000, 1), 16000);  // 3 windows, 40 samples pending
  auto u = l.ultimi(5);
  EXPECT_NEAR(u[0], 0.973f, 1e-4f);
  EXPECT_NEAR(u[1], 0.91f, 1e-4f);
  EXPECT_NEAR(u[2], 0.7f, 1e-4f);
  EXPECT_EQ(u[3], 0);
  l.aggiungi(costante(279, 1), 16000);
  EXPECT_EQ(l.ultimi(4)[3], 0) << "279 + 40 samples are not a window yet";
  // The sample that makes 40 + 279 + 1 = 320 closes the fourth window: 0.973 + 0.7 * 0.027 =
  // 0.9919.
  l.aggiungi(costante(1, 1), 16000);
  EXPECT_NEAR(l.ultimi(1)[0], 0.9919f, 1e-4f);
}

TEST(LivelliOnda, ChunkBoundariesDoNotChangeTheLevel) {
  std::vector<float> segnale(320);
  // The small amplitude keeps the level well between 0 and 1; a full-scale signal would be limited
  // to 1 and could hide a wrong sum across the two chunks.
  for (std::size_t i = 0; i < segnale.size(); ++i) segnale[i] = 0.05f * std::sin(0.3f * static_cast<float>(i));
  LivelliOnda intero, aPezzi;
  intero.aggiungi(segnale, 16000);
  aPezzi.aggiungi(std::vector<float>(segnale.begin(), segnale.begin() + 100), 16000);
  EXPECT_EQ(aPezzi.ultimi(1)[0], 0);
  aPezzi.aggiungi(std::vector<float>(segnale.begin() + 100, segnale.end()), 16000);
  EXPECT_GT(intero.ultimi(1)[0], 0);
  EXPECT_FLOAT_EQ(aPezzi.ultimi(1)[0], intero.ultimi(1)[0]);
}

TEST(LivelliOnda, ReadsNewestFirstWithZerosForUnwrittenSlots) {
  LivelliOnda l;
  EXPECT_EQ(l.ultimi(24), std::vector<float>(24, 0));
  EXPECT_TRUE(l.ultimi(0).empty());
  EXPECT_TRUE(l.ultimi(-3).empty());
  // The ring holds 64 levels, so a larger request is cut to 64, while zero or a negative count
  // gives an empty list.
  EXPECT_EQ(l.ultimi(100).size(), 64u);
  EXPECT_EQ(l.ultimi(64).size(), 64u);
  // Below 100 Hz every sample is its own window: level k is fed as a sample of amplitude for k.
  NormalizzatoreLivello diretto(-50, -10, 1, 1);
  LivelliOnda r(diretto);
  // 70 levels go into 64 slots, so the first six are overwritten: the newest is k = 70 (0.70) and
  // the oldest left is k = 7 (0.07).
  for (int k = 1; k <= 70; ++k) {
    const float db = -50 + 40 * static_cast<float>(k) / 100;  // level k/100
    const float s = ampiezza(db);
    r.aggiungi(&s, 1, 50);
  }
  auto u = r.ultimi(64);
  ASSERT_EQ(u.size(), 64u);
  EXPECT_NEAR(u[0], 0.70f, 1e-4f);
  EXPECT_NEAR(u[63], 0.07f, 1e-4f);
  LivelliOnda tre(diretto);
  for (float v : {0.1f, 0.2f, 0.3f}) {
    const float s = ampiezza(-50 + 40 * v);
    tre.aggiungi(&s, 1, 50);
  }
  auto c = tre.ultimi(5);
  EXPECT_NEAR(c[0], 0.3f, 1e-4f);
  EXPECT_NEAR(c[1], 0.2f, 1e-4f);
  EXPECT_NEAR(c[2], 0.1f, 1e-4f);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(c[4], 0);
}

TEST(LivelliOnda, ResetDropsLevelsSmoothingAndThePartialWindow) {
  LivelliOnda l;
  // 620 samples close one window and leave 300 pending, so the reset has a level, a smoothing
  // value and a partial window to drop.
  l.aggiungi(costante(320 + 300, 1), 16000);
  l.azzera();
  EXPECT_EQ(l.ultimi(24), std::vector<float>(24, 0));
  l.aggiungi(costante(20, 1), 16000);  // the 300 samples before the reset do not count
  EXPECT_EQ(l.ultimi(1)[0], 0);
  // 20 + 300 samples close the first window after the reset. The result is 0.7; a smoothing value
  // kept from before would have given 0.91.
  l.aggiungi(costante(300, 1), 16000);
  EXPECT_NEAR(l.ultimi(1)[0], 0.7f, 1e-4f) << "smoothing restarts from 0";
}

TEST(LivelliOnda, RefusesBadRatesAndDropsAWindowOfAnotherRate) {
  LivelliOnda l;
  // A rate that is not a number, negative or infinite gives no usable window length, so these
  // samples must be ignored.
  l.aggiungi(costante(10, 1), std::nan(""));
  l.aggiungi(costante(10, 1), -16000);
  l.aggiungi(costante(10, 1), INFINITY);
  l.aggiungi(costante(300, 1), 16000);
  l.aggiungi(costante(20, 1), 16000);
  EXPECT_NEAR(l.ultimi(2)[0], 0.7f, 1e-4f);
  EXPECT_EQ(l.ultimi(2)[1], 0) << "bad rates fed nothing";
  l.aggiungi(costante(300, 1), 16000);
  // At 8 kHz a window is 160 samples, so this chunk closes exactly one and moves 0.7 to 0.91. The
  // zero in third place shows that the 300 older samples made no window of their own.
  l.aggiungi(costante(160, 1), 8000);  // a rate change drops the 300 pending samples
  EXPECT_NEAR(l.ultimi(1)[0], 0.91f, 1e-4f);
  EXPECT_EQ(l.ultimi(3)[2], 0);
}
