#include "Sonetrakit/Download/RepositoryDownload.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/ConcurrentProgress.hpp"
#include "Sonetrakit/Download/FileDownload.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Download/LinuxFormGate.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Download/RetryPolicy.hpp"

namespace fs = std::filesystem;

namespace sonetrakit::ModelHub {

// Named rather than anonymous: coroutine frames that hold these types have linkage.
namespace transfer_detail {

struct TransferJob {
  RemoteFile file;
  fs::path target;
};

// What every file of one repository download shares.
struct TransferPlan {
  std::string repoId;
  std::string revision;
  DownloadConfig config;
  std::shared_ptr<piattaforma::Sessione> session;
  std::shared_ptr<ConcurrentProgress> progress;
  // Called with the completed count after a file was stored (not when it was already there).
  std::function<void(int completed)> afterFile;
};

std::string lastComponent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

fondamenta::Compito<> transferOne(TransferJob job, int index, std::shared_ptr<TransferPlan> plan) {
  const auto& f = job.file;
  std::error_code e;
  if (fs::exists(fs::symlink_status(job.target, e))) {
    plan->progress->completeFile(index, f.size);
    co_return;
  }
  ensureDirectory(job.target.parent_path());
  if (f.size == 0) {
    fondamenta::FileInScrittura(job.target);
  } else {
    auto url = ModelRegistry::baseURL() + "/" + ModelRegistry::resolveRepoId(plan->repoId) + "/resolve/" +
               plan->revision + "/" + percentEncodePath(f.path);
    if (!ModelRegistry::parsesAsURL(url)) throw ModelRegistry::Error::invalidURL(url);
    FileDownloadRequest request;
    request.request = authorizedRequest(url, plan->config.timeout);
    request.partial = withExtension(job.target, "partial");
    request.validator = withExtension(job.target, "partial.etag");
    request.path = f.path;
    request.expectedSize = f.size;
    request.maxUnsizedBytes = plan->config.maxUnsizedFileBytes;
    request.minStallBytes = plan->config.minStallBytes;
    request.stallWindow = plan->config.stallWindow;
    request.minFreeBytes = std::max<std::int64_t>(plan->config.minFreeBytes, 0);
    request.session = plan->session;
    if (f.size > 0 && plan->progress->reporter().handler) {
      auto progress = plan->progress;
      request.onProgress = [progress, index](std::int64_t written, std::int64_t) {
        progress->updateInFlight(index, written);
      };
    }
    auto attempts = RetryPolicy::execute<fs::path>(f.path, 4, 1.0, downloadLog(), [request](int attempt) {
      auto one = request;
      one.attempt = attempt;
      return downloadFile(std::move(one));
    });
    auto done = co_await std::move(attempts);
    fs::remove_all(job.target, e);
    fs::rename(done, job.target);
  }
  auto completed = plan->progress->completeFile(index, f.size);
  if (plan->afterFile) plan->afterFile(completed);
}

struct Window {
  std::vector<TransferJob> jobs;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::exception_ptr first;
  std::vector<fondamenta::Maniglia<>> workers;
};

// The sliding window: `width` workers each take the next file not yet started, so
// at most `width` transfers run and no slot idles while files remain. The first
// failure cancels the others and is what the call throws.
fondamenta::Compito<> transferAll(std::vector<TransferJob> jobs, std::shared_ptr<TransferPlan> plan) {
  auto window = std::make_shared<Window>();
  window->jobs = std::move(jobs);
  auto width = std::min<std::size_t>(window->jobs.size(),
                                     static_cast<std::size_t>(std::max(1, plan->config.maxConcurrentFiles)));
  auto* current = fondamenta::esecutoreCorrente();
  auto& executor = current ? *current : fondamenta::sfondo();
  // Workers may start at once on a pool: the list of handles is filled under the lock they cancel through.
  {
    std::lock_guard startLock(window->m);
    for (std::size_t k = 0; k < width; ++k)
      window->workers.push_back(
          fondamenta::avvia(executor, std::function<fondamenta::Compito<>()>([window, plan]() -> fondamenta::Compito<> {
                              for (;;) {
                                if (window->failed) co_return;
                                auto i = window->next++;
                                if (i >= window->jobs.size()) co_return;
                                try {
                                  auto one = transferOne(window->jobs[i], static_cast<int>(i), plan);
                                  co_await std::move(one);
                                } catch (...) {
                                  std::lock_guard l(window->m);
                                  if (!window->first) window->first = std::current_exception();
                                  window->failed = true;
                                  for (auto& w : window->workers) w.annulla();
                                  co_return;
                                }
                              }
                            }),
                            "sonetrakit.download"));
  }
  auto awaitAll = [](std::shared_ptr<Window> w) -> fondamenta::Compito<> {
    for (auto& h : w->workers) {
      auto end = h.fine();
      co_await std::move(end);
    }
  }(window);
  auto guarded = fondamenta::conGestoreAnnullamento(std::move(awaitAll), [window] {
    std::lock_guard l(window->m);
    for (auto& w : window->workers) w.annulla();
  });
  co_await std::move(guarded);
  if (window->first) std::rethrow_exception(window->first);
  fondamenta::verificaAnnullamento();
}

// The shared part of a download's plan; the byte total sums the listed sizes (negative as 0).
std::shared_ptr<TransferPlan> makePlan(const RepoDescriptor& repo, const std::string& revision,
                                       const DownloadConfig& config, std::shared_ptr<piattaforma::Sessione> session,
                                       const ProgressReporter& reporter, const std::vector<TransferJob>& jobs) {
  std::int64_t totalBytes = 0;
  for (auto& j : jobs) totalBytes += std::max<std::int64_t>(j.file.size, 0);
  auto plan = std::make_shared<TransferPlan>();
  plan->repoId = repo.remotePath;
  plan->revision = revision;
  plan->config = config;
  plan->session = std::move(session);
  plan->progress = std::make_shared<ConcurrentProgress>(reporter, totalBytes, static_cast<int>(jobs.size()));
  return plan;
}

void refuseOffline(const std::string& operation) {
  if (offlineMode()) throw DownloadError::networkDisabled(operation);
}

std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
  return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// Before any file moves: the most the files still missing may bring (an
// unsized one at its bound) within the bound of one download, and their
// published bytes not yet on disk within the room where they go, less the room
// downloads keep free.
void checkRoom(const std::string& repo, const std::vector<TransferJob>& jobs, const DownloadConfig& config,
               const fs::path& folder) {
  std::int64_t most = 0, needed = 0;
  for (const auto& j : jobs) {
    std::error_code e;
    if (fs::exists(fs::symlink_status(j.target, e))) continue;
    most = saturatingSum(most, j.file.size >= 0 ? j.file.size : std::max<std::int64_t>(config.maxUnsizedFileBytes, 0));
    if (j.file.size <= 0) continue;
    const auto partial = fs::file_size(withExtension(j.target, "partial"), e);
    const auto had = e ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(partial, j.file.size));
    needed = saturatingSum(needed, j.file.size - had);
  }
  if (most > config.maxTotalBytes) {
    auto error = DownloadError::tooLarge(repo, most, config.maxTotalBytes);
    downloadLog().error(error.descrizione());
    throw error;
  }
  const auto kept = std::max<std::int64_t>(config.minFreeBytes, 0);
  if (auto free = freeBytesAt(folder); free && saturatingSum(needed, kept) > *free) {
    auto error = DownloadError::notEnoughSpace(repo, folder.string(), needed, *free, kept);
    downloadLog().error(error.descrizione());
    throw error;
  }
}

}  // namespace transfer_detail

using namespace transfer_detail;

std::string revisionFor(const RepoDescriptor& repo) {
  return ModelRegistry::resolveRevision(repo.remotePath, repo.defaultRevision);
}

bool keepUnlessExcluded(const std::string& path, bool isDirectory, const ListingPredicate& exclude) {
  return !exclude || !exclude(path, isDirectory);
}

bool matchesLocalInventory(const std::string& path, bool isDirectory, const std::optional<std::string>& prefix,
                           const std::set<std::string>& bundles, const std::set<std::string>& files) {
  std::string relative = prefix && path.starts_with(*prefix + "/") ? path.substr(prefix->size() + 1) : path;
  bool matched = false;
  for (auto& b : bundles) {
    if (b.empty() || relative == b || relative.starts_with(b + "/")) {
      matched = true;
      break;
    }
    if (isDirectory && b.starts_with(relative + "/")) return true;
  }
  if (files.count(relative)) return true;
  if (isDirectory)
    for (auto& f : files)
      if (f.starts_with(relative + "/")) return true;
  return matched;
}

bool isRequiredPath(const std::string& path, bool isDirectory, const std::optional<std::string>& subPath,
                    const std::vector<std::string>& names, bool includeLooseFiles) {
  bool inBundle = path.ends_with(".mlmodelc") || path.ends_with(".mlpackage") ||
                  path.find(".mlpackage/") != std::string::npos || path.find(".mlmodelc/") != std::string::npos;
  auto anyName = [&](auto test) { return std::any_of(names.begin(), names.end(), test); };
  if (isDirectory) {
    if (!subPath)
      return names.empty() ||
             anyName([&](const std::string& n) { return path.starts_with(n) || n.starts_with(path + "/"); });
    if (inBundle && !names.empty())
      return anyName([&](const std::string& n) { return (path + "/").starts_with(n) || n.starts_with(path + "/"); });
    if (path == *subPath || path.starts_with(*subPath + "/")) return true;
    return !names.empty() &&
           anyName([&](const std::string& n) { return path.starts_with(n) || n.starts_with(path + "/"); });
  }
  if (!subPath) {
    if (names.empty() || anyName([&](const std::string& n) { return path.starts_with(n) || n == path + "/"; }))
      return true;
    return includeLooseFiles && (path.ends_with(".json") || path.ends_with(".txt"));
  }
  if (!path.starts_with(*subPath + "/")) return false;
  if (names.empty() || anyName([&](const std::string& n) { return path.starts_with(n); })) return true;
  return !inBundle && (path.ends_with(".json") || path.ends_with(".model") || path.ends_with(".bin"));
}

bool matchesRequestedPaths(const std::string& path, bool isDirectory, const std::vector<std::string>& paths) {
  for (auto& p : paths) {
    if (path == p || path.starts_with(p + "/")) return true;
    if (isDirectory && p.starts_with(path + "/")) return true;
  }
  return false;
}

std::set<std::string> missingPlainFiles(const std::set<std::string>& names, const std::set<std::string>& listedNames) {
  std::set<std::string> r;
  for (auto& n : names)
    if (!n.ends_with(".mlmodelc") && !n.ends_with(".mlpackage") && !listedNames.count(lastComponent(n))) r.insert(n);
  return r;
}

std::set<std::string> topLevelNames(const std::set<std::string>& names) {
  std::set<std::string> r;
  for (auto& n : names)
    if (n.find('/') == std::string::npos) r.insert(n);
  return r;
}

fondamenta::Compito<> downloadSubfolder(RepoDescriptor repo, std::string folder, fs::path directory,
                                        DownloadConfig config, ProgressHandler progress, ListingPredicate exclude,
                                        std::shared_ptr<piattaforma::Sessione> session) {
  refuseOffline("download(" + repo.folderName + "/" + folder + ")");
  if (!session) session = sharedSession();
  ProgressReporter reporter{progress, 1.0};
  reporter.report({0, DownloadPhase::listing()});
  auto revision = revisionFor(repo);
  auto first = listTree(
      repo.remotePath, revision, folder,
      [exclude](const std::string& p, bool d) { return keepUnlessExcluded(p, d, exclude); }, session);
  auto listed = co_await std::move(first);
  auto dest = folder.empty() ? directory : directory / folder;
  ensureOwnedByUser(directory);
  ensureOwnedByUser(dest);
  auto working = listed;
  if (auto inventory = legacyCacheContents(dest, revision)) {
    std::optional<std::string> prefix = folder.empty() ? std::nullopt : std::optional<std::string>(folder);
    auto second = listTree(
        repo.remotePath, revision, folder,
        [prefix, inventory](const std::string& p, bool d) {
          return matchesLocalInventory(p, d, prefix, inventory->bundles, inventory->files);
        },
        session);
    auto found = co_await std::move(second);
    for (auto& f : found)
      if (std::none_of(working.begin(), working.end(), [&](const RemoteFile& w) { return w.path == f.path; }))
        working.push_back(f);
  }
  std::optional<std::string> subFolder = folder.empty() ? std::nullopt : std::optional<std::string>(folder);
  adoptLegacyCache(dest, revision, working, subFolder);
  prepareRevisionDirectory(dest, revision);
  std::vector<TransferJob> jobs;
  for (auto& f : working)
    if (std::any_of(listed.begin(), listed.end(), [&](const RemoteFile& l) { return l.path == f.path; }))
      jobs.push_back({f, fondamenta::Percorsi::dentro(directory, f.path)});
  downloadLog().info(fmt::format("Found {} files in {}", jobs.size(), folder));
  checkRoom(repo.remotePath, jobs, config, dest);
  int totalFiles = static_cast<int>(jobs.size());
  reporter.report({0, DownloadPhase::downloading(0, totalFiles)});
  auto plan = makePlan(repo, revision, config, session, reporter, jobs);
  plan->afterFile = [totalFiles, folder](int c) {
    if (c % 5 == 0 || c == totalFiles)
      downloadLog().info(fmt::format("Downloaded {}/{} {} files", c, totalFiles, folder));
  };
  auto all = transferAll(std::move(jobs), plan);
  co_await std::move(all);
  downloadLog().info(fmt::format("Downloaded {} from {}", folder, repo.folderName));
}

namespace {
// Every file of the repository below its sub-folder, paths relative to the sub-folder.
fondamenta::Compito<std::vector<RemoteFile>> elencoPerPorta(RepoDescriptor repo, std::string revision,
                                                            std::shared_ptr<piattaforma::Sessione> session) {
  ListingPredicate tutto = [](const std::string&, bool) { return true; };
  auto elenca = listTree(repo.remotePath, revision, repo.subPath.value_or(""), tutto, std::move(session));
  auto elenco = co_await std::move(elenca);
  for (auto& f : elenco) f.path = relativeToSubPath(f.path, repo.subPath);
  co_return elenco;
}
}  // namespace

fondamenta::Compito<> requireLinuxForm(HubEntry entry, std::optional<std::set<std::string>> names,
                                       std::shared_ptr<piattaforma::Sessione> session) {
  auto repository = gatedRepository(entry.repo.remotePath, entry.repo.subPath);
  // Named, not temporaries: the compiler mishandles temporaries held across a co_await.
  LinuxFormGate porta(entry.modelsDirectory);
  LinuxFormGate::Lister elenca = [repo = entry.repo, revision = entry.revision, session] {
    return elencoPerPorta(repo, revision, session);
  };
  auto controllo = porta.check(std::move(repository), entry.revision, std::move(names), std::move(elenca));
  co_await std::move(controllo);
}

namespace {
// The models folder holding a repository's folder: the destination less the
// repository's folder name when it ends with it, else the destination itself.
fs::path modelsFolderOf(const RepoDescriptor& repo, fs::path destination) {
  auto cartella = fs::path(repo.folderName).lexically_normal();
  auto meta = destination.lexically_normal();
  if (!meta.has_filename()) meta = meta.parent_path();
  std::vector<fs::path> parti(cartella.begin(), cartella.end());
  for (auto p = parti.rbegin(); p != parti.rend(); ++p) {
    if (meta.filename() != *p) return destination;
    meta = meta.parent_path();
  }
  return meta;
}
}  // namespace

fondamenta::Compito<> downloadPath(RepoDescriptor repo, std::string path, fs::path destination,
                                   DownloadConfig config, ProgressHandler progress, FileFilter fetch,
                                   std::shared_ptr<piattaforma::Sessione> session) {
  // Offline, nothing is sent: not even the gate's listing.
  refuseOffline("download(" + repo.folderName + "/" + path + ")");
  auto revision = revisionFor(repo);
  // A path inside one bundle names it; a folder's bundles are known only once listed.
  std::optional<std::set<std::string>> bundle;
  if (auto b = modelBundleOf(relativeToSubPath(path, repo.subPath))) bundle = std::set<std::string>{*b};
  auto porta = requireLinuxForm({repo, revision, modelsFolderOf(repo, destination)}, bundle, session);
  co_await std::move(porta);
  ListingPredicate exclude;
  if (fetch) exclude = [fetch](const std::string& p, bool isDirectory) { return !isDirectory && !fetch(p); };
  auto scarica = downloadSubfolder(std::move(repo), std::move(path), std::move(destination), config,
                                   std::move(progress), std::move(exclude), std::move(session));
  co_await std::move(scarica);
}

fondamenta::Compito<> downloadRepo(RepoDescriptor repo, fs::path directory, std::set<std::string> requiredNames,
                                   DownloadConfig config, ProgressHandler progress,
                                   std::shared_ptr<piattaforma::Sessione> session) {
  refuseOffline("Download(" + repo.folderName + ")");
  downloadLog().info(fmt::format("Downloading {} from HuggingFace...", repo.folderName));
  if (!session) session = sharedSession();
  auto repoFolder = directory / repo.folderName;
  ensureOwnedByUser(directory);
  ensureOwnedByUser(repoFolder);
  auto revision = revisionFor(repo);
  auto porta = requireLinuxForm({repo, revision, directory}, requiredNames, session);
  co_await std::move(porta);
  const auto& sub = repo.subPath;
  std::vector<std::string> patterns;
  for (auto& n : requiredNames) patterns.push_back(sub ? *sub + "/" + n + "/" : n + "/");
  ProgressReporter reporter{progress, 0.5};
  reporter.report({0, DownloadPhase::listing()});
  auto root = sub.value_or("");
  bool loose = repo.includeLooseFiles;
  auto main = listTree(
      repo.remotePath, revision, root,
      [sub, patterns, loose](const std::string& p, bool d) { return isRequiredPath(p, d, sub, patterns, loose); },
      session);
  auto list = co_await std::move(main);
  std::function<fondamenta::Compito<std::vector<RemoteFile>>(std::string, ListingPredicate)> listAt =
      [&](std::string path, ListingPredicate keep) { return listTree(repo.remotePath, revision, path, keep, session); };
  if (sub) {
    std::set<std::string> listedNames;
    for (auto& f : list) listedNames.insert(lastComponent(f.path));
    auto plain = missingPlainFiles(requiredNames, listedNames);
    if (!plain.empty()) {
      std::set<std::string> wanted;
      for (auto& n : plain) wanted.insert(lastComponent(n));
      auto extra = listAt("", [wanted](const std::string& p, bool d) { return !d && wanted.count(lastComponent(p)); });
      auto found = co_await std::move(extra);
      list.insert(list.end(), found.begin(), found.end());
    }
  }
  std::set<std::string> published;
  for (auto& f : list) published.insert(f.path);
  if (auto inventory = legacyCacheContents(repoFolder, revision)) {
    auto verify = listAt(root, [sub, inventory](const std::string& p, bool d) {
      return matchesLocalInventory(p, d, sub, inventory->bundles, inventory->files);
    });
    auto verification = co_await std::move(verify);
    std::set<std::string> seen;
    for (auto& f : list) seen.insert(relativeToSubPath(f.path, sub));
    for (auto& f : verification) seen.insert(relativeToSubPath(f.path, sub));
    std::set<std::string> leftovers;
    for (auto& n : topLevelNames(inventory->files))
      if (!seen.count(n)) leftovers.insert(n);
    if (sub && !leftovers.empty()) {
      auto more = listAt("", [leftovers](const std::string& p, bool d) { return !d && leftovers.count(p); });
      auto found = co_await std::move(more);
      verification.insert(verification.end(), found.begin(), found.end());
    }
    for (auto& f : verification)
      if (std::none_of(list.begin(), list.end(), [&](const RemoteFile& l) { return l.path == f.path; }))
        list.push_back(f);
  }
  adoptLegacyCache(repoFolder, revision, list, sub);
  prepareRevisionDirectory(repoFolder, revision);
  std::vector<TransferJob> jobs;
  for (auto& f : list)
    if (published.count(f.path))
      jobs.push_back({f, fondamenta::Percorsi::dentro(repoFolder, relativeToSubPath(f.path, sub))});
  downloadLog().info(fmt::format("Found {} files to download", jobs.size()));
  checkRoom(repo.remotePath, jobs, config, repoFolder);
  int totalFiles = static_cast<int>(jobs.size());
  auto plan = makePlan(repo, revision, config, session, reporter, jobs);
  plan->afterFile = [totalFiles](int c) {
    if (c % 10 == 0 || c == totalFiles) downloadLog().info(fmt::format("Downloaded {}/{} files", c, totalFiles));
  };
  auto all = transferAll(std::move(jobs), plan);
  co_await std::move(all);
  auto missing = missingFiles(repoFolder, requiredNames);
  if (!missing.empty()) throw DownloadError::modelNotFound(missing.front());
  downloadLog().info(fmt::format("Downloaded all required models for {}", repo.folderName));
}

}  // namespace sonetrakit::ModelHub
