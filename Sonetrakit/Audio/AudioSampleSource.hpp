#pragma once
// Random access to long mono recordings without holding them in memory: a source
// over an array, and one over a memory-mapped file (a 16-bit mono WAV used in
// place, or a temporary file of floats converted from any audio file).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class AudioSourceError : public fondamenta::Errore {
 public:
  static AudioSourceError processingFailed(std::string message) { return AudioSourceError(std::move(message)); }
  const std::string& message() const { return message_; }

 private:
  explicit AudioSourceError(std::string message)
      : fondamenta::Errore("Processing failed: " + message), message_(std::move(message)) {}
  std::string message_;
};

enum class AudioSource { microphone, system };

class AudioSampleSource {
 public:
  virtual ~AudioSampleSource() = default;
  virtual std::ptrdiff_t sampleCount() const = 0;
  // Writes min(count, sampleCount - offset) samples from `offset` (negative counts
  // as 0) to the destination's first places; nothing when there is nothing to
  // copy. The places after them are left as they were.
  virtual void copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const = 0;
};

class ArrayAudioSampleSource : public AudioSampleSource {
 public:
  explicit ArrayAudioSampleSource(std::vector<float> samples) : samples(std::move(samples)) {}
  std::ptrdiff_t sampleCount() const override { return static_cast<std::ptrdiff_t>(samples.size()); }
  void copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const override;
  std::vector<float> samples;
};

// A source over samples its caller keeps alive and unchanged for as long as the
// source is used (a run over samples already in memory, without copying them).
class SpanAudioSampleSource : public AudioSampleSource {
 public:
  explicit SpanAudioSampleSource(std::span<const float> samples) : samples(samples) {}
  std::ptrdiff_t sampleCount() const override { return static_cast<std::ptrdiff_t>(samples.size()); }
  void copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const override;
  std::span<const float> samples;
};

// Read-only bytes of a file, memory-mapped; copies share the mapping.
class MappedBytes {
 public:
  // Throws fondamenta::Errore naming the system error when the file cannot be read.
  static std::shared_ptr<const MappedBytes> map(const std::filesystem::path& path);
  ~MappedBytes();
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedBytes() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class DiskBackedAudioSampleSource : public AudioSampleSource {
 public:
  struct Pcm16 {
    std::size_t dataOffset;
  };
  struct Float32 {};
  using Encoding = std::variant<Pcm16, Float32>;

  DiskBackedAudioSampleSource(std::shared_ptr<const MappedBytes> mappedData, Encoding encoding,
                              std::optional<std::filesystem::path> temporaryFileURL, std::ptrdiff_t sampleCount)
      : mappedData(std::move(mappedData)),
        encoding(encoding),
        temporaryFileURL(std::move(temporaryFileURL)),
        count_(sampleCount) {}

  std::ptrdiff_t sampleCount() const override { return count_; }
  void copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const override;
  // Deletes the temporary file this source owns; failures are ignored.
  void cleanup() const;

  std::shared_ptr<const MappedBytes> mappedData;
  Encoding encoding;
  std::optional<std::filesystem::path> temporaryFileURL;

 private:
  std::ptrdiff_t count_;
};

class AudioSourceFactory {
 public:
  struct PCM16Layout {
    std::size_t dataOffset;
    std::size_t sampleCount;
  };

  // The file as a disk-backed source at `sampleRate` and the wall-clock seconds
  // the call took. A 16-bit mono WAV at that rate is used in place; anything else
  // is converted to a temporary file of floats. Throws AudioSourceError.
  std::pair<DiskBackedAudioSampleSource, double> makeDiskBackedSource(const std::filesystem::path& file,
                                                                      int sampleRate) const;
  static std::optional<PCM16Layout> parsePCM16WAV(std::span<const std::uint8_t> bytes, int sampleRate);
  // <temporary directory>/sonetrakit-streaming-<UUID>.raw
  static std::filesystem::path makeTemporaryFileURL();

 private:
  std::size_t streamConvert(const std::filesystem::path& file, int sampleRate, int fd) const;
  AppLogger logger_{"AudioSourceFactory"};
};

}  // namespace sonetrakit
