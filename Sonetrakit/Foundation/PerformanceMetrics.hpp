#pragma once
// Timing figures of one transcription, and the progress of a long one as a stream
// of fractions from 0 to 1 that a caller can wait on.
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sonetrakit {

struct ASRPerformanceMetrics {
  double preprocessorTime = 0;
  double encoderTime = 0;
  double decoderTime = 0;
  double totalProcessingTime = 0;
  float rtfx = 0;
  float peakMemoryMB = 0;
  std::optional<float> gpuUtilization;
  bool operator==(const ASRPerformanceMetrics&) const = default;
  // Eight lines for logs and tools.
  std::string summary() const;
};
void to_json(nlohmann::ordered_json& j, const ASRPerformanceMetrics& m);
// Missing required keys or values of the wrong kind throw the JSON library's error.
void from_json(const nlohmann::ordered_json& j, ASRPerformanceMetrics& m);

// The consumer side of one progress session: values buffered without bound, then
// the end or the session's error.
class ProgressStream {
 public:
  // The next value; none at the end. Rethrows the session's error after the
  // values buffered before it. Waits at most `timeout` for the producer: none
  // when the wait runs out with nothing buffered and the session still open.
  std::optional<double> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));
  bool finished() const;

 private:
  friend class ProgressEmitter;
  void yield(double v);
  void finish(std::exception_ptr error);
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<double> values_;
  bool finished_ = false;
  std::exception_ptr error_;
};

// One session at a time; every operation is serialised by the emitter's lock.
class ProgressEmitter {
 public:
  // The open session's stream, or a new one that starts with 0.0.
  std::shared_ptr<ProgressStream> ensureSession();
  // Clamped to 0...1; nothing when no session is open.
  void report(double fraction);
  // 1.0, then the end.
  void finishSession();
  void failSession(std::exception_ptr error);
  bool isActive() const;

 private:
  mutable std::mutex m_;
  std::shared_ptr<ProgressStream> stream_;
  bool isActive_ = false;
};

}  // namespace sonetrakit
