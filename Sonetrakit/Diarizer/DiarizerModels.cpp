#include "Sonetrakit/Diarizer/DiarizerModels.hpp"

#include <cstdlib>
#include <thread>

#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace mlcore = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

std::string testoErroreDiarizer(DiarizerError::Case c, const std::string& messaggio) {
  switch (c) {
    case DiarizerError::processingFailed: return "Processing failed: " + messaggio;
    case DiarizerError::notInitialized: return "Diarization system not initialized. Call initialize() first.";
    case DiarizerError::modelDownloadFailed: return "Failed to download required models.";
    case DiarizerError::modelCompilationFailed: return "Failed to compile CoreML models.";
    case DiarizerError::embeddingExtractionFailed: return "Failed to extract speaker embedding from audio.";
    case DiarizerError::invalidAudioData: return "Invalid audio data provided.";
    case DiarizerError::memoryAllocationFailed: return "Failed to allocate ANE-aligned memory.";
    case DiarizerError::invalidArrayBounds: return "Array bounds exceeded for zero-copy view.";
  }
  return {};
}

double secondiDa(std::chrono::steady_clock::time_point inizio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
}

}  // namespace

DiarizerError::DiarizerError(Case c, const std::string& message)
    : DomainError("DiarizerError", c, testoErroreDiarizer(c, message)),
      message_(c == processingFailed ? message : std::string()) {}

const std::set<std::string>& DiarizerModels::requiredModelNames() {
  static const std::set<std::string> nomi{kSegmentationModelName, kEmbeddingModelName};
  return nomi;
}

fs::path DiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory(kDiarizerRepoFolder);
}

mlcore::ModelConfiguration DiarizerModels::defaultConfiguration() {
  auto c = MLModelConfigurationUtils::makeConfiguration(std::getenv("CI") != nullptr
                                                            ? mlcore::ComputeUnits::cpuAndNeuralEngine
                                                            : mlcore::ComputeUnits::all);
  // Two threads only where two more cores stay free for audio and the interface.
  c.threadCount = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
  return c;
}

DiarizerModels DiarizerModels::load(const fs::path& localSegmentationModel, const fs::path& localEmbeddingModel,
                                    std::optional<mlcore::ModelConfiguration> configuration) {
  AppLogger("DiarizerModels").info("Loading predownloaded models");
  auto c = configuration ? *configuration : defaultConfiguration();
  auto inizio = std::chrono::steady_clock::now();
  DiarizerModels m;
  m.segmentationModel = mlcore::Model::load(localSegmentationModel, c);
  m.embeddingModel = mlcore::Model::load(localEmbeddingModel, c);
  m.compilationDuration = secondiDa(inizio);
  return m;
}

DiarizerModels DiarizerModels::download(const Hub& hub, std::optional<fs::path> folder,
                                        std::optional<mlcore::ModelConfiguration> configuration) {
  AppLogger("DiarizerModels").info("Checking for diarizer models...");
  auto inizio = std::chrono::steady_clock::now();
  fs::path cartella = folder ? *folder : defaultModelsDirectory();
  auto c = configuration ? *configuration : defaultConfiguration();
  std::vector<std::string> nomi(requiredModelNames().begin(), requiredModelNames().end());
  fs::path base = cartella.parent_path();
  // Only the compute units travel this way: the loader builds its own configuration.
  auto unita = c.computeUnits;

  std::map<std::string, std::shared_ptr<mlcore::Model>> modelli;
  try {
    modelli = hub.loadModels(nomi, base, unita);
  } catch (...) {
    auto e = std::current_exception();
    AppLogger log("DownloadUtils");
    std::string testo = fondamenta::descrizioneDi(e);
    if (hub.offlineMode && hub.offlineMode()) {
      log.warning("Offline mode: load failed and re-download blocked. " + testo);
      throw;
    }
    if (hub.isCancellation && hub.isCancellation(e)) {
      log.info("Load cancelled; preserving model cache. " + testo);
      throw;
    }
    if (hub.isTransientNetworkError && hub.isTransientNetworkError(e)) {
      log.warning("Load failed with transient network error; preserving model cache for resume. " + testo);
      throw;
    }
    log.warning("First load failed: " + testo);
    std::string elenco;
    for (const auto& n : nomi) elenco += (elenco.empty() ? "" : ", ") + n;
    log.info("Deleting " + elenco + " and re-downloading…");
    if (hub.deleteCorruptedCacheEntries) hub.deleteCorruptedCacheEntries(base / kDiarizerRepoFolder, nomi);
    try {
      modelli = hub.loadModels(nomi, base, unita);
    } catch (...) {
      auto f = std::current_exception();
      if (!(hub.isCancellation && hub.isCancellation(f)) && hub.diagnoseLoadFailure) hub.diagnoseLoadFailure(base);
      throw;
    }
  }
  auto s = modelli.find(kSegmentationModelName);
  auto w = modelli.find(kEmbeddingModelName);
  if (s == modelli.end() || w == modelli.end() || !s->second || !w->second)
    throw DiarizerError(DiarizerError::modelDownloadFailed);
  DiarizerModels m;
  m.segmentationModel = s->second;
  m.embeddingModel = w->second;
  m.compilationDuration = secondiDa(inizio);
  return m;
}

}  // namespace sonetrakit
