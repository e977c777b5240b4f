/*
 * Checks which frame bucket SenseVoiceConfig picks for a given length, and the values of its
 * constants.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Sonetrakit/SenseVoice/SenseVoiceConfig.hpp"

using sonetrakit::SenseVoiceConfig;

TEST(SenseVoiceConfig, SceltaDelContenitore) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> casi{
      {std::numeric_limits<std::int64_t>::min(), 128}, {-5, 128}, {0, 128}, {128, 128}, {129, 256}, {256, 256},
      {257, 512}, {1024, 1024}, {1025, 1800}, {1800, 1800}, {1801, 1800}, {std::numeric_limits<std::int64_t>::max(), 1800}};
  // The cases sit at bucket edges: 128 stays in 128, while 129 goes to 256. Zero and negative
  // lengths take the smallest bucket, and lengths past 1800 stay at 1800 instead of failing.
  for (const auto& [frames, atteso] : casi) {
    EXPECT_EQ(SenseVoiceConfig::pickBucket(frames), atteso) << frames;
    EXPECT_EQ(SenseVoiceConfig::frameBucket(frames), atteso) << frames;
  }
  EXPECT_EQ(SenseVoiceConfig::frameBuckets(), (std::vector<std::int64_t>{128, 256, 512, 1024, 1800}));
  EXPECT_EQ(SenseVoiceConfig::maxFrames, SenseVoiceConfig::frameBuckets().back());
  EXPECT_EQ(SenseVoiceConfig::featureDim, 560);
  EXPECT_EQ(SenseVoiceConfig::prefixFrames, 4);
  EXPECT_EQ(SenseVoiceConfig::defaultTextNorm, 15);
  EXPECT_EQ(SenseVoiceConfig::waveformScale, 32768.0f);
}
