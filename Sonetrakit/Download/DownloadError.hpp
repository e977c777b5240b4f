#pragma once
// The vocabulary shared by the model download code: its error (eleven cases with
// fixed English texts), the tuning record, the progress value, and the hint by
// which one attempt hands the server's Retry-After delay to the retry loop.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Sonetrakit/Download/DomainError.hpp"

namespace sonetrakit {

class DownloadError : public DomainError {
 public:
  enum class Case {
    rateLimited,
    downloadFailed,
    modelNotFound,
    htmlErrorResponse,
    invalidArtifact,
    stalled,
    networkDisabled,
    modelMissing,
    invalidResponse,
    tooLarge,
    notEnoughSpace,
  };
  static constexpr const char* kDomain = "Sonetrakit.DownloadError";

  static DownloadError rateLimited(int statusCode, std::string message);
  static DownloadError downloadFailed(std::string path, std::exception_ptr underlying);
  static DownloadError modelNotFound(std::string path);
  static DownloadError htmlErrorResponse(std::string path, std::string snippet);
  static DownloadError invalidArtifact(std::string path, std::string reason);
  static DownloadError stalled(std::string path, double window);
  static DownloadError networkDisabled(std::string operation);
  static DownloadError modelMissing(std::string repo, std::vector<std::string> missing);
  static DownloadError invalidResponse();
  // The same case, saying what was wrong with the answer (kept in detail()).
  static DownloadError invalidResponse(std::string reason);
  // A download that could bring more than the bound of one download.
  static DownloadError tooLarge(std::string repo, std::int64_t bytes, std::int64_t limit);
  // A download whose files, with the room downloads keep free, need more than the
  // folder's file system has free.
  static DownloadError notEnoughSpace(std::string repo, std::string folder, std::int64_t needed,
                                      std::int64_t available, std::int64_t kept);
  // The same case for a file whose bytes would have left less than that room
  // (or filled the disk) while they arrived: its download stopped.
  static DownloadError notEnoughSpaceWhileDownloading(std::string path, std::string folder, std::int64_t available,
                                                      std::int64_t kept);

  Case kind() const { return case_; }
  int statusCode() const { return statusCode_; }
  // path, operation or repo, by case
  const std::string& subject() const { return subject_; }
  // message, snippet or reason, by case
  const std::string& detail() const { return detail_; }
  double window() const { return window_; }
  const std::vector<std::string>& missing() const { return missing_; }

 private:
  DownloadError(Case c, std::string description, std::exception_ptr underlying = nullptr);
  Case case_;
  int statusCode_ = 0;
  std::string subject_, detail_;
  double window_ = 0;
  std::vector<std::string> missing_;
};

// An HTTP status outside 200-299, as the underlying error of downloadFailed.
DomainError httpStatusError(int status);

struct DownloadConfig {
  double timeout = 1800;
  std::int64_t minStallBytes = 1048576;
  double stallWindow = 120;
  int maxConcurrentFiles = 4;
  // A file the listing gives no size for is refused past this many bytes (one
  // with a published size soon past that size).
  std::int64_t maxUnsizedFileBytes = 64 << 20;
  // The most one download may bring: its published sizes, each unsized file
  // counted at the bound above. Far above any real model repository.
  std::int64_t maxTotalBytes = std::int64_t{16} << 30;
  // The free room a download leaves on the disk it writes to: it is refused when
  // its published sizes would take it, and a file whose bytes would is stopped
  // as they arrive (a file the hub lists without a size is only known then).
  std::int64_t minFreeBytes = std::int64_t{128} << 20;

  static DownloadConfig defaults() { return {}; }
};

struct DownloadPhase {
  enum class Kind { downloading, compiling, listing };
  Kind kind = Kind::listing;
  int completedFiles = 0;
  int totalFiles = 0;
  std::string modelName;

  static DownloadPhase downloading(int completed, int total) { return {Kind::downloading, completed, total, {}}; }
  static DownloadPhase compiling(std::string model) { return {Kind::compiling, 0, 0, std::move(model)}; }
  static DownloadPhase listing() { return {Kind::listing, 0, 0, {}}; }
  bool operator==(const DownloadPhase&) const = default;
};

struct DownloadProgress {
  double fractionCompleted = 0;
  DownloadPhase phase;
  bool operator==(const DownloadProgress&) const = default;
};

using ProgressHandler = std::function<void(const DownloadProgress&)>;

namespace RetryPolicy {
// Thrown by one attempt instead of its rateLimited error when the server gave a
// usable Retry-After; the retry loop unwraps it and never lets it out.
class RetryAfterHint : public fondamenta::Errore {
 public:
  RetryAfterHint(std::exception_ptr underlying, double retryAfter);
  const std::exception_ptr& underlying() const { return underlying_; }
  double retryAfter() const { return retryAfter_; }

 private:
  std::exception_ptr underlying_;
  double retryAfter_;
};
}  // namespace RetryPolicy

}  // namespace sonetrakit
