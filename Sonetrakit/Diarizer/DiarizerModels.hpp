#pragma once
// The two models of the segmentation-and-embedding diarizer, how they are
// obtained (from the hub's cache with one recovery attempt, or from two bundles
// the caller has), and the error every diarizer component throws.
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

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

// The file names the two models are looked up by.
inline const std::string kSegmentationModelName{ModelNames::Diarizer::segmentation};
inline const std::string kEmbeddingModelName{ModelNames::Diarizer::embedding};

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

  // Through the package's download and cache: the cache checked, the repository
  // fetched when needed (never when it has no Linux form), both models loaded
  // with the configuration's compute units; after a failure the cache may be to
  // blame for, the two entries deleted and one more attempt.
  static fondamenta::Compito<DiarizerModels> download(
      ModelCacheAccess& access, std::optional<std::filesystem::path> folder = std::nullopt,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt);
  // The same over the model hub, with the diarizer's download settings.
  static fondamenta::Compito<DiarizerModels> download(
      std::optional<std::filesystem::path> folder = std::nullopt,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt,
      ProgressHandler progressHandler = {});
  static fondamenta::Compito<DiarizerModels> downloadIfNeeded(
      std::optional<std::filesystem::path> folder = std::nullopt,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt,
      ProgressHandler progressHandler = {}) {
    return download(std::move(folder), std::move(configuration), std::move(progressHandler));
  }
  // The download from a folder, the default one when none is given.
  static fondamenta::Compito<DiarizerModels> loadFrom(
      std::optional<std::filesystem::path> folder = std::nullopt,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt,
      ProgressHandler progressHandler = {}) {
    return download(folder ? std::move(folder) : std::optional(defaultModelsDirectory()), std::move(configuration),
                    std::move(progressHandler));
  }
  // The hub's settings for the diarizer's download.
  static DownloadConfig downloadConfig();
};

}  // namespace sonetrakit
