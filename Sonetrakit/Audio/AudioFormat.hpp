#pragma once
// Small stand-ins for the platform audio types the package's interfaces take:
// an audio format, a PCM buffer with one plane per channel, and a sample buffer
// (a described block of PCM bytes, as capture pipelines hand them over).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonetrakit {

enum class CommonFormat { pcmFormatFloat32, pcmFormatFloat64, pcmFormatInt16, pcmFormatInt32 };

struct AudioFormat {
  CommonFormat commonFormat = CommonFormat::pcmFormatFloat32;
  double sampleRate = 16000;
  std::uint32_t channelCount = 1;
  bool interleaved = false;
  bool operator==(const AudioFormat&) const = default;

  // None for a rate that is not a positive finite number or no channels.
  static std::optional<AudioFormat> make(CommonFormat format, double sampleRate, std::uint32_t channels,
                                         bool interleaved = false);
  // "<channels> ch, <rate> Hz, <format>, <interleaved|deinterleaved>"
  std::string description() const;
};

// Frames live in one plane per channel whatever the interleaving flag says; only
// 32-bit float and 16-bit integer formats carry data (as the platform's float
// and int16 channel data).
struct PCMBuffer {
  AudioFormat format;
  std::size_t frameCapacity = 0;
  std::size_t frameLength = 0;
  std::vector<std::vector<float>> floatChannelData;
  std::vector<std::vector<std::int16_t>> int16ChannelData;

  // None for an invalid format or a capacity beyond 2^31 frames.
  static std::optional<PCMBuffer> make(const AudioFormat& format, std::size_t frameCapacity);
  bool hasFloatData() const { return !floatChannelData.empty(); }
};

struct AudioStreamBasicDescription {
  double sampleRate = 16000;
  std::uint32_t channelsPerFrame = 1;
  std::uint32_t bitsPerChannel = 32;
  bool isFloat = true;
  bool isNonInterleaved = false;
};

// A block of PCM: its format description (absent when the producer gave none),
// its frame count and the bytes, little-endian, interleaved frames or one plane
// after the other when non-interleaved.
struct SampleBuffer {
  std::optional<AudioStreamBasicDescription> formatDescription;
  std::size_t numSamples = 0;
  std::vector<std::uint8_t> data;

  // Status of a copy whose bytes do not cover the frames the buffer declares.
  static constexpr std::int32_t kCopyStatusShortData = -12731;
  // Copies all frames into `into` (made for this buffer's format); 0 on success.
  std::int32_t copyPCMData(PCMBuffer& into) const;
};

}  // namespace sonetrakit
