/*
 * Decides whether a repository offers models that can run on Linux, and remembers the answer in a
 * JSON file in the models folder. A check reduces the wanted names to their bundles, looks for a
 * remembered set of bundles with a graph, and calls the lister only when there is none. The new
 * answer is stored before it is judged, so a refusal is remembered as well. File access is
 * serialised by one mutex for the process, which is never held while the lister is awaited.
 */
#include "Sonetrakit/Download/LinuxFormGate.hpp"

#include "Sonetrakit/Catalogue/ModelRegistry.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "Fondamenta/FileAtomico.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace {

// Read-modify-write of the memory file by concurrent loaders of this process.
std::mutex& porteMutex() {
  static std::mutex m;
  return m;
}

const AppLogger& porteRegistro() {
  static const AppLogger r("DownloadUtils");
  return r;
}

bool porteFinisceCon(std::string_view s, std::string_view fine) {
  return s.size() >= fine.size() && s.substr(s.size() - fine.size()) == fine;
}

// The answer belongs to the hub that gave it: a mirror named later (one that
// serves Linux forms) is asked afresh rather than refused from memory.
std::string porteChiave(const std::string& repository, const std::string& revision) {
  // Repository "o/n/sub" at "main" gives a key ending in "o/n/sub@main" when the registry leaves
  // the id unchanged. Each revision thus has its own answer.
  return ModelRegistry::baseURL() + "/" + ModelRegistry::resolveRepoId(repository) + "@" + revision;
}

// A damaged or foreign memory file counts as empty: the answer is asked again.
nlohmann::json porteLeggi(const std::filesystem::path& file) {
  try {
    auto testo = fondamenta::FileAtomico::leggiSePresente(file);
    // A file that does not exist yet is the normal first run, so it yields an empty object without
    // a warning.
    if (!testo) return nlohmann::json::object();
    auto j = nlohmann::json::parse(*testo);
    if (j.is_object()) return j;
  } catch (const std::exception& e) {
    porteRegistro().warning(fmt::format("Linux-form memory unreadable, asking the hub again: {}", e.what()));
  }
  return nlohmann::json::object();
}

}  // namespace

std::optional<std::string> modelBundleOf(const std::string& path) {
  std::size_t inizio = 0;
  // Looks at whole path components from the left, so the outermost bundle wins. For
  // "a/B.mlmodelc/m.onnx" the second component starts at 2 and has 10 characters, so the first 12
  // are returned: "a/B.mlmodelc".
  while (inizio < path.size()) {
    auto fine = path.find('/', inizio);
    std::string_view componente(path.data() + inizio, (fine == std::string::npos ? path.size() : fine) - inizio);
    if (porteFinisceCon(componente, ".mlmodelc") || porteFinisceCon(componente, ".mlpackage") ||
        porteFinisceCon(componente, ".aimodel"))
      return path.substr(0, inizio + componente.size());
    if (fine == std::string::npos) break;
    inizio = fine + 1;
  }
  return std::nullopt;
}

NameSet bundlesWithGraph(const std::vector<RemoteFile>& listing) {
  NameSet s;
  for (const auto& f : listing) {
    // A graph lying outside a bundle is ignored, and several graphs in one bundle count once.
    if (!porteFinisceCon(f.path, ".onnx")) continue;
    auto b = modelBundleOf(f.path);
    // Core AI bundles never run here, whatever they hold.
    if (b && !porteFinisceCon(*b, ".aimodel")) s.insert(*b);
  }
  return s;
}

std::string gatedRepository(const std::string& remotePath, const std::optional<std::string>& subPath) {
  return subPath ? remotePath + "/" + *subPath : remotePath;
}

LinuxFormGate::LinuxFormGate(std::filesystem::path modelsDirectory) : file_(std::move(modelsDirectory) / kMemoryFile) {}

// Takes no lock itself: the overload it calls does, and the mutex is not recursive.
std::optional<NameSet> LinuxFormGate::remembered(Repo repo, const std::string& revision) const {
  return remembered(gatedRepository(remotePath(repo), subPath(repo)), revision);
}

std::optional<NameSet> LinuxFormGate::remembered(const std::string& repository, const std::string& revision) const {
  std::lock_guard l(porteMutex());
  auto j = porteLeggi(file_);
  auto it = j.find(porteChiave(repository, revision));
  // No usable entry means "not known, ask the hub". An empty array is different: it is a
  // remembered answer that no bundle has a graph.
  if (it == j.end() || !it->is_array()) return std::nullopt;
  NameSet s;
  for (const auto& b : *it)
    if (b.is_string()) s.insert(b.get<std::string>());
  return s;
}

void LinuxFormGate::remember(Repo repo, const std::string& revision, const NameSet& bundles) {
  remember(gatedRepository(remotePath(repo), subPath(repo)), revision, bundles);
}

void LinuxFormGate::remember(const std::string& repository, const std::string& revision, const NameSet& bundles) {
  // Held over both the read and the write; otherwise two loaders could read the same contents and
  // the later write would drop the other's entry.
  std::lock_guard l(porteMutex());
  auto j = porteLeggi(file_);
  // Replaces an earlier answer for the same key and leaves the others as they were.
  j[porteChiave(repository, revision)] = bundles;
  fondamenta::FileAtomico::scrivi(file_, j.dump(2) + "\n", {.permessi = 0600, .creaCartella = true});
}

fondamenta::Compito<> LinuxFormGate::check(Repo repo, std::string revision, NameSet names, Lister list) {
  co_await check(gatedRepository(remotePath(repo), subPath(repo)), std::move(revision), std::move(names),
                 std::move(list));
}

fondamenta::Compito<> LinuxFormGate::check(std::string repository, std::string revision,
                                           std::optional<NameSet> names, Lister list) {
  NameSet richiesti;
  if (names)
    for (const auto& n : *names)
      if (auto b = modelBundleOf(n)) richiesti.insert(*b);
  // Only names outside bundles were asked for, so neither the memory nor the hub is consulted.
  // Absent names are another case and go on to the test of the whole repository.
  if (names && richiesti.empty()) co_return;
  auto conGrafo = remembered(repository, revision);
  if (!conGrafo) {
    // If the listing throws, nothing is stored and the next check asks again. Two loaders may both
    // list at this point, since the mutex is free during the await.
    conGrafo = bundlesWithGraph(co_await list());
    remember(repository, revision, *conGrafo);
    porteRegistro().info(fmt::format("Linux form of {} at {}: {} bundle(s) with an ONNX graph", repository, revision,
                                     conGrafo->size()));
  }
  // Builds the error without throwing it, so both refusals below share one wording.
  auto rifiuta = [&](const std::string& che, const char* pronome) {
    return piattaforma::mlcore::mlcoreError(
        piattaforma::mlcore::unsupportedPlatform,
        fmt::format("Cannot load {} of {} at revision {}: the repository publishes no ONNX form of {}, and "
                    "compiled Core ML models cannot run on Linux; nothing was downloaded.",
                    che, repository, revision, pronome));
  };
  if (!names && conGrafo->empty()) throw rifiuta("the Core ML models", "them");
  // Names and listing must be relative to the same folder, as bundle paths are compared exactly.
  // Wanting "A.mlmodelc" and "vocab.json" when only "B.mlmodelc/m.onnx" is listed refuses A; the
  // vocabulary was already left out.
  for (const auto& b : richiesti)
    if (!conGrafo->count(b)) throw rifiuta("Core ML model " + b, "it");
}

}  // namespace sonetrakit
