// Bars of the waveform and of the processing sweep.
#include <gtest/gtest.h>

#include <vector>

#include "Nucleo/Onda/Barre.hpp"

using namespace nucleo;

TEST(Barre, FullLevelsSpreadFromTheMiddleAttenuatedToTheEdges) {
  // Bar i shows group |i - 7|, and 24 levels in threes give exactly the 8 groups needed for
  // distances 0 to 7. The factor falls by 0.05 per step, from 1 in the middle to 1 - 7 * 0.05 =
  // 0.65 at the edges.
  const auto b = barre(std::vector<float>(24, 1), 15, 3);
  const std::vector<float> attese{0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f, 0.95f, 1,
                                  0.95f, 0.90f, 0.85f, 0.80f, 0.75f, 0.70f, 0.65f};
  ASSERT_EQ(b.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_NEAR(b[i], attese[i], 1e-5f) << i;
}

TEST(Barre, NewestLevelInTheMiddleMovingOutwardEveryThreeLevels) {
  auto b = barre({1}, 15, 3);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(b[i] > 0, i == 7) << i;
  // The level at index 3 opens the second group, which is drawn on both bars at distance 1, with
  // factor 0.95.
  b = barre({0, 0, 0, 1}, 15, 3);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(b[i] > 0, i == 6 || i == 8) << i;
  EXPECT_NEAR(b[6], 0.95f, 1e-5f);
}

TEST(Barre, ShortListsCountMissingGroupsAsZeroAndCutGroupsByTheirLargest) {
  const auto b = barre({0.2f, 0.4f, 0.1f, 0.3f}, 15, 3);  // groups {0.2,0.4,0.1}, {0.3}, then empty
  EXPECT_NEAR(b[7], 0.4f, 1e-6f);
  EXPECT_NEAR(b[8], 0.3f * 0.95f, 1e-6f);
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(barre({1}, 3, 1), (std::vector<float>{0.0f, 1.0f, 0.0f}));
  // With 3 bars the edge is one step from the middle and takes the whole attenuation at once,
  // hence 0.65.
  EXPECT_NEAR(barre({1, 1}, 3, 1)[0], 0.65f, 1e-6f) << "below 4 bars d = 1";
}

TEST(Onda, SilenceBreathesBetween3And4Point2AndALoudLevelFillsTheMiddle) {
  // The huge time checks that the breathing stays in range for clock-sized values, whose fraction
  // a float could not hold.
  for (double s : {0.0, 0.13, 1.7, 800000000.25}) {
    const auto f = fotogrammaOnda(std::vector<float>(24, 0), s);
    for (const auto& b : f) {
      EXPECT_GE(b.altezza, 3.0f);
      EXPECT_LE(b.altezza, 4.2f + 1e-5f);
      EXPECT_FLOAT_EQ(b.opacita, 0.95f);
    }
  }
  const auto f = fotogrammaOnda(std::vector<float>(24, 1), 0);
  // Full level gives a height of 20 in the middle, and the edge factor 0.65 makes it 13 on bar 0.
  EXPECT_FLOAT_EQ(f[7].altezza, 20);
  EXPECT_NEAR(f[0].altezza, 13, 1e-4f);
  LivelliOnda vuoto;
  EXPECT_LE(fotogrammaOnda(vuoto, 3.3)[7].altezza, 4.2f + 1e-5f);
  // The conversion subtracts 978307200, so 978307212.5 becomes 12.5.
  EXPECT_DOUBLE_EQ(secondiDaRiferimento(978307200.0 + 12.5), 12.5);
}

TEST(Scintillio, BumpRunsAcrossEvery0Point9Seconds) {
  // The bump sits on the middle bar halfway through its 0.9 s run: at 0.45 s.
  const auto f = fotogrammaScintillio(0.45);
  EXPECT_NEAR(f[7].altezza, 9, 1e-4f);
  EXPECT_NEAR(f[7].opacita, 1, 1e-5f);
  // Bars 4 and 10 are both three steps from the middle, so at half run they must match; bars
  // further out stay at the resting height 3 and opacity 0.3.
  EXPECT_NEAR(f[4].altezza, 3.3, 0.05);
  EXPECT_NEAR(f[10].altezza, 3.3, 0.05);
  EXPECT_NEAR(f[4].opacita, 0.46, 0.01);
  for (int i : {0, 1, 2, 3, 11, 12, 13, 14}) {
    EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(i)].altezza, 3) << i;
    EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(i)].opacita, 0.3f) << i;
  }
  // At 3.15 s three whole runs have passed, so the bump is back on the middle bar.
  const auto g = fotogrammaScintillio(0.45 + 0.9 * 3);
  EXPECT_NEAR(g[7].altezza, 9, 1e-3f) << "the sweep repeats every 0.9 s";
}
