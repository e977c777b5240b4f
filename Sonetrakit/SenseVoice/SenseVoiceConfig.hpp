#pragma once
// The SenseVoice recogniser's constants: feature width, the padded frame counts
// its encoder accepts (when its description declares none), the tag frames ahead
// of the text, the blank, the default prompts and the waveform scale.
#include <cstdint>
#include <vector>

namespace sonetrakit {

struct SenseVoiceConfig {
  static constexpr std::int64_t featureDim = 560;
  static const std::vector<std::int64_t>& frameBuckets();
  static constexpr std::int64_t prefixFrames = 4;
  static constexpr std::int64_t blankId = 0;
  static constexpr std::int32_t defaultLanguage = 0;
  static constexpr std::int32_t defaultTextNorm = 15;
  static constexpr std::int64_t sampleRate = 16000;
  static constexpr float waveformScale = 32768.0f;
  static constexpr std::int64_t maxFrames = 1800;
  // The smallest bucket holding the frames; maxFrames when none does (the
  // caller then cuts the input).
  static std::int64_t pickBucket(std::int64_t frames);

  // The same members under the names the recogniser's own description uses.
  static const std::vector<std::int64_t>& encoderFrameBuckets() { return frameBuckets(); }
  static constexpr std::int64_t promptFrameCount = prefixFrames;
  static std::int64_t frameBucket(std::int64_t frames) { return pickBucket(frames); }
};

}  // namespace sonetrakit
