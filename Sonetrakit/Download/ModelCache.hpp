#pragma once
// The model cache on disk: one folder per repository under the models folder,
// the revision marker that ties it to a pinned hub revision, the partial and
// validator files of interrupted downloads, the completeness rule of a compiled
// bundle ("coremldata.bin" inside and no ".partial" anywhere in it), creation of
// folders past files that block them, deletion of damaged entries, adoption of
// unmarked folders by size and content id, and the clearing of both caches.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Sonetrakit/Download/DomainError.hpp"
#include "Sonetrakit/Download/RepositoryListing.hpp"

namespace sonetrakit {

inline constexpr const char* kRevisionMarker = ".sonetrakit-revision";

// A file-system failure named by its path (Cocoa-like codes: 4 no such file,
// 259 corrupt file, 513 no permission).
class CacheFileError : public DomainError {
 public:
  CacheFileError(int code, std::filesystem::path path, std::string description)
      : DomainError(kCocoaDomain, code, std::move(description)), path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

namespace ModelHub {

// MLModelConfigurationUtils::defaultModelsDirectory(): $XDG_DATA_HOME/Sonetrakit/Models.
std::filesystem::path defaultModelsRoot();
// $XDG_CACHE_HOME/sonetrakit (~/.cache/sonetrakit).
std::filesystem::path homeCacheRoot();

bool cacheMatchesRevision(const std::filesystem::path& folder, const std::string& revision);
void prepareRevisionDirectory(const std::filesystem::path& folder, const std::string& revision);
void validateModelBundle(const std::filesystem::path& bundle, const std::string& name);
bool isModelMissingOrIncomplete(const std::filesystem::path& folder, const std::string& name);
std::vector<std::string> missingOrIncompleteModels(const std::filesystem::path& folder,
                                                   const std::set<std::string>& names);
std::vector<std::string> missingFiles(const std::filesystem::path& folder, const std::set<std::string>& names);
void ensureDirectory(const std::filesystem::path& directory);
void deleteCorruptedCacheEntries(const std::vector<std::string>& names, const std::filesystem::path& folder);
void deleteCorruptedCache(const std::filesystem::path& folder);
std::vector<std::string> truncatedFiles(const std::vector<RemoteFile>& files, const std::filesystem::path& folder,
                                        const std::optional<std::string>& subPath);

struct FileAttributes {
  std::filesystem::file_type type;
  std::optional<std::uintmax_t> size;
};
std::optional<FileAttributes> fileAttributes(const std::filesystem::path& path);
bool isFileNotFound(const std::exception_ptr& error);

// A folder another user owns is never changed: CacheFileError 513, nothing touched.
void ensureOwnedByUser(const std::filesystem::path& path);

// Removes the models folder and the home cache (failures ignored), then logs.
void clearCache();
// Removes models root / folder name; the file system's error reaches the caller.
void clearRepoCache(const std::string& folderName, const std::filesystem::path& modelsRoot);

// Adoption of unmarked folders.
struct LegacyContents {
  std::set<std::string> bundles, files;
  bool operator==(const LegacyContents&) const = default;
};
std::optional<LegacyContents> legacyCacheContents(const std::filesystem::path& folder, const std::string& revision);
void adoptLegacyCache(const std::filesystem::path& folder, const std::string& revision,
                      const std::vector<RemoteFile>& listing, const std::optional<std::string>& subPath);
bool verifyLocalFile(std::int64_t listedSize, const std::optional<RemoteFile::ContentID>& id,
                     const std::filesystem::path& file);
std::string fileSHA256(const std::filesystem::path& file);
std::string fileGitBlobSHA1(const std::filesystem::path& file, std::int64_t size);

// The bundle of a listed path: up to its first component ending in ".mlmodelc".
std::optional<std::string> bundleOf(const std::string& relativePath);
// A listed path less the sub-folder prefix.
std::string relativeToSubPath(const std::string& path, const std::optional<std::string>& subPath);
// path + "." + extension, the way a path extension is added.
std::filesystem::path withExtension(const std::filesystem::path& path, const std::string& extension);

// The other names the download code uses for the same operations.
inline std::optional<LegacyContents> legacyCacheInventory(const std::filesystem::path& f, const std::string& r) {
  return legacyCacheContents(f, r);
}
inline void prepareCacheForRevision(const std::filesystem::path& f, const std::string& r,
                                    const std::vector<RemoteFile>& l, const std::optional<std::string>& s) {
  adoptLegacyCache(f, r, l, s);
}
inline void writeRevisionMarker(const std::filesystem::path& f, const std::string& r) {
  prepareRevisionDirectory(f, r);
}
inline std::vector<std::string> missingRequiredModels(const std::filesystem::path& f, const std::set<std::string>& n) {
  return missingFiles(f, n);
}
inline std::vector<std::string> incompleteModels(const std::filesystem::path& f, const std::set<std::string>& n) {
  return missingOrIncompleteModels(f, n);
}
inline void validateModel(const std::filesystem::path& b, const std::string& n) { validateModelBundle(b, n); }
inline void clearAllCaches() { clearCache(); }

}  // namespace ModelHub
}  // namespace sonetrakit
