#include "Sonetrakit/Download/ModelLoading.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <set>

#include "Fondamenta/DettoAlCambio.hpp"
#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Download/DomainError.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Download/LinuxFormGate.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Download/RepositoryDownload.hpp"

namespace sonetrakit::ModelHub {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

// Named, not file-local: coroutine frames of this file hold one.
namespace caricamento {
struct PianoRepo {
  fs::path folder;
  std::string revision;
  NameSet required;
  NameSet extra;
};
}  // namespace caricamento
using caricamento::PianoRepo;

namespace {

const AppLogger& caricaRegistro() {
  static const AppLogger r("DownloadUtils");
  return r;
}

// What each repository folder was last said to miss: a load tried again and
// again (at each dictation, with no network) says it once, and again when it
// changes or once the folder was found complete.
fondamenta::DettoAlCambio& caricaMancantiDetti() {
  static fondamenta::DettoAlCambio d;
  return d;
}

PianoRepo caricaPiano(ModelCacheAccess& access, Repo repo, const fs::path& directory, const NameSet& names,
                      const std::optional<std::string>& variant) {
  PianoRepo p;
  p.folder = directory / folderName(repo);
  p.revision = access.resolveRevision(remotePath(repo), std::string(revision(repo)));
  p.required = ModelNames::requiredModelNames(repo, variant);
  for (const auto& n : names)
    if (!p.required.count(n)) p.extra.insert(n);
  return p;
}

// The names to fetch: by the revision marker, all of them or the absent and
// incomplete ones; all of them when files of the folder were just taken away.
std::vector<std::string> caricaMancanti(ModelCacheAccess& access, const PianoRepo& p, const NameSet& checked,
                                        bool tutti = false) {
  if (!tutti && access.cacheMatchesRevision(p.folder, p.revision))
    return access.missingOrIncompleteModels(p.folder, checked);
  return {checked.begin(), checked.end()};  // a set: already sorted
}

// Cache check, then (online, something missing) the Linux-form gate and the download.
// Gives true when nothing was missing.
fondamenta::Compito<bool> caricaPrepara(ModelCacheAccess& access, Repo repo, fs::path directory, const PianoRepo& p,
                                        NameSet checked, std::optional<std::string> variant, bool tutti = false) {
  auto mancanti = caricaMancanti(access, p, checked, tutti);
  if (mancanti.empty()) {
    caricaMancantiDetti().finito(p.folder.string());
    caricaRegistro().info(fmt::format("Found {} locally, no download needed", folderName(repo)));
    co_return true;
  }
  if (access.offlineMode()) {
    caricaRegistro().error(fmt::format("Offline mode: required models missing or incomplete at {}: {}",
                                       p.folder.string(), quotedList(mancanti)));
    std::rethrow_exception(access.modelMissingError(folderName(repo), mancanti));
  }
  const auto detto = fmt::format("Models missing or incomplete in cache at {}: {}", p.folder.string(), quotedList(mancanti));
  if (caricaMancantiDetti().nuovo(p.folder.string(), detto))
    caricaRegistro().info(detto);
  else
    caricaRegistro().debug(detto);
  NameSet scaricati = p.required;
  scaricati.insert(p.extra.begin(), p.extra.end());
  std::string rev = p.revision;
  // Named, not temporaries: the compiler mishandles temporaries held across a co_await.
  LinuxFormGate porta(directory);
  LinuxFormGate::Lister elenca = [&access, repo, rev] { return access.listRepository(repo, rev); };
  auto controllo = porta.check(repo, rev, scaricati, std::move(elenca));
  co_await std::move(controllo);
  co_await access.downloadRepo(repo, directory, p.extra, variant);
  co_return false;
}

enum class PrimoFallimento { conservaCache, ripara };

// The first rule that applies decides; every kept-cache rule logs why.
PrimoFallimento caricaGiudica(ModelCacheAccess& access, const std::exception_ptr& e) {
  auto d = fondamenta::descrizioneDi(e);
  if (access.offlineMode()) {
    caricaRegistro().warning(fmt::format("Offline mode: load failed and re-download blocked. {}", d));
    return PrimoFallimento::conservaCache;
  }
  if (access.isCancellationError(e)) {
    caricaRegistro().info(fmt::format("Load cancelled; preserving model cache. {}", d));
    return PrimoFallimento::conservaCache;
  }
  if (access.isTransientNetworkError(e)) {
    caricaRegistro().warning(fmt::format("Load failed with transient network error; preserving model cache for resume. {}", d));
    return PrimoFallimento::conservaCache;
  }
  if (preservesModelCache(e)) {
    caricaRegistro().warning(fmt::format("Load failed for a reason outside the model cache; preserving it. {}", d));
    return PrimoFallimento::conservaCache;
  }
  caricaRegistro().warning(fmt::format("First load failed: {}", d));
  return PrimoFallimento::ripara;
}

// What a load call found in the repository's folder before it began: what the
// call adds is removed when it fails for good, what was there before stays.
class Aggiunte {
 public:
  explicit Aggiunte(fs::path folder) : folder_(std::move(folder)) {
    std::error_code e;
    existed_ = fs::exists(fs::symlink_status(folder_, e));
    if (existed_) visita([&](const fs::path& p) { prima_.insert(p); });
  }
  void rimuovi() const {
    std::error_code e;
    if (!existed_) {
      if (fs::exists(fs::symlink_status(folder_, e))) fs::remove_all(folder_, e);
      caricaRegistro().info(fmt::format("Removed {}, made by the failed load", folder_.string()));
      return;
    }
    std::vector<fs::path> nuovi;
    visita([&](const fs::path& p) {
      if (!prima_.count(p)) nuovi.push_back(p);
    });
    for (const auto& p : nuovi) fs::remove_all(p, e);
    if (!nuovi.empty())
      caricaRegistro().info(fmt::format("Removed {} entries the failed load added to {}", nuovi.size(), folder_.string()));
  }

 private:
  // Every entry below the folder, links not followed; a new folder is taken whole.
  template <class F>
  void visita(F&& ogni) const {
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(folder_, fs::directory_options::skip_permission_denied, e);
         !e && it != fs::recursive_directory_iterator(); it.increment(e)) {
      ogni(it->path());
      if (existed_ && !prima_.empty() && !prima_.count(it->path())) it.disable_recursion_pending();
    }
  }
  fs::path folder_;
  bool existed_ = false;
  std::set<fs::path> prima_;
};

// Before fetching again after a failed load: a file stays only when the hub
// lists a content id for it and the file's bytes match it, since fetching it
// again cannot mend the load; the rest of the folder goes. A size alone proves
// nothing (a file damaged in place keeps its size), so without a listing, or
// with nothing verified, the whole folder goes.
// True when listed files were taken away (the kept ones alone are not fetched again).
fondamenta::Compito<bool> caricaRipulisci(ModelCacheAccess& access, Repo repo, const PianoRepo& p) {
  std::vector<RemoteFile> elenco;
  bool elencato = false;
  try {
    elenco = co_await access.listRepository(repo, p.revision);
    elencato = true;
  } catch (...) {
    if (access.isCancellationError(std::current_exception())) throw;
  }
  std::set<fs::path> tieni;
  std::error_code e;
  if (elencato)
    for (const auto& f : elenco) {
      if (!f.contentID || !isPlainPathBelow(f.path, "")) continue;
      const auto locale = p.folder / f.path;
      if (!fs::is_regular_file(fs::symlink_status(locale, e))) continue;
      try {
        if (verifyLocalFile(f.size, f.contentID, locale)) tieni.insert(locale);
      } catch (const std::exception&) {
        // unreadable: fetched again like any file that does not match
      }
    }
  if (tieni.empty()) {
    caricaRegistro().info("Deleting cache and re-downloading\u2026");
    access.deleteCorruptedCache(p.folder);
    co_return false;
  }
  caricaRegistro().info(fmt::format(
      "Keeping {} file(s) that match the hub's content ids; deleting the rest of the cache and re-downloading\u2026",
      tieni.size()));
  tieni.insert(p.folder / kRevisionMarker);
  std::vector<fs::path> via;
  for (auto it = fs::recursive_directory_iterator(p.folder, fs::directory_options::skip_permission_denied, e);
       !e && it != fs::recursive_directory_iterator(); it.increment(e))
    if (!it->is_directory(e) && !tieni.count(it->path())) via.push_back(it->path());
  for (const auto& f : via) fs::remove(f, e);
  co_return tieni.size() - 1 < elenco.size();
}

bool caricaFinisceCon(std::string_view s, std::string_view fine) {
  return s.size() >= fine.size() && s.substr(s.size() - fine.size()) == fine;
}

}  // namespace

std::string quotedList(const std::vector<std::string>& names) {
  std::string s = "[";
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", \"" : "\"") + names[i] + "\"";
  return s + "]";
}

bool preservesModelCache(const std::exception_ptr& e) {
  std::exception_ptr corrente = e;
  // The chain is finite by construction (each error holds an older one); the bound guards anyway.
  for (int passo = 0; corrente && passo < 16; ++passo) {
    try {
      std::rethrow_exception(corrente);
    } catch (const ModelCachePreservingError& p) {
      return p.preservesModelCache();
    } catch (const mlcore::DomainError& d) {  // the package's one error type: every domain
      if (d.preservesCache()) return true;
      corrente = d.underlying();
    } catch (...) {
      return false;
    }
  }
  return false;
}

fondamenta::Compito<> runWithRecovery(ModelCacheAccess& access, Repo repo, fs::path directory, NameSet modelNames,
                                      std::optional<std::string> variant, Loader<void> load) {
  access.logHostLineOnce();
  auto piano = caricaPiano(access, repo, directory, modelNames, variant);
  const Aggiunte aggiunte(piano.folder);
  // A download that fails for good takes back what it added; one cut short
  // (cancelled, the network briefly gone) keeps it to resume.
  const auto prepara = [&](bool tutti) -> fondamenta::Compito<> {
    std::exception_ptr errore;
    try {
      co_await caricaPrepara(access, repo, directory, piano, modelNames, variant, tutti);
    } catch (...) {
      errore = std::current_exception();
    }
    if (!errore) co_return;
    if (!access.isCancellationError(errore) && !access.isTransientNetworkError(errore)) aggiunte.rimuovi();
    std::rethrow_exception(errore);
  };
  co_await prepara(false);
  std::exception_ptr primo;
  try {
    co_await load();
    co_return;
  } catch (...) {
    primo = std::current_exception();
  }
  if (caricaGiudica(access, primo) == PrimoFallimento::conservaCache) std::rethrow_exception(primo);
  const bool tolti = co_await caricaRipulisci(access, repo, piano);
  co_await prepara(tolti);
  std::exception_ptr secondo;
  try {
    co_await load();
    co_return;
  } catch (...) {
    secondo = std::current_exception();
  }
  if (!access.isCancellationError(secondo)) {
    co_await diagnoseLoadFailure(access, repo, directory, modelNames);
    aggiunte.rimuovi();
  }
  std::rethrow_exception(secondo);
}

fondamenta::Compito<LoadedModels> loadModels(ModelCacheAccess& access, Repo repo, std::vector<std::string> modelNames,
                                             fs::path directory, mlcore::ComputeUnits computeUnits,
                                             std::optional<std::string> variant) {
  access.logHostLineOnce();
  fs::create_directories(directory);
  NameSet richiesti(modelNames.begin(), modelNames.end());
  auto piano = caricaPiano(access, repo, directory, richiesti, variant);
  NameSet tutti = piano.required;
  tutti.insert(piano.extra.begin(), piano.extra.end());
  if (co_await caricaPrepara(access, repo, directory, piano, tutti, variant))
    access.reportProgress(0.5, LoadPhase::downloading, "");

  mlcore::ModelConfiguration configurazione;
  configurazione.computeUnits = computeUnits;
  configurazione.allowLowPrecisionAccumulationOnGPU = true;
  LoadedModels modelli;
  const auto n = modelNames.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& nome = modelNames[i];
    fs::path percorso = piano.folder / nome;
    access.validateModel(percorso, nome);
    access.reportProgress(0.5 + 0.5 * static_cast<double>(i) / static_cast<double>(n), LoadPhase::compiling, nome);
    auto inizio = std::chrono::steady_clock::now();
    // A package in the cache is compiled first (into a sibling compiled bundle).
    if (caricaFinisceCon(nome, ".mlpackage")) percorso = mlcore::Model::compile(percorso);
    auto modello = mlcore::Model::load(percorso, configurazione);
    std::chrono::duration<double, std::milli> durata = std::chrono::steady_clock::now() - inizio;
    caricaRegistro().info(
        fmt::format("Compiled model {} in {:.2f} ms :: {}", nome, durata.count(), access.hostSummary()));
    modelli[nome] = std::move(modello);
  }
  access.reportProgress(1.0, LoadPhase::compiling, "");
  co_return modelli;
}

fondamenta::Compito<LoadedModels> loadModelsWithRecovery(ModelCacheAccess& access, Repo repo,
                                                         std::vector<std::string> modelNames, fs::path directory,
                                                         mlcore::ComputeUnits computeUnits,
                                                         std::optional<std::string> variant) {
  access.logHostLineOnce();
  std::exception_ptr primo;
  try {
    co_return co_await loadModels(access, repo, modelNames, directory, computeUnits, variant);
  } catch (...) {
    primo = std::current_exception();
  }
  if (caricaGiudica(access, primo) == PrimoFallimento::conservaCache) std::rethrow_exception(primo);
  caricaRegistro().info(fmt::format("Deleting {} and re-downloading\u2026", fmt::join(modelNames, ", ")));
  access.deleteCorruptedCacheEntries(NameSet(modelNames.begin(), modelNames.end()), directory / folderName(repo));
  std::exception_ptr secondo;
  try {
    co_return co_await loadModels(access, repo, modelNames, directory, computeUnits, variant);
  } catch (...) {
    secondo = std::current_exception();
  }
  if (!access.isCancellationError(secondo)) {
    NameSet nomi = ModelNames::requiredModelNames(repo, variant);
    nomi.insert(modelNames.begin(), modelNames.end());
    co_await diagnoseLoadFailure(access, repo, directory, nomi);
  }
  std::rethrow_exception(secondo);
}

fondamenta::Compito<> diagnoseLoadFailure(ModelCacheAccess& access, Repo repo, fs::path directory, NameSet names) {
  if (access.offlineMode()) co_return;
  fs::path cartella = directory / folderName(repo);
  std::string rev = access.resolveRevision(remotePath(repo), std::string(revision(repo)));
  std::vector<RemoteFile> elenco;
  std::exception_ptr erroreElenco;
  try {
    std::vector<std::string> richiesti(names.begin(), names.end());
    for (auto& f : co_await access.listRepository(repo, rev))
      if (matchesRequestedPaths(f.path, false, richiesti)) elenco.push_back(std::move(f));
  } catch (...) {
    erroreElenco = std::current_exception();
  }
  if (erroreElenco) {
    caricaRegistro().warning(
        fmt::format("Load-failure size diagnosis unavailable: {}", fondamenta::descrizioneDi(erroreElenco)));
    co_return;
  }
  // The listing's paths are already relative to the repository folder.
  auto troncati = truncatedFiles(elenco, cartella, std::nullopt);
  if (!troncati.empty()) {
    caricaRegistro().error(fmt::format(
        "Load still failing and {} {} file(s) are smaller than their published HuggingFace size \u2014 the cache is "
        "truncated; clear it (ModelHub.clearCache) and re-download: {}",
        troncati.size(), folderName(repo), fmt::join(troncati, ", ")));
  } else {
    caricaRegistro().error(fmt::format(
        "Load still failing but all {} required {} files match their published HuggingFace sizes \u2014 the "
        "download is intact and re-downloading cannot fix this. The model likely cannot run on this hardware/OS; "
        "try a different precision or variant.",
        elenco.size(), folderName(repo)));
  }
}

}  // namespace sonetrakit::ModelHub
