/*
 * Formats and serialises the timing figures of a transcription, and carries progress from a
 * producer to a waiting consumer. The emitter clamps each fraction and yields it into the open
 * stream, whose `next` takes values out in the order they went in. The emitter's lock is taken
 * before the stream's, and the stream does not call back, so that order must be kept. Once a
 * stream is finished it accepts nothing more, but what it already holds is still delivered.
 */
#include "Sonetrakit/Foundation/PerformanceMetrics.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace sonetrakit {

std::string ASRPerformanceMetrics::summary() const {
  return fmt::format(
      "Performance Metrics:\n- Preprocessor: {:.3f}s\n- Encoder: {:.3f}s\n- Decoder: {:.3f}s\n- Total: {:.3f}s\n"
      "- RTFx: {:.1f}x real-time\n- Peak Memory: {:.1f} MB\n- GPU Utilization: {}",
      preprocessorTime, encoderTime, decoderTime, totalProcessingTime, static_cast<double>(rtfx),
      static_cast<double>(peakMemoryMB),
      gpuUtilization ? fmt::format("{:.1f}%", static_cast<double>(*gpuUtilization)) : std::string("N/A"));
}

void to_json(nlohmann::ordered_json& j, const ASRPerformanceMetrics& m) {
  j = nlohmann::ordered_json::object();
  j["preprocessorTime"] = m.preprocessorTime;
  j["encoderTime"] = m.encoderTime;
  j["decoderTime"] = m.decoderTime;
  j["totalProcessingTime"] = m.totalProcessingTime;
  j["rtfx"] = m.rtfx;
  j["peakMemoryMB"] = m.peakMemoryMB;
  // Left out rather than written as null; `from_json` reads both forms as none.
  if (m.gpuUtilization) j["gpuUtilization"] = *m.gpuUtilization;
}

namespace {
// A number, not a boolean or text: what a strict decoder accepts for a real.
template <class T>
T metricsNumber(const nlohmann::ordered_json& j, const char* key) {
  const auto& v = j.at(key);
  // Needed for the float fields: the library's own conversion would read `true` as 1.
  if (!v.is_number()) throw nlohmann::ordered_json::type_error::create(302, std::string("\"") + key + "\" is not a number", &v);
  return v.get<T>();
}
}  // namespace

void from_json(const nlohmann::ordered_json& j, ASRPerformanceMetrics& m) {
  m.preprocessorTime = metricsNumber<double>(j, "preprocessorTime");
  m.encoderTime = metricsNumber<double>(j, "encoderTime");
  m.decoderTime = metricsNumber<double>(j, "decoderTime");
  m.totalProcessingTime = metricsNumber<double>(j, "totalProcessingTime");
  m.rtfx = metricsNumber<float>(j, "rtfx");
  m.peakMemoryMB = metricsNumber<float>(j, "peakMemoryMB");
  // Clears a value left in `m` from earlier use, so an absent key gives none.
  m.gpuUtilization.reset();
  if (j.contains("gpuUtilization") && !j.at("gpuUtilization").is_null())
    m.gpuUtilization = metricsNumber<float>(j, "gpuUtilization");
}

std::optional<double> ProgressStream::next(std::chrono::milliseconds timeout) {
  std::unique_lock l(m_);
  cv_.wait_for(l, timeout, [&] { return !values_.empty() || finished_; });
  // Buffered values go first, even when the stream has already finished or failed.
  if (!values_.empty()) {
    const double v = values_.front();
    values_.pop_front();
    return v;
  }
  // The error stays stored, so a further call throws it again.
  if (finished_ && error_) std::rethrow_exception(error_);
  return std::nullopt;
}

bool ProgressStream::finished() const {
  std::lock_guard l(m_);
  return finished_ && values_.empty();
}

void ProgressStream::yield(double v) {
  {
    // The lock ends before the notification, so a woken consumer does not block on it.
    std::lock_guard l(m_);
    if (finished_) return;
    values_.push_back(v);
  }
  cv_.notify_all();
}

void ProgressStream::finish(std::exception_ptr error) {
  {
    std::lock_guard l(m_);
    if (finished_) return;
    finished_ = true;
    error_ = std::move(error);
  }
  cv_.notify_all();
}

std::shared_ptr<ProgressStream> ProgressEmitter::ensureSession() {
  std::lock_guard l(m_);
  if (stream_) return stream_;
  stream_ = std::make_shared<ProgressStream>();
  isActive_ = true;
  stream_->yield(0.0);
  return stream_;
}

void ProgressEmitter::report(double fraction) {
  std::lock_guard l(m_);
  if (!isActive_ || !stream_) return;
  // NaN fails both comparisons and becomes 0.0; 1.7 becomes 1.0.
  stream_->yield(fraction > 1.0 ? 1.0 : (fraction > 0.0 ? fraction : 0.0));
}

void ProgressEmitter::finishSession() {
  std::lock_guard l(m_);
  if (!isActive_) return;
  if (stream_) {
    // Must come before `finish`, after which `yield` drops values.
    stream_->yield(1.0);
    stream_->finish(nullptr);
  }
  stream_.reset();
  isActive_ = false;
}

void ProgressEmitter::failSession(std::exception_ptr error) {
  std::lock_guard l(m_);
  if (stream_) stream_->finish(std::move(error));
  // Consumers hold their own reference and can still drain the stream.
  stream_.reset();
  isActive_ = false;
}

bool ProgressEmitter::isActive() const {
  std::lock_guard l(m_);
  return isActive_;
}

}  // namespace sonetrakit
