#pragma once
// What model loading asks of the hub, the cache on disk and the error classes:
// one seam, so the recovery rules run unchanged over the real downloader and
// over scripted doubles.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Download/RepositoryListing.hpp"

namespace sonetrakit {

// An error that knows whether the model cache is to blame for a failed load.
class ModelCachePreservingError {
 public:
  virtual ~ModelCachePreservingError() = default;
  virtual bool preservesModelCache() const = 0;
};

// Where a model load is in its preparation.
enum class LoadPhase { downloading, compiling };

class ModelCacheAccess {
 public:
  virtual ~ModelCacheAccess() = default;

  // Process-wide: true refuses every network operation.
  virtual bool offlineMode() const = 0;
  // Revision for a repository id after the run-time override tables.
  virtual std::string resolveRevision(const std::string& repoId, const std::string& fallback) const = 0;
  // Writes the host line once per process.
  virtual void logHostLineOnce() = 0;
  // One-line summary of the host, for the load-time lines.
  virtual std::string hostSummary() const = 0;

  // The folder's revision marker matches `revision` ("main": an unmarked folder also matches).
  virtual bool cacheMatchesRevision(const std::filesystem::path& folder, const std::string& revision) const = 0;
  // The names absent or incomplete in the folder, sorted.
  virtual std::vector<std::string> missingOrIncompleteModels(const std::filesystem::path& folder,
                                                             const NameSet& names) const = 0;
  // Throws when the bundle at `bundle` is missing or incomplete.
  virtual void validateModel(const std::filesystem::path& bundle, const std::string& name) const = 0;
  // Removes the whole repository folder; a failure is only logged.
  virtual void deleteCorruptedCache(const std::filesystem::path& folder) = 0;
  // Removes only the named entries with their partial and validator files.
  virtual void deleteCorruptedCacheEntries(const NameSet& names, const std::filesystem::path& folder) = 0;

  // Fetches the repository's required files for the variant together with `extra`.
  virtual fondamenta::Compito<> downloadRepo(Repo repo, std::filesystem::path directory, NameSet extra,
                                             std::optional<std::string> variant) = 0;
  // Every file of the repository at `revision` below its sub-folder, with paths
  // relative to the sub-folder.
  virtual fondamenta::Compito<std::vector<RemoteFile>> listRepository(Repo repo, std::string revision) = 0;

  // The bytes of one file of the repository at `url` (label "fetchFile(" +
  // name + ")"), retried, once the repository has shown a Linux form.
  virtual fondamenta::Compito<std::string> fetchFile(Repo repo, std::string revision,
                                                     std::filesystem::path modelsDirectory, std::string url,
                                                     std::string name, int maxAttempts, double baseDelay) = 0;

  virtual bool isCancellationError(const std::exception_ptr& e) const = 0;
  virtual bool isTransientNetworkError(const std::exception_ptr& e) const = 0;
  // The error of a cache that misses models while offline.
  virtual std::exception_ptr modelMissingError(const std::string& folderName,
                                               const std::vector<std::string>& missing) const = 0;

  // Progress of a preparation (download 0-0.5, loading 0.5-1).
  virtual void reportProgress(double fraction, LoadPhase phase, const std::string& modelName) {
    (void)fraction, (void)phase, (void)modelName;
  }
};

}  // namespace sonetrakit
