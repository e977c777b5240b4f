/*
 * Cuts mono audio arriving in blocks of any length into chunks, using one flat buffer whose index
 * 0 lies at bufferStartTime_ and whose filled part ends at writeIndex_. A write lines the block up
 * with its end time, makes room and copies it in, then cuts chunks for the bound callback until
 * too few samples remain. Without a callback the samples wait for nextChunk, which cuts them with
 * the same extract. queue_ guards the buffer, its indices and the callback, and the private
 * helpers rely on their caller holding it exclusively.
 */
#include "Sonetrakit/Audio/AudioStream.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace sonetrakit {

namespace {
// Nearest integer, halves away from zero.
long streamNearest(double x) { return std::lround(x); }
}  // namespace

AudioStreamError::AudioStreamError(Kind kind)
    : fondamenta::Errore("The operation couldn\xE2\x80\x99t be completed. (Sonetrakit.AudioStreamError error " +
                         std::to_string(static_cast<int>(kind)) + ".)"),
      kind_(kind) {}

AudioStream::AudioStream(double chunkDuration, std::optional<double> chunkSkip, double streamStartTime,
                         AudioStreamChunkingStrategy chunkingStrategy, AudioStreamStartupStrategy startupStrategy,
                         std::optional<double> bufferCapacitySeconds, double sampleRate)
    : sampleRate_(sampleRate),
      chunkDuration_(chunkDuration),
      chunkSkip_(chunkSkip.value_or(chunkDuration)),
      chunkingStrategy_(chunkingStrategy),
      converter_(sampleRate, false) {
  // Checked before any rounding, since lround gives no usable result for NaN or infinity.
  if (!std::isfinite(chunkDuration) || !std::isfinite(chunkSkip_) || !std::isfinite(sampleRate) || !(sampleRate > 0))
    throw AudioStreamError(AudioStreamError::Kind::invalidChunkDuration);
  chunkSize_ = streamNearest(chunkDuration * sampleRate);
  skipSize_ = streamNearest(chunkSkip_ * sampleRate);
  if (chunkSize_ < 1) throw AudioStreamError(AudioStreamError::Kind::invalidChunkDuration);
  // A skip no longer than the chunk keeps the overlap from going negative; startSilent and extract
  // both leave writeIndex_ at that overlap.
  if (skipSize_ < 1 || skipSize_ > chunkSize_) throw AudioStreamError(AudioStreamError::Kind::invalidChunkSkip);
  const double capacitySeconds = bufferCapacitySeconds.value_or(chunkSkip_ + chunkDuration);
  if (!std::isfinite(capacitySeconds)) throw AudioStreamError(AudioStreamError::Kind::bufferTooSmall);
  const long capacity = streamNearest(capacitySeconds * sampleRate);
  if (capacity < chunkSize_) throw AudioStreamError(AudioStreamError::Kind::bufferTooSmall);
  buffer_.assign(static_cast<std::size_t>(capacity), 0.0f);
  switch (startupStrategy) {
    case AudioStreamStartupStrategy::startSilent:
      // Counts zeros already in the buffer as the overlap. At 16000 Hz with a 1 s chunk and a 0.25
      // s skip, writeIndex_ starts at 12000, so the first chunk is due after 4000 real samples and
      // starts 0.75 s before streamStartTime.
      writeIndex_ = chunkSize_ - skipSize_;
      temporaryChunkSize_ = chunkSize_;
      bufferStartTime_ = streamStartTime - (chunkDuration - chunkSkip_);
      break;
    case AudioStreamStartupStrategy::rampUpChunkSize:
      temporaryChunkSize_ = skipSize_;
      bufferStartTime_ = streamStartTime;
      break;
    case AudioStreamStartupStrategy::waitForFullChunk:
      temporaryChunkSize_ = chunkSize_;
      bufferStartTime_ = streamStartTime;
      break;
  }
}

void AudioStream::bind(Callback callback) {
  auto c = std::make_shared<const Callback>(std::move(callback));
  std::unique_lock l(queue_);
  callback_ = std::move(c);
}

void AudioStream::bindAsync(std::function<void(std::vector<float>, double)> callback) {
  bind([callback = std::move(callback)](const std::vector<float>& samples, double start) {
    // Detached threads have no order among themselves, so calls for successive chunks may overlap
    // or finish out of turn. An exception leaving the thread's function would end the process,
    // hence the catch.
    std::thread([callback, samples, start] {
      try {
        callback(samples, start);
      } catch (...) {
      }
    }).detach();
  });
}

void AudioStream::unbind() {
  std::unique_lock l(queue_);
  callback_.reset();
}

bool AudioStream::hasCompleteChunk() const {
  std::shared_lock l(queue_);
  return writeIndex_ >= temporaryChunkSize_;
}

// n may exceed writeIndex_: the index then goes negative by the number of coming samples to skip,
// and the start time moves past those too.
void AudioStream::dropFront(long n) {
  if (n < writeIndex_)
    std::memmove(buffer_.data(), buffer_.data() + n, static_cast<std::size_t>(writeIndex_ - n) * sizeof(float));
  writeIndex_ -= n;
  bufferStartTime_ += static_cast<double>(n) / sampleRate_;
}

// Returns how many of the last of n new samples to store at writeIndex_. If they would end beyond
// capacity, the front is dropped so that they end at limit. With capacity 8, limit 4, writeIndex_
// 6 and n 5, the end would be 11, so 7 are dropped, the index falls to -1, and 4 samples go in at
// index 0.
long AudioStream::room(long n, long capacity, long limit) {
  const long e = writeIndex_ + n;
  if (e > capacity) {
    dropFront(e - limit);
    if (limit <= 0) {
      writeIndex_ = limit;
      return 0;
    }
  } else if (e <= 0) {
    writeIndex_ = e;
    return 0;
  }
  if (writeIndex_ >= 0) return n;
  const long taken = n + writeIndex_;
  writeIndex_ = 0;
  return std::max(taken, 0L);
}

void AudioStream::append(const float* samples, long n) {
  const long capacity = static_cast<long>(buffer_.size());
  const long limit = chunkingStrategy_ == AudioStreamChunkingStrategy::useMostRecent ? temporaryChunkSize_ : capacity;
  const long taken = room(n, capacity, limit);
  if (taken <= 0) return;
  std::memcpy(buffer_.data() + writeIndex_, samples + (n - taken), static_cast<std::size_t>(taken) * sizeof(float));
  writeIndex_ += taken;
}

void AudioStream::appendAligned(const float* samples, long n, std::optional<double> time) {
  if (!time) return append(samples, n);
  // E is where the block would end if simply appended, T where its time puts the end. With a start
  // of 0, 1000 samples held and a block of 500 at 16000 Hz, 0.1 s gives T 1600 against E 1500, so
  // 100 zeros go in; 0.08 s gives T 1280, so the newest 220 samples are overwritten.
  const long S = streamNearest(bufferStartTime_ * sampleRate_);
  const long E = S + writeIndex_ + n;
  const long T = streamNearest(*time * sampleRate_);
  const long gap = T - E;
  if (gap > 0) {
    const long capacity = static_cast<long>(buffer_.size());
    const long limit = chunkingStrategy_ == AudioStreamChunkingStrategy::useMostRecent ? temporaryChunkSize_ : capacity;
    // Taking n off both bounds reserves space for the block itself. When that leaves no place for
    // zeros, the index ends at or below 0 and append skips the block's surplus start.
    const long zeros = room(gap, capacity - n, limit - n);
    if (zeros > 0) {
      std::fill(buffer_.begin() + writeIndex_, buffer_.begin() + writeIndex_ + zeros, 0.0f);
      writeIndex_ += zeros;
    }
  } else if (gap < 0) {
    writeIndex_ -= -gap;
    if (writeIndex_ < 0) {
      bufferStartTime_ += static_cast<double>(writeIndex_) / sampleRate_;
      writeIndex_ = 0;
    }
  }
  append(samples, n);
}

std::pair<std::vector<float>, double> AudioStream::extract() {
  const long k = temporaryChunkSize_;
  std::pair<std::vector<float>, double> chunk;
  if (chunkingStrategy_ == AudioStreamChunkingStrategy::useMostRecent) {
    chunk.first.assign(buffer_.begin() + (writeIndex_ - k), buffer_.begin() + writeIndex_);
    chunk.second = bufferStartTime_ + static_cast<double>(writeIndex_ - k) / sampleRate_;
    // Backlog older than the overlap is discarded here, whereas a fixed skip keeps it for later
    // chunks.
    if (k == chunkSize_) dropFront(writeIndex_ - (chunkSize_ - skipSize_));
  } else {
    chunk.first.assign(buffer_.begin(), buffer_.begin() + k);
    chunk.second = bufferStartTime_;
    if (k == chunkSize_) dropFront(skipSize_);
  }
  // Ramp-up chunks drop nothing, so with a fixed skip each contains the one before: a chunk of
  // 16000 and a skip of 6000 give lengths 6000, 12000, 16000.
  if (k < chunkSize_) temporaryChunkSize_ = std::min(chunkSize_, k + skipSize_);
  return chunk;
}

void AudioStream::write(const float* samples, std::size_t n, std::optional<double> time) {
  if (n == 0) return;
  {
    std::unique_lock l(queue_);
    // The whole block is stored before any chunk is cut. With a chunk of 16000, a skip of 4000 and
    // the default capacity of 20000, a block of 24000 written to an empty buffer loses its first
    // 4000 samples.
    appendAligned(samples, static_cast<long>(n), time);
  }
  while (true) {
    std::shared_ptr<const Callback> callback;
    {
      std::shared_lock l(queue_);
      callback = callback_;
      if (!callback || writeIndex_ < temporaryChunkSize_) return;
    }
    // Extraction takes the exclusive lock, but the callback runs with none held, so it can rebind,
    // unbind or pull without deadlock. If it throws, the chunks still buffered wait for the next
    // write or pull.
    std::pair<std::vector<float>, double> chunk;
    {
      std::unique_lock l(queue_);
      if (writeIndex_ < temporaryChunkSize_) return;  // a pull took it meanwhile
      chunk = extract();
    }
    (*callback)(chunk.first, chunk.second);
  }
}

void AudioStream::write(const PCMBuffer& buffer, std::optional<double> time) {
  // Conversion comes before the lock and before any change to the buffer, so a converter error
  // leaves the stream as it was.
  const auto mono = converter_.matchesTargetFormat(buffer.format)
                        ? AudioConverter::extractFloatSamples(buffer)
                        : converter_.convertBuffer(buffer, converter_.targetFormat(), AudioConverter::kMaximumChunk);
  write(mono, time);
}

void AudioStream::write(const SampleBuffer& buffer, std::optional<double> time) {
  write(converter_.convertBuffer(converter_.makePCMBuffer(buffer), converter_.targetFormat(),
                                 AudioConverter::kMaximumChunk),
        time);
}

std::optional<std::pair<std::vector<float>, double>> AudioStream::nextChunk() {
  std::unique_lock l(queue_);
  if (writeIndex_ < temporaryChunkSize_) return std::nullopt;
  return extract();
}

}  // namespace sonetrakit
