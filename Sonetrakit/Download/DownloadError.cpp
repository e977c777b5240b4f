/*
 * Builds the English text of each error and keeps its raw parts for the accessors. Factories that
 * take arguments compose the text first and only then move the arguments into fields, because the
 * text reads them. Fields a case does not use keep their defaults, so kind() has to be checked
 * before the others mean anything. The file ends with the plain status error used as an underlying
 * cause and the hint that pairs an error with a delay.
 */
#include "Sonetrakit/Download/DownloadError.hpp"

#include <algorithm>
#include <cmath>

namespace sonetrakit {

namespace {
std::string joined(const std::vector<std::string>& names, const char* separator) {
  std::string s;
  // The separator goes before each name but the first, so {"a", "b"} gives "a, b" and an empty
  // list gives an empty string.
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? separator : "") + names[i];
  return s;
}
}  // namespace

// The enumerator's position becomes the numeric code, so rateLimited is 0 and downloadFailed 1.
// Inserting or reordering cases changes the codes that callers see.
DownloadError::DownloadError(Case c, std::string description, std::exception_ptr underlying)
    : DomainError(kDomain, static_cast<int>(c), std::move(description), std::move(underlying)), case_(c) {}

DownloadError DownloadError::rateLimited(int statusCode, std::string message) {
  DownloadError e(Case::rateLimited, "Hugging Face rate limit encountered: " + message);
  e.statusCode_ = statusCode;
  e.detail_ = std::move(message);
  return e;
}

DownloadError DownloadError::downloadFailed(std::string path, std::exception_ptr underlying) {
  // The cause's own description is folded into the text, and the pointer is also handed to the
  // base so that the original error stays reachable.
  DownloadError e(Case::downloadFailed, "Failed to download " + path + ": " + fondamenta::descrizioneDi(underlying),
                  underlying);
  e.subject_ = std::move(path);
  return e;
}

DownloadError DownloadError::modelNotFound(std::string path) {
  DownloadError e(Case::modelNotFound, "Model file not found: " + path);
  e.subject_ = std::move(path);
  return e;
}

DownloadError DownloadError::htmlErrorResponse(std::string path, std::string snippet) {
  DownloadError e(Case::htmlErrorResponse, "HuggingFace returned HTML instead of JSON for " + path +
                                               " (rate limit or server issue): " + snippet);
  e.subject_ = std::move(path);
  e.detail_ = std::move(snippet);
  return e;
}

DownloadError DownloadError::invalidArtifact(std::string path, std::string reason) {
  DownloadError e(Case::invalidArtifact,
                  "Downloaded artifact for " + path + " is invalid (" + reason + "); refusing to cache it.");
  e.subject_ = std::move(path);
  e.detail_ = std::move(reason);
  return e;
}

DownloadError DownloadError::stalled(std::string path, double window) {
  // Only the text is cut to whole seconds: a window of 120.9 reads "120s" while window() still
  // returns 120.9.
  auto seconds = static_cast<long long>(std::trunc(window));
  DownloadError e(Case::stalled, "Download of " + path + " stalled (no meaningful progress for " +
                                     std::to_string(seconds) + "s); cancelled for retry.");
  e.subject_ = std::move(path);
  e.window_ = window;
  return e;
}

DownloadError DownloadError::networkDisabled(std::string operation) {
  DownloadError e(Case::networkDisabled, "Sonetrakit offline mode: " + operation + " blocked");
  e.subject_ = std::move(operation);
  return e;
}

DownloadError DownloadError::modelMissing(std::string repo, std::vector<std::string> missing) {
  DownloadError e(Case::modelMissing,
                  "Sonetrakit offline mode: required models missing for " + repo + ": " + joined(missing, ", "));
  e.subject_ = std::move(repo);
  e.missing_ = std::move(missing);
  return e;
}

DownloadError DownloadError::invalidResponse() {
  return DownloadError(Case::invalidResponse, "Received an invalid response from Hugging Face.");
}

DownloadError DownloadError::invalidResponse(std::string reason) {
  // The full stop is added here, so the reason should come without one.
  DownloadError e(Case::invalidResponse, "Received an invalid response from Hugging Face: " + reason + ".");
  e.detail_ = std::move(reason);
  return e;
}

namespace {
// Whole megabytes: a need rounded up, what is free rounded down.
std::string megabytes(std::int64_t bytes, bool up = true) {
  // Adding 2^20 - 1 before the shift rounds up: 1572864 bytes (1.5 MB) read "2 MB" as a need and
  // "1 MB" as free room. Negative counts become 0.
  return std::to_string((std::max<std::int64_t>(bytes, 0) + (up ? (1 << 20) - 1 : 0)) >> 20) + " MB";
}
}  // namespace

DownloadError DownloadError::tooLarge(std::string repo, std::int64_t bytes, std::int64_t limit) {
  // Exact byte counts are printed, since rounded megabytes could make a size just past the limit
  // look equal to it. The two numbers live only in the text.
  DownloadError e(Case::tooLarge, "Download of " + repo + " could bring " + std::to_string(bytes) +
                                      " bytes, more than the " + std::to_string(limit) +
                                      " bytes one download may; refusing it.");
  e.subject_ = std::move(repo);
  return e;
}

DownloadError DownloadError::notEnoughSpace(std::string repo, std::string folder, std::int64_t needed,
                                            std::int64_t available, std::int64_t kept) {
  // Needed and kept are each rounded up on their own and available is rounded down, so the message
  // does not overstate the room there is.
  DownloadError e(Case::notEnoughSpace, "Not enough free space for " + repo + " in " + folder + ": " +
                                            megabytes(needed) + " needed and " + megabytes(kept) +
                                            " kept free, " + megabytes(available, false) +
                                            " free. Free some space and try again.");
  e.subject_ = std::move(repo);
  e.detail_ = std::move(folder);
  return e;
}

DownloadError DownloadError::notEnoughSpaceWhileDownloading(std::string path, std::string folder,
                                                            std::int64_t available, std::int64_t kept) {
  // Same case as above, but subject() is a file path here and a repository there; detail() is the
  // folder in both. The clause about kept room is dropped when kept is 0 or less.
  DownloadError e(Case::notEnoughSpace, "Not enough free space for " + path + " in " + folder +
                                            ": its download stopped with " + megabytes(available, false) + " free" +
                                            (kept > 0 ? ", and downloads keep " + megabytes(kept) + " free" : "") +
                                            ". Free some space and try again.");
  e.subject_ = std::move(path);
  e.detail_ = std::move(folder);
  return e;
}

DomainError httpStatusError(int status) {
  return DomainError(kHTTPDomain, status,
                     "The operation couldn’t be completed. (HTTP error " + std::to_string(status) + ".)");
}

namespace RetryPolicy {
// The base is initialised first and reads the cause's description before the pointer is moved into
// the member. A negative delay is stored as 0.
RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : fondamenta::Errore(fondamenta::descrizioneDi(underlying)),
      underlying_(std::move(underlying)),
      retryAfter_(retryAfter < 0 ? 0 : retryAfter) {}
}  // namespace RetryPolicy

}  // namespace sonetrakit
