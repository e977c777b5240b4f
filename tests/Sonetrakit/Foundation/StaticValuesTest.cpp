// Starting values shared by the package's components, and the default objects of
// the foundation's own types: each component gets new ones of its own.
#include <gtest/gtest.h>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/StaticValues.hpp"

namespace sv = sonetrakit::StaticValues;

TEST(StaticValues, ComponentStartingValues) {
  EXPECT_EQ(sv::Canary::defaultPrompt(), (std::vector<int>{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13}));
  EXPECT_EQ(sv::Canary::windowSamples, 15 * sv::Canary::sampleRate);
  auto v = sv::VadSegmentation::withMinSilence(0.0);
  EXPECT_EQ(v.minSilenceDuration, 0.0);
  EXPECT_TRUE(std::isinf(v.maxSpeechDuration));
  EXPECT_FALSE(v.negativeThreshold);
  EXPECT_EQ(v.minSilenceAtMaxSpeech, 0.098);
  EXPECT_THROW(sv::VadSegmentation::withMinSilence(-0.01), std::invalid_argument);
  std::vector<int> ids(sv::AsrManager::punctuationTokenIds.begin(), sv::AsrManager::punctuationTokenIds.end());
  EXPECT_EQ(ids, sonetrakit::ASRConstants::punctuationTokenIds());
  EXPECT_EQ(sv::RnntDecoder::initialLastToken, 1026);
  EXPECT_EQ(sv::SortformerConfig::spkcacheUpdatePeriod, 31);
  EXPECT_FLOAT_EQ(sv::LSEEND::log10Scale, 1.0f / std::log(10.0f));
}

TEST(StaticValues, FoundationDefaultsAreNewPerOwner) {
  // A converter made for another format leaves the next one's default alone.
  const sonetrakit::AudioFormat altro{sonetrakit::CommonFormat::pcmFormatFloat32, 48000, 2, false};
  sonetrakit::AudioConverter b(altro);
  sonetrakit::AudioConverter a;
  EXPECT_EQ(b.targetFormat(), altro);
  EXPECT_EQ(a.targetFormat(), (sonetrakit::AudioFormat{sonetrakit::CommonFormat::pcmFormatFloat32, 16000, 1, false}));
  EXPECT_FALSE(a.matchesTargetFormat(altro));
  sonetrakit::AudioMelSpectrogram mel;
  EXPECT_EQ(mel.nMels(), 128);
  EXPECT_EQ(mel.nFFT(), 512);
  EXPECT_EQ(mel.hopLength(), 160);
  EXPECT_EQ(mel.winLength(), 400);
  EXPECT_EQ(mel.preemph(), 0.97f);
  EXPECT_EQ(mel.logFloor(), 5.9604645e-8f);
  EXPECT_EQ(sonetrakit::AudioMelSpectrogram::defaultPreemphasis, 0.97f);
  // One emitter's session is its own: another starts inactive.
  sonetrakit::ProgressEmitter e, f;
  EXPECT_FALSE(e.isActive());
  ASSERT_TRUE(e.ensureSession());
  EXPECT_TRUE(e.isActive());
  EXPECT_FALSE(f.isActive());
  e.finishSession();
  EXPECT_FALSE(e.isActive());
}
