#pragma once
// The unbounded hand-over of segmentation windows to the embedding pass (one
// producer, one consumer, on their own threads), and the cancellation flag the
// two workers share.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace sonetrakit {

// Set by its owner, or seen through the flag it was made under.
class CancellationFlag {
 public:
  explicit CancellationFlag(const CancellationFlag* parent = nullptr) : parent_(parent) {}
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  bool isCancelled() const {
    return cancelled_.load(std::memory_order_acquire) || (parent_ && parent_->isCancelled());
  }
  // Throws fondamenta::Annullato once cancelled.
  void check() const {
    if (isCancelled()) throw fondamenta::Annullato{};
  }

 private:
  std::atomic<bool> cancelled_{false};
  const CancellationFlag* parent_;
};

class SegmentationChunkStream {
 public:
  // False when queued; true once the reader has terminated the stream (the
  // chunk is then dropped).
  bool yield(SegmentationChunk chunk) {
    std::lock_guard l(m_);
    if (terminated_ || finished_) return true;
    queue_.push_back(std::move(chunk));
    cv_.notify_all();
    return false;
  }
  // Ends the stream normally (no error) or with an error; the first call wins.
  void finish(std::exception_ptr error = nullptr) {
    std::lock_guard l(m_);
    if (finished_) return;
    finished_ = true;
    error_ = error;
    cv_.notify_all();
  }
  // The reader gives up: later yields report it.
  void terminate() {
    std::lock_guard l(m_);
    terminated_ = true;
    cv_.notify_all();
  }
  // The next chunk; none at a normal end; the finishing error rethrown (after
  // the buffered chunks when the stream ended normally, at once otherwise).
  std::optional<SegmentationChunk> next() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return !queue_.empty() || finished_ || terminated_; });
    if (error_) std::rethrow_exception(error_);
    if (!queue_.empty()) {
      auto c = std::move(queue_.front());
      queue_.pop_front();
      return c;
    }
    return std::nullopt;
  }
  std::size_t buffered() const {
    std::lock_guard l(m_);
    return queue_.size();
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<SegmentationChunk> queue_;
  bool finished_ = false;
  bool terminated_ = false;
  std::exception_ptr error_;
};

}  // namespace sonetrakit
