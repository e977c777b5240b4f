/*
 * Adds the bytes of finished files to the latest totals of those in flight and reports the share
 * done. Both public calls hold the mutex through report, so the handler runs under that lock and
 * must not call back into them.
 */
#include "Sonetrakit/Download/ConcurrentProgress.hpp"

#include <algorithm>

namespace sonetrakit {

void ConcurrentProgress::updateInFlight(int index, std::int64_t bytes) {
  if (totalBytes_ <= 0) return;
  std::lock_guard l(m_);
  inFlightBytes_[index] = bytes;
  report(completedFiles_);
}

int ConcurrentProgress::completeFile(int index, std::int64_t listedSize) {
  std::lock_guard l(m_);
  // Leaves the in-flight map before its listed size is added, so the file is not counted twice.
  inFlightBytes_.erase(index);
  completedBytes_ += std::max<std::int64_t>(listedSize, 0);
  ++completedFiles_;
  report(completedFiles_);
  return completedFiles_;
}

void ConcurrentProgress::report(int completedFiles) {
  std::int64_t received = completedBytes_;
  for (auto& [i, b] : inFlightBytes_) received += b;
  // With no known byte total the share is counted in files: 1 of 4 gives 0.25. With no files it is
  // 1.
  double fraction = totalFiles_ <= 0 ? 1.0
                    : totalBytes_ <= 0
                        ? std::min(1.0, static_cast<double>(completedFiles) / totalFiles_)
                        : std::min(1.0, static_cast<double>(received) / static_cast<double>(totalBytes_));
  maxFraction_ = std::max(maxFraction_, reporter_.downloadPhaseWeight * fraction);
  reporter_.report({maxFraction_, DownloadPhase::downloading(completedFiles, totalFiles_)});
}

}  // namespace sonetrakit
