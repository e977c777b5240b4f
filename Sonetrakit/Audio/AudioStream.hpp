#pragma once
// Audio arriving in blocks of any length cut into chunks of a fixed duration that
// advance by a fixed skip, each with the stream time of its first sample. Either
// a bound callback receives every complete chunk as audio is written, or the
// consumer pulls chunks. Writes and pulls come from one thread at a time; binding
// and reading the derived values may come from any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"

namespace sonetrakit {

enum class AudioStreamChunkingStrategy { useFixedSkip = 0, useMostRecent = 1 };
enum class AudioStreamStartupStrategy { startSilent = 0, rampUpChunkSize = 1, waitForFullChunk = 2 };

class AudioStreamError : public fondamenta::Errore {
 public:
  enum class Kind { bufferTooSmall = 0, invalidChunkSkip = 1, invalidChunkDuration = 2 };
  explicit AudioStreamError(Kind kind);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class AudioStream {
 public:
  // Samples and the chunk's start time in seconds; may throw.
  using Callback = std::function<void(const std::vector<float>&, double)>;

  // Throws AudioStreamError: a chunk of no samples, a skip of none or longer than
  // the chunk, a capacity below one chunk. A missing skip is the chunk duration;
  // a missing capacity is skip + duration.
  AudioStream(double chunkDuration, std::optional<double> chunkSkip = std::nullopt, double streamStartTime = 0.0,
              AudioStreamChunkingStrategy chunkingStrategy = AudioStreamChunkingStrategy::useFixedSkip,
              AudioStreamStartupStrategy startupStrategy = AudioStreamStartupStrategy::waitForFullChunk,
              std::optional<double> bufferCapacitySeconds = std::nullopt, double sampleRate = 16000.0);

  void bind(Callback callback);
  // The callback runs on a new detached thread with its own copy of the chunk;
  // its failures stay there.
  void bindAsync(std::function<void(std::vector<float>, double)> callback);
  void unbind();

  // `time`, when given, is where the block ends on the stream's clock: a gap
  // before it is filled with zeros, an overlap overwrites the newest samples.
  // Fails with the callback's error (the chunk it was given is already gone).
  void write(const float* samples, std::size_t n, std::optional<double> time = std::nullopt);
  void write(const std::vector<float>& samples, std::optional<double> time = std::nullopt) {
    write(samples.data(), samples.size(), time);
  }
  // Converted to mono at the stream's rate first (the converter's errors pass through).
  void write(const PCMBuffer& buffer, std::optional<double> time = std::nullopt);
  void write(const SampleBuffer& buffer, std::optional<double> time = std::nullopt);

  std::optional<std::pair<std::vector<float>, double>> nextChunk();

  bool hasCompleteChunk() const;
  long overlapSize() const { return chunkSize_ - skipSize_; }
  double sampleRate() const { return sampleRate_; }
  double chunkDuration() const { return chunkDuration_; }
  double chunkSkip() const { return chunkSkip_; }
  long chunkSize() const { return chunkSize_; }
  long skipSize() const { return skipSize_; }
  AudioStreamChunkingStrategy chunkingStrategy() const { return chunkingStrategy_; }

 private:
  void dropFront(long n);
  long room(long n, long capacity, long limit);
  void append(const float* samples, long n);
  void appendAligned(const float* samples, long n, std::optional<double> time);
  std::pair<std::vector<float>, double> extract();

  const double sampleRate_;
  const double chunkDuration_;
  const double chunkSkip_;
  long chunkSize_ = 0;
  long skipSize_ = 0;
  const AudioStreamChunkingStrategy chunkingStrategy_;
  mutable std::shared_mutex queue_;
  long writeIndex_ = 0;
  std::shared_ptr<const Callback> callback_;
  long temporaryChunkSize_ = 0;
  double bufferStartTime_ = 0;
  std::vector<float> buffer_;
  AudioConverter converter_;
};

// A ring buffer of samples the package declares for streaming consumers; it has
// no operations yet and nothing makes one.
struct AudioBuffer {
  struct ProcessedChunk {
    long startSample = 0;
    long endSample = 0;
    std::chrono::system_clock::time_point timestamp;
  };
  std::vector<float> buffer;
  long capacity = 0;
  long writePosition = 0;
  long readPosition = 0;
  long count = 0;
  std::vector<ProcessedChunk> processedChunks;
};

}  // namespace sonetrakit
