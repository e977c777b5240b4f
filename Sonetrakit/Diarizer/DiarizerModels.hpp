#pragma once
// The two models of the segmentation-and-embedding diarizer, how they are
// obtained (from the hub's cache with one recovery attempt, or from two bundles
// the caller has), and the error every diarizer component throws.
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Model.hpp"

namespace sonetrakit {

class DiarizerError : public piattaforma::mlcore::DomainError {
 public:
  enum Case {
    processingFailed,
    notInitialized,
    modelDownloadFailed,
    modelCompilationFailed,
    embeddingExtractionFailed,
    invalidAudioData,
    memoryAllocationFailed,
    invalidArrayBounds,
  };
  static DiarizerError processing(const std::string& message) { return DiarizerError(processingFailed, message); }
  explicit DiarizerError(Case c, const std::string& message = {});
  Case errorCase() const { return static_cast<Case>(code()); }
  // The payload of processingFailed (empty for the other cases).
  const std::string& message() const { return message_; }
  std::string errorDescription() const { return descrizione(); }

 private:
  std::string message_;
};

// Stage names the diarizer logs and looks its models up by.
inline constexpr const char* kSegmentationModelName = "pyannote_segmentation.mlmodelc";
inline constexpr const char* kEmbeddingModelName = "wespeaker_v2.mlmodelc";

struct DiarizerModels {
  std::shared_ptr<piattaforma::mlcore::Model> segmentationModel;
  std::shared_ptr<piattaforma::mlcore::Model> embeddingModel;
  // Seconds spent obtaining the pair (download and loading included).
  double compilationDuration = 0;

  static const std::set<std::string>& requiredModelNames();
  // The package's models folder with the repository's local folder appended.
  static std::filesystem::path defaultModelsDirectory();
  // Low-precision accumulation allowed; compute units .cpuAndNeuralEngine when the
  // environment holds CI (any value), else .all; few intra-op threads, so that a
  // diarization leaves cores to recording and the interface.
  static piattaforma::mlcore::ModelConfiguration defaultConfiguration();

  // Loads two bundles already on disk; the first load error is passed on unchanged.
  static DiarizerModels load(const std::filesystem::path& localSegmentationModel,
                             const std::filesystem::path& localEmbeddingModel,
                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt);

  // What the hub download needs from the package's download and cache code.
  struct Hub {
    // Cache check, download when needed, load of the named bundles under
    // baseFolder/<repository folder> with the compute units; file name → model.
    std::function<std::map<std::string, std::shared_ptr<piattaforma::mlcore::Model>>(
        const std::vector<std::string>& names, const std::filesystem::path& baseFolder,
        piattaforma::mlcore::ComputeUnits units)>
        loadModels;
    std::function<void(const std::filesystem::path& cacheFolder, const std::vector<std::string>& names)>
        deleteCorruptedCacheEntries;
    // Logs whether a fresh download could help; never fails.
    std::function<void(const std::filesystem::path& baseFolder)> diagnoseLoadFailure;
    std::function<bool()> offlineMode;
    std::function<bool(const std::exception_ptr&)> isCancellation;
    std::function<bool(const std::exception_ptr&)> isTransientNetworkError;
  };

  // Through the hub: one load, and after a failure the cache may be to blame
  // for, the named entries deleted and one more load.
  static DiarizerModels download(const Hub& hub, std::optional<std::filesystem::path> folder = std::nullopt,
                                 std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt);
  static DiarizerModels downloadIfNeeded(const Hub& hub, std::optional<std::filesystem::path> folder = std::nullopt,
                                         std::optional<piattaforma::mlcore::ModelConfiguration> configuration =
                                             std::nullopt) {
    return download(hub, std::move(folder), std::move(configuration));
  }
  static DiarizerModels load(const Hub& hub, std::optional<std::filesystem::path> folder = std::nullopt,
                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt) {
    return download(hub, folder ? std::move(folder) : std::optional(defaultModelsDirectory()),
                    std::move(configuration));
  }
};

// The repository's hub name and its local folder.
inline constexpr const char* kDiarizerRepoName = "speaker-diarization-coreml";
inline constexpr const char* kDiarizerRepoFolder = "speaker-diarization";

}  // namespace sonetrakit
