/*
 * Supplies the segmentation and embedding models as a pair, either from two local paths or through
 * the download cache, and builds the error texts of the diarizer. Both routes fall back to the
 * same default configuration and record the elapsed seconds in the returned struct. The download
 * overload without a cache access creates one and delegates to the other, which checks that both
 * models arrived.
 */
#include "Sonetrakit/Diarizer/DiarizerModels.hpp"

#include <cstdlib>
#include <thread>

#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace mlcore = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

// Only processingFailed puts the message in its text. The empty return is reached just for a value
// outside the enum; without a default label, compilers can warn when a new case lacks a text.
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

// The enum value goes to the base class, and errorCase() casts code() back to a Case, so
// reordering the enumerators changes the numeric codes.
DiarizerError::DiarizerError(Case c, const std::string& message)
    : DomainError("DiarizerError", c, testoErroreDiarizer(c, message)),
      message_(c == processingFailed ? message : std::string()) {}

const std::set<std::string>& DiarizerModels::requiredModelNames() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Initialization of a local static is thread-safe.
  static const std::set<std::string> nomi = [] {
    auto n = ModelNames::requiredModelNames(Repo::diarizer);
    return std::set<std::string>(n.begin(), n.end());
  }();
  return nomi;
}

fs::path DiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory(folderName(Repo::diarizer));
}

// hardware_concurrency() may return 0 when the count is unknown, which falls to one thread; 8
// cores give two and 2 cores give one.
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
  // A caller's configuration replaces the default as a whole; the two are not merged. Both models
  // are loaded with the same one, thread count included.
  auto c = configuration ? *configuration : defaultConfiguration();
  auto inizio = std::chrono::steady_clock::now();
  DiarizerModels m;
  m.segmentationModel = mlcore::Model::load(localSegmentationModel, c);
  m.embeddingModel = mlcore::Model::load(localEmbeddingModel, c);
  m.compilationDuration = secondiDa(inizio);
  return m;
}

// Used by the overload that creates its own access; one passed in by the caller is not given these
// settings.
DownloadConfig DiarizerModels::downloadConfig() {
  DownloadConfig c;
  c.timeout = 1800;
  c.minStallBytes = 1048576;
  c.stallWindow = 120;
  c.maxConcurrentFiles = 4;
  return c;
}

// `access` is held by reference across a suspension, so it must outlive the returned task.
fondamenta::Compito<DiarizerModels> DiarizerModels::download(ModelCacheAccess& access, std::optional<fs::path> folder,
                                                             std::optional<mlcore::ModelConfiguration> configuration) {
  AppLogger("DiarizerModels").info("Checking for diarizer models...");
  auto inizio = std::chrono::steady_clock::now();
  // Only the parent of this path reaches the loader: a/b/c is passed on as a/b. With a trailing
  // slash, a/b/c/ would be passed on as a/b/c.
  fs::path cartella = folder ? *folder : defaultModelsDirectory();
  auto c = configuration ? *configuration : defaultConfiguration();
  std::vector<std::string> nomi(requiredModelNames().begin(), requiredModelNames().end());
  // The loader appends the repository's folder itself; only the compute units travel this way.
  auto modelli = co_await ModelHub::loadModelsWithRecovery(access, Repo::diarizer, nomi, cartella.parent_path(),
                                                           c.computeUnits, std::nullopt);
  // Both entries must exist and be non-null, because DiarizerManager dereferences the segmentation
  // model without a check. Exceptions from the loader itself pass through unchanged.
  auto s = modelli.find(kSegmentationModelName);
  auto w = modelli.find(kEmbeddingModelName);
  if (s == modelli.end() || w == modelli.end() || !s->second || !w->second)
    throw DiarizerError(DiarizerError::modelDownloadFailed);
  DiarizerModels m;
  m.segmentationModel = s->second;
  m.embeddingModel = w->second;
  m.compilationDuration = secondiDa(inizio);
  co_return m;
}

fondamenta::Compito<DiarizerModels> DiarizerModels::download(std::optional<fs::path> folder,
                                                             std::optional<mlcore::ModelConfiguration> configuration,
                                                             ProgressHandler progressHandler) {
  // The access lives in this coroutine's frame. Awaiting the inner task, instead of handing it
  // back, keeps the access alive until the download has finished.
  HubModelCacheAccess access(downloadConfig(), std::move(progressHandler));
  co_return co_await download(access, std::move(folder), std::move(configuration));
}

}  // namespace sonetrakit
