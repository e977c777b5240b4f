#pragma once
// The offline diarizer's four models and the PLDA psi vector, loaded from the
// "speaker-diarization" folder of a models folder.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit {

using ModelPtr = std::shared_ptr<piattaforma::mlcore::Model>;

// The repository's folder under a models folder (its hub name less "-coreml").
inline constexpr const char* kOfflineDiarizerFolder = "speaker-diarization";

struct OfflineDiarizerModels {
  ModelPtr segmentationModel;
  ModelPtr fbankModel;
  ModelPtr embeddingModel;
  ModelPtr pldaRhoModel;
  std::vector<double> pldaPsi;
  double compilationDuration = 0;

  // Loads the main group (segmentation, embedding, PLDA) with the caller's
  // compute units (all when none are given) and the FBANK model on the CPU,
  // each group retried once after its files were found unusable; then psi.
  // The thread count of the given configuration applies to every model.
  static OfflineDiarizerModels load(std::optional<std::filesystem::path> baseFolder,
                                    std::optional<piattaforma::mlcore::ModelConfiguration> configuration);
  // The same through the package's model cache: missing files are downloaded
  // (never when the repository has no Linux form), and a group whose load fails
  // for a reason the cache may cause is deleted, fetched and loaded once more.
  static fondamenta::Compito<OfflineDiarizerModels> download(
      ModelCacheAccess& access, std::optional<std::filesystem::path> baseFolder,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration);
  // Over the real hub: 1800 s timeout, 1 MiB per 120 s stall window, 4 files at once.
  static fondamenta::Compito<OfflineDiarizerModels> download(
      std::optional<std::filesystem::path> baseFolder,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration, ProgressHandler progress = {});
  static std::vector<double> loadPldaPsi(const std::filesystem::path& baseFolder);
  // Standard Base64, characters outside the alphabet skipped; none when malformed.
  static std::optional<std::string> decodeBase64(std::string_view text);
};

}  // namespace sonetrakit
