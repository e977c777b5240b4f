#pragma once
// The offline transducer's model sets: the ten versions with their repositories,
// files, blank ids and traits; bringing a version's files into the cache (with
// its revision marker and vocabulary) and loading them with one recovery from a
// damaged cache; the vocabulary reader; the encoder ladder of a multi-function
// encoder; and a local load that touches no network.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Tdt/AsrModelsError.hpp"
#include "Sonetrakit/Tdt/TdtTypes.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

namespace sonetrakit {

// Per-version values: pure functions of the case.
namespace AsrModelVersions {
const std::vector<AsrModelVersion>& all();
Repo repo(AsrModelVersion v);
int blankId(AsrModelVersion v);
int decoderLayers(AsrModelVersion v);
int encoderHiddenSize(AsrModelVersion v);
bool hasFusedEncoder(AsrModelVersion v);
// None for the fused front end.
std::optional<std::string> encoderFileName(AsrModelVersion v, ParakeetEncoderPrecision p);
std::string decoderFileName(AsrModelVersion v);
std::string jointFileName(AsrModelVersion v);
std::string vocabularyFileName(AsrModelVersion v);
NameSet requiredModelNames(AsrModelVersion v, ParakeetEncoderPrecision p);
// The variant handed to the download services: v3 only.
std::optional<std::string> variant(AsrModelVersion v, ParakeetEncoderPrecision p);
// Local folder under the models root.
std::string localFolderName(AsrModelVersion v);
// The revision a version asks for before the registry's overrides.
std::string defaultRevision(AsrModelVersion v);
// The versions that once needed a newer OS: the check passes on Linux, whose
// model layer has every capability the design names.
void checkOSSupport(AsrModelVersion v);
}  // namespace AsrModelVersions

struct AsrModels {
  using ModelRef = std::shared_ptr<piattaforma::mlcore::Model>;
  ModelRef encoder;  // none for the fused front end
  ModelRef preprocessor;
  ModelRef decoder;
  ModelRef joint;
  ModelRef ctcHead;
  std::vector<EncoderLadderFunction> encoderLadder;
  piattaforma::mlcore::ModelConfiguration configuration;
  std::map<int, std::string> vocabulary;
  AsrModelVersion version = AsrModelVersion::v3;

  bool usesSplitFrontend() const { return version != AsrModelVersion::tdtCtc110m; }
  // What the manager's window stage runs.
  TdtModelSet modelSet() const;

  static const NameSet& v2RequiredModelNames();
  static piattaforma::mlcore::ModelConfiguration defaultConfiguration();
  // cpuOnly when the environment holds "CI" (any value), else cpuAndNeuralEngine.
  static piattaforma::mlcore::ModelConfiguration optimizedConfiguration(bool allowLowPrecisionAccumulationOnGPU);
  static piattaforma::mlcore::PredictionOptions optimizedPredictionOptions();
  static std::filesystem::path defaultCacheDirectory(AsrModelVersion v);
  static piattaforma::mlcore::ComputeUnits resolveEncoderComputeUnits(
      AsrModelVersion v, piattaforma::mlcore::ComputeUnits base,
      std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
  static std::optional<AsrModelVersion> inferVersion(const std::filesystem::path& folder);
  // "cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine".
  static std::string computeUnitsName(piattaforma::mlcore::ComputeUnits u);

  // Brings the version's files into its folder under the directory's parent
  // and checks that each network loads. `force` removes that version folder
  // only, never the directory the caller named when it is another folder.
  static fondamenta::Compito<std::filesystem::path> download(
      ModelCacheAccess& access, std::optional<std::filesystem::path> directory, bool force, AsrModelVersion v,
      ParakeetEncoderPrecision precision, std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
  static bool modelsExist(const std::filesystem::path& directory, AsrModelVersion v,
                          ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8);
  static bool modelsExist(const std::filesystem::path& directory);
  static std::map<int, std::string> loadVocabulary(AsrModelVersion v, const std::filesystem::path& directory);
  static std::map<int, std::string> parseVocabulary(const std::filesystem::path& file);
  // Never fails: every problem gives fewer rungs.
  static std::vector<EncoderLadderFunction> loadEncoderLadder(const std::filesystem::path& encoder,
                                                              piattaforma::mlcore::ComputeUnits units,
                                                              const ModelRef& loadedEncoder);
  static AsrModels loadLocal(const std::filesystem::path& directory, AsrModelVersion v,
                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration,
                             ParakeetEncoderPrecision precision,
                             std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
  static ModelRef loadModel(const std::string& fileName, const std::filesystem::path& directory,
                            piattaforma::mlcore::ComputeUnits units,
                            const piattaforma::mlcore::ModelConfiguration& base);
  static fondamenta::Compito<AsrModels> load(ModelCacheAccess& access, std::filesystem::path directory,
                                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration,
                                             AsrModelVersion v, ParakeetEncoderPrecision precision,
                                             std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
  // From the version's default folder, int8 precision.
  static fondamenta::Compito<AsrModels> load(ModelCacheAccess& access, AsrModelVersion v,
                                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration,
                                             std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
  // v3 at int8, from the folder or v3's default one.
  static fondamenta::Compito<AsrModels> load(ModelCacheAccess& access, std::optional<std::filesystem::path> directory,
                                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration,
                                             std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
  static fondamenta::Compito<AsrModels> downloadAndLoad(
      ModelCacheAccess& access, std::optional<std::filesystem::path> directory,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration, AsrModelVersion v,
      ParakeetEncoderPrecision precision, std::optional<piattaforma::mlcore::ComputeUnits> encoderComputeUnits);
};

}  // namespace sonetrakit
