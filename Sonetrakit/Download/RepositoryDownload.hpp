#pragma once
// Downloads of a hub repository into the model cache: a folder of it (or the
// whole of it) as it stands on the hub, or the files a model family requires.
// Files move through a sliding window of DownloadConfig::maxConcurrentFiles
// transfers (1: one at a time), each resumable and retried.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/RepositoryListing.hpp"

namespace sonetrakit {

// What the download needs of a catalogue entry.
struct RepoDescriptor {
  std::string remotePath;                // owner/name on the hub
  std::string folderName;                // below the models folder; may hold "/"
  std::optional<std::string> subPath;    // the repository's own sub-folder, if any
  std::string defaultRevision = "main";  // the pinned commit, or "main"
  bool includeLooseFiles = true;         // root ".json"/".txt" files come along
};

namespace ModelHub {

// The revision fetched: the registry's override for the id, else the default.
std::string revisionFor(const RepoDescriptor& repo);

// Listing predicates.
bool keepUnlessExcluded(const std::string& path, bool isDirectory, const ListingPredicate& exclude);
bool matchesLocalInventory(const std::string& path, bool isDirectory, const std::optional<std::string>& prefix,
                           const std::set<std::string>& bundles, const std::set<std::string>& files);
bool isRequiredPath(const std::string& path, bool isDirectory, const std::optional<std::string>& subPath,
                    const std::vector<std::string>& names, bool includeLooseFiles);
bool matchesRequestedPaths(const std::string& path, bool isDirectory, const std::vector<std::string>& paths);
std::set<std::string> missingPlainFiles(const std::set<std::string>& names, const std::set<std::string>& listedNames);
std::set<std::string> topLevelNames(const std::set<std::string>& names);

// Where a hub entry reads: a repository at a revision, and the models folder that
// remembers whether the repository publishes its models in the Linux form there.
struct HubEntry {
  RepoDescriptor repo;
  std::string revision;
  std::filesystem::path modelsDirectory;
};

// Before any file of the entry is fetched: refuses, with the cache-preserving
// unsupported-platform error, a repository whose bundles among `names` (without
// names: all of its bundles) hold no ONNX graph. Lists the repository only when
// no answer is remembered for the revision. Every hub entry of the package calls it.
fondamenta::Compito<> requireLinuxForm(HubEntry entry, std::optional<std::set<std::string>> names = std::nullopt,
                                       std::shared_ptr<piattaforma::Sessione> session = nullptr);

// The files of `folder` (empty: the whole repository) into directory/<hub path>.
fondamenta::Compito<> downloadSubfolder(RepoDescriptor repo, std::string folder, std::filesystem::path directory,
                                        DownloadConfig config = {}, ProgressHandler progress = {},
                                        ListingPredicate exclude = {},
                                        std::shared_ptr<piattaforma::Sessione> session = nullptr);

// The required names (model bundles and files, relative to the repository
// folder) into directory/<folderName>; modelNotFound when one is still missing.
fondamenta::Compito<> downloadRepo(RepoDescriptor repo, std::filesystem::path directory,
                                   std::set<std::string> requiredNames, DownloadConfig config = {},
                                   ProgressHandler progress = {},
                                   std::shared_ptr<piattaforma::Sessione> session = nullptr);

}  // namespace ModelHub
}  // namespace sonetrakit
