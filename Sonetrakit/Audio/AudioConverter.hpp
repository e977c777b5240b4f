#pragma once
// Any audio to the package's working format (by default 16 kHz, one channel,
// 32-bit float): files through FFmpeg, rate conversion through libsoxr at very
// high quality, streaming, flushed at the end of the input. Two channels are
// averaged to one; three or more are averaged and linearly resampled by hand.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Audio/AudioFormat.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class AudioConverterError : public fondamenta::Errore {
 public:
  enum class Kind {
    conversionFailed,
    sampleBufferCopyFailed,
    failedToCreateConverter,
    failedToCreateBuffer,
    sampleBufferFormatMissing,
    failedToCreateSourceFormat
  };
  static AudioConverterError conversionFailed(std::optional<std::string> underlyingDescription);
  static AudioConverterError sampleBufferCopyFailed(std::int32_t status);
  static AudioConverterError failedToCreateConverter();
  static AudioConverterError failedToCreateBuffer();
  static AudioConverterError sampleBufferFormatMissing();
  static AudioConverterError failedToCreateSourceFormat();

  Kind kind() const { return kind_; }
  std::int32_t status() const { return status_; }

 private:
  AudioConverterError(Kind kind, std::string text, std::int32_t status = 0)
      : fondamenta::Errore(std::move(text)), kind_(kind), status_(status) {}
  Kind kind_;
  std::int32_t status_;
};

class AudioConverter {
 public:
  // No format: 16000 Hz, one channel, 32-bit float, non-interleaved.
  explicit AudioConverter(std::optional<AudioFormat> targetFormat = std::nullopt, bool debug = false);
  AudioConverter(double sampleRate, bool debug);

  const AudioFormat& targetFormat() const { return targetFormat_; }

  // Whole file, any container and codec FFmpeg reads. Open and first-read errors
  // pass through as the platform reports them; a read error after some audio
  // keeps what was read.
  std::vector<float> resampleAudioFile(const std::filesystem::path& file) const;
  std::vector<float> resampleAudioFileAtPath(const std::string& path) const;
  std::vector<float> resample(const std::vector<float>& samples, double sampleRate) const;
  std::vector<float> resampleBuffer(const PCMBuffer& buffer) const;
  std::vector<float> resampleSampleBuffer(const SampleBuffer& sampleBuffer) const;
  PCMBuffer makePCMBuffer(const SampleBuffer& sampleBuffer) const;
  std::vector<float> convertBuffer(const PCMBuffer& buffer, const AudioFormat& outputFormat,
                                   std::size_t maximumChunk) const;
  bool matchesTargetFormat(const AudioFormat& format) const { return format == targetFormat_; }
  static std::vector<float> extractFloatSamples(const PCMBuffer& buffer);
  std::vector<float> mixAndResampleManually(const PCMBuffer& buffer, const AudioFormat& outputFormat) const;
  // Channel planes of a buffer averaged to one (one channel is copied).
  static std::vector<float> downmixToMono(const PCMBuffer& buffer);

  static constexpr std::size_t kMaximumChunk = 1'048'576;

 private:
  AppLogger logger_{"AudioConverter"};
  AudioFormat targetFormat_;
  bool debug_;
};

namespace AudioWAV {
// 16-bit mono PCM WAV bytes (44-byte header); with `normalize` the samples are
// first divided by their peak.
std::vector<std::uint8_t> wavData(const std::vector<float>& samples, double sampleRate, bool normalize);
}  // namespace AudioWAV

}  // namespace sonetrakit
