/*
 * Declares the hub-backed implementation of ModelCacheAccess and the loading functions that
 * callers use without building one themselves. Each loading function creates an access object from
 * its configuration and progress handler, then awaits the overload that takes that object, so the
 * loading logic itself stays independent of the hub. The template is defined here because its
 * result type is chosen by the caller.
 */
#pragma once
// Model loading over the real hub, cache and error classes, and the package's
// loading entry points (ModelHub.loadWithRecovery, loadModels,
// loadModelsWithRecovery, diagnoseLoadFailure, fetchFile) built on it.
#include <memory>

#include "Piattaforma/Rete/Sessione.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Download/RepositoryDownload.hpp"

namespace sonetrakit {

// What the download needs of a catalogue entry.
RepoDescriptor descriptorOf(Repo repo);

// Carries the settings of one load and forwards the questions and actions of the loading code. It
// keeps no cache state of its own, so answers about files come from the functions it calls. Its
// coroutine methods read the members while they run, so the object must outlive the tasks it hands
// out.
class HubModelCacheAccess : public ModelCacheAccess {
 public:
  // A null session is the shared hub session.
  explicit HubModelCacheAccess(DownloadConfig config = {}, ProgressHandler progress = {},
                               std::shared_ptr<piattaforma::Sessione> session = nullptr);

  bool offlineMode() const override;
  std::string resolveRevision(const std::string& repoId, const std::string& fallback) const override;
  void logHostLineOnce() override;
  std::string hostSummary() const override;
  bool cacheMatchesRevision(const std::filesystem::path& folder, const std::string& revision) const override;
  // Takes the names as a set, so their order and repeats in the caller's list have no effect.
  std::vector<std::string> missingOrIncompleteModels(const std::filesystem::path& folder,
                                                     const NameSet& names) const override;
  void validateModel(const std::filesystem::path& bundle, const std::string& name) const override;
  void deleteCorruptedCache(const std::filesystem::path& folder) override;
  void deleteCorruptedCacheEntries(const NameSet& names, const std::filesystem::path& folder) override;
  // Adds `extra` to the names the catalogue requires for the variant; it cannot narrow the
  // download.
  fondamenta::Compito<> downloadRepo(Repo repo, std::filesystem::path directory, NameSet extra,
                                     std::optional<std::string> variant) override;
  // Lists only the repository's sub-folder when it has one, otherwise from the root.
  fondamenta::Compito<std::vector<RemoteFile>> listRepository(Repo repo, std::string revision) override;
  // The parameters are taken by value so that they can be moved into the task, which may outlast
  // the caller's own strings.
  fondamenta::Compito<std::string> fetchFile(Repo repo, std::string revision, std::filesystem::path modelsDirectory,
                                             std::string url, std::string name, int maxAttempts,
                                             double baseDelay) override;
  bool isCancellationError(const std::exception_ptr& e) const override;
  bool isTransientNetworkError(const std::exception_ptr& e) const override;
  // Hands back an exception pointer, to be rethrown by the caller.
  std::exception_ptr modelMissingError(const std::string& folderName,
                                       const std::vector<std::string>& missing) const override;
  // Does nothing when no handler was given.
  void reportProgress(double fraction, LoadPhase phase, const std::string& modelName) override;

 private:
  DownloadConfig config_;
  // May be empty. Calls made during a download receive halved fractions, those from reportProgress
  // the fraction as given.
  ProgressHandler progress_;
  // Shared ownership: the session stays usable here even if the hub's shared session is replaced
  // meanwhile.
  std::shared_ptr<piattaforma::Sessione> session_;
};

namespace ModelHub {

// The inner call names an access object first, which selects the other overload and not this one
// again. `load` is moved in and produces the T that is returned.
template <class T>
fondamenta::Compito<T> loadWithRecovery(Repo repo, std::filesystem::path directory, NameSet modelNames,
                                        std::optional<std::string> variant, DownloadConfig config,
                                        ProgressHandler progressHandler, Loader<T> load) {
  HubModelCacheAccess access(config, std::move(progressHandler));
  co_return co_await loadWithRecovery<T>(access, repo, std::move(directory), std::move(modelNames),
                                         std::move(variant), std::move(load));
}

fondamenta::Compito<LoadedModels> loadModels(Repo repo, std::vector<std::string> modelNames,
                                             std::filesystem::path directory,
                                             piattaforma::mlcore::ComputeUnits computeUnits,
                                             std::optional<std::string> variant = std::nullopt,
                                             DownloadConfig config = {}, ProgressHandler progressHandler = {});

fondamenta::Compito<LoadedModels> loadModelsWithRecovery(Repo repo, std::vector<std::string> modelNames,
                                                         std::filesystem::path directory,
                                                         piattaforma::mlcore::ComputeUnits computeUnits,
                                                         std::optional<std::string> variant = std::nullopt,
                                                         DownloadConfig config = {},
                                                         ProgressHandler progressHandler = {});

// Takes no configuration or progress handler; the defaults of HubModelCacheAccess apply.
fondamenta::Compito<> diagnoseLoadFailure(Repo repo, std::filesystem::path directory, NameSet names);

// The body at `url` of the entry's repository with the hub's token, through the
// retry loop (the retried fetch of a small repository file under the name model
// families use), once the repository has passed the Linux-form gate.
fondamenta::Compito<std::string> fetchFile(HubEntry entry, std::string url, std::string description, int maxAttempts,
                                           double baseDelay);

}  // namespace ModelHub
}  // namespace sonetrakit
