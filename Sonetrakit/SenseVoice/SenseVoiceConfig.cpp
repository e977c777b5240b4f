/*
 * Picks the padded frame count for an input: 300 frames give 512, and 2000, above every bucket,
 * give 1800.
 */
#include "Sonetrakit/SenseVoice/SenseVoiceConfig.hpp"

namespace sonetrakit {

const std::vector<std::int64_t>& SenseVoiceConfig::frameBuckets() {
  static const std::vector<std::int64_t> b{128, 256, 512, 1024, 1800};
  return b;
}

std::int64_t SenseVoiceConfig::pickBucket(std::int64_t frames) {
  for (auto b : frameBuckets())
    if (b >= frames) return b;
  return maxFrames;
}

}  // namespace sonetrakit
