#pragma once
// One attempt at moving one repository file from the hub: fetchFile brings a
// small file whole into memory; downloadFile streams a possibly huge file into
// its partial file, resuming an earlier attempt with a range guarded by the
// stored validator, and validates the finished file before handing it back.
// Failures are DownloadError values the retry loop classifies; whatever a later
// attempt needs to resume stays on disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace sonetrakit {

fondamenta::Compito<std::string> fetchFile(std::string path, piattaforma::RichiestaRete request,
                                           std::shared_ptr<piattaforma::Sessione> session = nullptr);

// fetchFile through the retry loop: the small file at `url`, with the token and a 1800 s time-out.
fondamenta::Compito<std::string> fetchRepoFile(std::string url, std::string path, int maxAttempts, double baseDelay,
                                               std::shared_ptr<piattaforma::Sessione> session = nullptr);

struct FileDownloadRequest {
  piattaforma::RichiestaRete request;
  std::filesystem::path partial;
  std::filesystem::path validator;  // the partial file's name + ".etag"
  std::string path;                 // inside the repository, for messages
  int attempt = 1;
  std::int64_t expectedSize = 0;  // 0 or less: unknown
  // The bound on a file of unknown size; one of known size may pass that size by 64 KiB at most.
  std::int64_t maxUnsizedBytes = 64 << 20;
  std::int64_t minStallBytes = 1048576;
  double stallWindow = 120;
  // The free room the file's disk must keep while its bytes arrive (-1: none).
  std::int64_t minFreeBytes = -1;
  std::shared_ptr<piattaforma::Sessione> session;  // null: the shared hub session
  std::function<void(std::int64_t written, std::int64_t total)> onProgress;
};

// Gives the partial file, complete and validated. A partial or validator file
// that is a link is refused, never followed; a body past the file's bound, or
// one that would leave its disk less than the room to keep free (or fills it),
// fails the download for good, and its partial goes.
fondamenta::Compito<std::filesystem::path> downloadFile(FileDownloadRequest r);

// Bytes free to this user on the file system `path` is (or would be) on; none
// when that cannot be told.
std::optional<std::int64_t> freeBytesAt(std::filesystem::path path);

std::int64_t partialFileSize(const std::filesystem::path& partial);
void discardPartialDownload(const std::filesystem::path& partial);
// The ETag unless weak ("W/"), else Last-Modified, else none.
std::optional<std::string> entityValidator(const piattaforma::RispostaRete& response);
// Content type, emptiness, HTML sniffing, size: the first failed check as invalidArtifact.
void validateDownloadedFile(const std::filesystem::path& file, const piattaforma::RispostaRete* response,
                            const std::string& path, std::int64_t expectedSize);

}  // namespace sonetrakit
