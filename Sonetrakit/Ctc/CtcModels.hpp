#pragma once
// The CTC model set of vocabulary boosting: a mel-spectrogram model, an audio
// encoder with a CTC head and the token vocabulary, in two variants; download
// into the model cache, load through the shared loader with its recovery, or
// read straight from a folder.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit {

enum class CtcModelVariant { ctc110m, ctc06b };

namespace CtcModelVariants {
inline constexpr CtcModelVariant allCases[] = {CtcModelVariant::ctc110m, CtcModelVariant::ctc06b};
std::string rawValue(CtcModelVariant v);
std::optional<CtcModelVariant> fromRawValue(std::string_view raw);
std::string displayName(CtcModelVariant v);
Repo repo(CtcModelVariant v);
}  // namespace CtcModelVariants

struct CtcModels {
  using ModelRef = std::shared_ptr<piattaforma::mlcore::Model>;
  ModelRef melSpectrogram;
  ModelRef encoder;
  piattaforma::mlcore::ModelConfiguration configuration;
  std::map<int, std::string> vocabulary;
  CtcModelVariant variant = CtcModelVariant::ctc110m;

  static constexpr std::string_view melSpectrogramFile = "MelSpectrogram.mlmodelc";
  static constexpr std::string_view audioEncoderFile = "AudioEncoder.mlmodelc";

  // cpuAndNeuralEngine for the encoder, cpuOnly for the mel model; both allow
  // low-precision accumulation.
  static piattaforma::mlcore::ModelConfiguration defaultConfiguration();
  static piattaforma::mlcore::ModelConfiguration melSpectrogramConfiguration();

  static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);
  static bool modelsExist(const std::filesystem::path& folder);
  // Ids written as decimal integers; other members skipped; not an object of
  // strings gives an empty vocabulary.
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);

  // The models are fetched into the repository's folder inside the given
  // folder's parent. With `force`, that repository folder alone is removed
  // first: a given folder that holds other things keeps them.
  static fondamenta::Compito<std::filesystem::path> download(ModelCacheAccess& access,
                                                             std::optional<std::filesystem::path> folder,
                                                             CtcModelVariant variant, bool force);
  static fondamenta::Compito<CtcModels> load(ModelCacheAccess& access, std::filesystem::path folder,
                                             CtcModelVariant variant);
  static fondamenta::Compito<CtcModels> downloadAndLoad(ModelCacheAccess& access,
                                                        std::optional<std::filesystem::path> folder,
                                                        CtcModelVariant variant);
  // The same over the real hub with the package's download settings.
  static fondamenta::Compito<std::filesystem::path> download(std::optional<std::filesystem::path> folder,
                                                             CtcModelVariant variant, bool force);
  static fondamenta::Compito<CtcModels> load(std::filesystem::path folder, CtcModelVariant variant);
  static fondamenta::Compito<CtcModels> downloadAndLoad(std::optional<std::filesystem::path> folder,
                                                        CtcModelVariant variant);

  // Straight from the folder, no cache, download or recovery. A model that does
  // not load is compiled into a temporary folder, loaded from there, and the
  // temporary copy removed: the folder stays as it was.
  static CtcModels loadDirectly(const std::filesystem::path& folder, CtcModelVariant variant);
};

}  // namespace sonetrakit
