/*
 * Builds audio formats and zero-filled PCM buffers and copies described blocks of raw bytes into
 * them. Invalid rates, channel counts and capacities come back as an empty optional, and short
 * data as a status code, so nothing here throws on bad input by itself. A buffer is made first and
 * then filled by the copy; neither step sets frameLength, which is left to the caller.
 */
#include "Sonetrakit/Audio/AudioFormat.hpp"

#include <cmath>
#include <cstring>

#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

std::optional<AudioFormat> AudioFormat::make(CommonFormat format, double sampleRate, std::uint32_t channels,
                                             bool interleaved) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused together
  // with zero and negative rates.
  if (!(sampleRate > 0) || !std::isfinite(sampleRate) || channels == 0) return std::nullopt;
  return AudioFormat{format, sampleRate, channels, interleaved};
}

std::string AudioFormat::description() const {
  const char* f = "Float32";
  switch (commonFormat) {
    case CommonFormat::pcmFormatFloat32: f = "Float32"; break;
    case CommonFormat::pcmFormatFloat64: f = "Float64"; break;
    case CommonFormat::pcmFormatInt16: f = "Int16"; break;
    case CommonFormat::pcmFormatInt32: f = "Int32"; break;
  }
  return std::to_string(channelCount) + " ch, " + formatReal(sampleRate) + " Hz, " + f + ", " +
         (interleaved ? "interleaved" : "deinterleaved");
}

std::optional<PCMBuffer> PCMBuffer::make(const AudioFormat& format, std::size_t frameCapacity) {
  // The fields of a format are public and may have been set without make, so they are checked
  // again here. Exactly 2^31 frames is still accepted.
  if (!AudioFormat::make(format.commonFormat, format.sampleRate, format.channelCount) ||
      frameCapacity > (std::size_t{1} << 31))
    return std::nullopt;
  PCMBuffer b;
  b.format = format;
  b.frameCapacity = frameCapacity;
  if (format.commonFormat == CommonFormat::pcmFormatFloat32)
    b.floatChannelData.assign(format.channelCount, std::vector<float>(frameCapacity, 0.0f));
  else if (format.commonFormat == CommonFormat::pcmFormatInt16)
    b.int16ChannelData.assign(format.channelCount, std::vector<std::int16_t>(frameCapacity, 0));
  return b;
}

std::int32_t SampleBuffer::copyPCMData(PCMBuffer& into) const {
  if (!formatDescription) return kCopyStatusShortData;
  const auto& d = *formatDescription;
  const std::size_t bytes = d.bitsPerChannel / 8;
  const std::size_t c = d.channelsPerFrame;
  if (bytes == 0 || data.size() < numSamples * bytes * c || into.frameCapacity < numSamples)
    return kCopyStatusShortData;
  for (std::size_t ch = 0; ch < c; ++ch)
    for (std::size_t i = 0; i < numSamples; ++i) {
      // Byte position of frame i of channel ch. For 16-bit stereo, frame 3 of channel 1 lies at (3
      // * 2 + 1) * 2 = 14 when interleaved, and at (10 + 3) * 2 = 26 in planes of 10 frames.
      const std::size_t at = (d.isNonInterleaved ? ch * numSamples + i : i * c + ch) * bytes;
      if (!into.floatChannelData.empty()) std::memcpy(&into.floatChannelData[ch][i], &data[at], sizeof(float));
      else if (!into.int16ChannelData.empty())
        std::memcpy(&into.int16ChannelData[ch][i], &data[at], sizeof(std::int16_t));
    }
  return 0;
}

}  // namespace sonetrakit
