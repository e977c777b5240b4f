/*
 * Connects the model-loading code to the real hub, cache and error functions. HubModelCacheAccess
 * holds a configuration, a progress handler and a session; its methods mostly forward to ModelHub
 * and ModelRegistry, adding type conversion and progress scaling. The loading and diagnosing entry
 * points in ModelHub build such an object inside their own coroutine and hand it to the overload
 * of the same name that takes an access object. A single-file fetch passes the offline check, then
 * the Linux-form gate, then the retried request, in that order.
 */
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"

#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/FileDownload.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Download/RepositoryListing.hpp"
#include "Sonetrakit/Download/RetryPolicy.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/SystemInfo.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;

// Gathers the catalogue's answers into one value, so the download functions can work from a
// descriptor without knowing Repo. The revision is converted to a std::string, so the descriptor
// owns its text.
RepoDescriptor descriptorOf(Repo repo) {
  RepoDescriptor d;
  d.remotePath = remotePath(repo);
  d.folderName = folderName(repo);
  d.subPath = subPath(repo);
  d.defaultRevision = std::string(revision(repo));
  return d;
}

HubModelCacheAccess::HubModelCacheAccess(DownloadConfig config, ProgressHandler progress,
                                         std::shared_ptr<piattaforma::Sessione> session)
    : config_(config), progress_(std::move(progress)), session_(std::move(session)) {}

bool HubModelCacheAccess::offlineMode() const { return ModelHub::offlineMode(); }

std::string HubModelCacheAccess::resolveRevision(const std::string& repoId, const std::string& fallback) const {
  return ModelRegistry::resolveRevision(repoId, fallback);
}

void HubModelCacheAccess::logHostLineOnce() {
  // Built on the first call and reused afterwards; whether a line is still due is decided by the
  // shared reporter, not here.
  static const AppLogger accessoRegistro("DownloadUtils");
  SystemInfoReporter::shared().logOnce(accessoRegistro);
}

std::string HubModelCacheAccess::hostSummary() const { return SystemInfo::summary(); }

bool HubModelCacheAccess::cacheMatchesRevision(const fs::path& folder, const std::string& revision) const {
  return ModelHub::cacheMatchesRevision(folder, revision);
}

std::vector<std::string> HubModelCacheAccess::missingOrIncompleteModels(const fs::path& folder,
                                                                        const NameSet& names) const {
  return ModelHub::missingOrIncompleteModels(folder, names);
}

void HubModelCacheAccess::validateModel(const fs::path& bundle, const std::string& name) const {
  ModelHub::validateModelBundle(bundle, name);
}

void HubModelCacheAccess::deleteCorruptedCache(const fs::path& folder) { ModelHub::deleteCorruptedCache(folder); }

void HubModelCacheAccess::deleteCorruptedCacheEntries(const NameSet& names, const fs::path& folder) {
  // The braces build the container ModelHub takes from the set's range. Here the names come before
  // the folder, the reverse of missingOrIncompleteModels.
  ModelHub::deleteCorruptedCacheEntries({names.begin(), names.end()}, folder);
}

fondamenta::Compito<> HubModelCacheAccess::downloadRepo(Repo repo, fs::path directory, NameSet extra,
                                                        std::optional<std::string> variant) {
  NameSet nomi = ModelNames::requiredModelNames(repo, variant);
  // A set union: a name that is both required and extra is requested once.
  nomi.insert(extra.begin(), extra.end());
  // The download fills the first half of a load's progress.
  ProgressHandler meta;
  // Without a handler, meta stays empty. Wrapping an empty handler would produce one that looks
  // set and then calls nothing valid.
  if (progress_)
    meta = [p = progress_](const DownloadProgress& d) {
      // A download fraction of 0.8 is passed on as 0.4. The handler is captured by copy, so the
      // wrapper does not depend on this object.
      p({d.fractionCompleted * 0.5, d.phase});
    };
  co_await ModelHub::downloadRepo(descriptorOf(repo), std::move(directory), std::move(nomi), config_,
                                  std::move(meta), session_);
}

fondamenta::Compito<std::vector<RemoteFile>> HubModelCacheAccess::listRepository(Repo repo, std::string revision) {
  auto sotto = subPath(repo);
  // Accepts each entry, so the caller gets the listing unfiltered.
  ListingPredicate tutto = [](const std::string&, bool) { return true; };
  auto elenco = co_await listTree(remotePath(repo), revision, sotto.value_or(""), tutto, session_);
  // Rewrites the paths in place, relative to the same sub-path that was listed, so callers need
  // not know where in the repository the models sit.
  for (auto& f : elenco) f.path = ModelHub::relativeToSubPath(f.path, sotto);
  co_return elenco;
}

fondamenta::Compito<std::string> HubModelCacheAccess::fetchFile(Repo repo, std::string revision,
                                                                 fs::path modelsDirectory, std::string url,
                                                                 std::string name, int maxAttempts, double baseDelay) {
  // Not a coroutine: it returns the task of the free function, which does the offline check and
  // the gate. The models directory travels in the entry because the gate keeps its memory file
  // there.
  return ModelHub::fetchFile(ModelHub::HubEntry{descriptorOf(repo), std::move(revision), std::move(modelsDirectory)},
                             std::move(url), std::move(name), maxAttempts, baseDelay);
}

bool HubModelCacheAccess::isCancellationError(const std::exception_ptr& e) const {
  // The namespace qualifier is needed: the bare name would find this member and recurse without
  // end. The next method has the same need.
  return sonetrakit::isCancellationError(e);
}

bool HubModelCacheAccess::isTransientNetworkError(const std::exception_ptr& e) const {
  return sonetrakit::isTransientNetworkError(e);
}

std::exception_ptr HubModelCacheAccess::modelMissingError(const std::string& folderName,
                                                          const std::vector<std::string>& missing) const {
  // Returns the error instead of throwing it, so the caller chooses when to raise it.
  return std::make_exception_ptr(DownloadError::modelMissing(folderName, missing));
}

void HubModelCacheAccess::reportProgress(double fraction, LoadPhase phase, const std::string& modelName) {
  if (!progress_) return;
  // The fraction is passed on unscaled, unlike in downloadRepo: 0.75 given here arrives as 0.75,
  // while a finished download arrives as 0.5. A phase other than downloading is reported as
  // compiling, with the model's name.
  progress_({fraction, phase == LoadPhase::downloading ? DownloadPhase::downloading(0, 0)
                                                       : DownloadPhase::compiling(modelName)});
}

namespace ModelHub {

fondamenta::Compito<LoadedModels> loadModels(Repo repo, std::vector<std::string> modelNames, fs::path directory,
                                             piattaforma::mlcore::ComputeUnits computeUnits,
                                             std::optional<std::string> variant, DownloadConfig config,
                                             ProgressHandler progressHandler) {
  // Lives in this coroutine's frame. Awaiting the inner loader, rather than returning its task,
  // keeps the object alive until loading has ended.
  HubModelCacheAccess access(config, std::move(progressHandler));
  co_return co_await loadModels(access, repo, std::move(modelNames), std::move(directory), computeUnits,
                                std::move(variant));
}

fondamenta::Compito<LoadedModels> loadModelsWithRecovery(Repo repo, std::vector<std::string> modelNames,
                                                         fs::path directory,
                                                         piattaforma::mlcore::ComputeUnits computeUnits,
                                                         std::optional<std::string> variant, DownloadConfig config,
                                                         ProgressHandler progressHandler) {
  HubModelCacheAccess access(config, std::move(progressHandler));
  co_return co_await loadModelsWithRecovery(access, repo, std::move(modelNames), std::move(directory), computeUnits,
                                            std::move(variant));
}

fondamenta::Compito<> diagnoseLoadFailure(Repo repo, fs::path directory, NameSet names) {
  // Default configuration, no progress handler and the shared session: a diagnosis has no caller
  // settings to carry.
  HubModelCacheAccess access;
  co_await diagnoseLoadFailure(access, repo, std::move(directory), std::move(names));
}

fondamenta::Compito<std::string> fetchFile(HubEntry entry, std::string url, std::string description, int maxAttempts,
                                           double baseDelay) {
  // Offline, nothing is sent: not even the gate's listing.
  if (offlineMode()) throw DownloadError::networkDisabled("fetchFile(" + description + ")");
  // The gate must finish before fetchRepoFile is even called, so an exception from it leaves this
  // function with the file unrequested. The entry is consumed here; only the address and
  // description are needed later.
  auto porta = requireLinuxForm(std::move(entry));
  co_await std::move(porta);
  auto file = fetchRepoFile(std::move(url), std::move(description), maxAttempts, baseDelay);
  co_return co_await std::move(file);
}

}  // namespace ModelHub
}  // namespace sonetrakit
