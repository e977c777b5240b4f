#pragma once
// Byte counts of a repository's file downloads turned into one overall fraction
// that never decreases, scaled by the share of the whole model preparation that
// the download phase takes.
#include <cstdint>
#include <map>
#include <mutex>

#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

struct ProgressReporter {
  ProgressHandler handler;
  double downloadPhaseWeight = 1.0;
  void report(const DownloadProgress& p) const {
    if (handler) handler(p);
  }
};

class ConcurrentProgress {
 public:
  ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles)
      : reporter_(std::move(reporter)), totalBytes_(totalBytes), totalFiles_(totalFiles) {}

  // `bytes` is the file's running total, not an increment.
  void updateInFlight(int index, std::int64_t bytes);
  // The file is finished (downloaded or already there); returns the completed count.
  int completeFile(int index, std::int64_t listedSize);

  const ProgressReporter& reporter() const { return reporter_; }
  std::int64_t totalBytes() const { return totalBytes_; }
  int totalFiles() const { return totalFiles_; }

 private:
  void report(int completedFiles);  // lock held

  std::mutex m_;
  std::map<int, std::int64_t> inFlightBytes_;
  std::int64_t completedBytes_ = 0;
  int completedFiles_ = 0;
  double maxFraction_ = 0;
  const ProgressReporter reporter_;
  const std::int64_t totalBytes_;
  const int totalFiles_;
};

}  // namespace sonetrakit
