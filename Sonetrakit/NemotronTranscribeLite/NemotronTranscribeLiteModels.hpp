#pragma once
// The windowed CTC recogniser's model set: encoder, CTC head, vocabulary and the
// two tables of the model's own mel front end (analysis window, filterbank),
// loaded whole and size-checked, or not at all.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

struct NemotronTranscribeLiteModels {
  std::shared_ptr<piattaforma::mlcore::Model> encoder;
  std::shared_ptr<piattaforma::mlcore::Model> ctcHead;
  std::vector<std::string> vocabulary;  // index = token id
  std::vector<float> melWindow;         // 400 values
  std::vector<float> melFilterbank;     // 128 rows of 257, row after row

  static constexpr piattaforma::mlcore::ComputeUnits defaultComputeUnits =
      piattaforma::mlcore::ComputeUnits::cpuAndNeuralEngine;

  static std::filesystem::path defaultModelsDirectory();
  // The repository folder's five files; the first error ends the load.
  static NemotronTranscribeLiteModels load(const std::filesystem::path& folder,
                                           piattaforma::mlcore::ComputeUnits computeUnits = defaultComputeUnits);
  // The repository folder in the models folder, fetched when incomplete, loaded,
  // and fetched once more when the cached copy is what fails to load.
  static fondamenta::Compito<NemotronTranscribeLiteModels> downloadAndLoad(
      piattaforma::mlcore::ComputeUnits computeUnits = defaultComputeUnits, ProgressHandler progressHandler = {});
  // folder/`path`, else the package of the same stem compiled for this load only;
  // else ASRError.processingFailed naming `path` as given.
  static std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& path,
                                                               const std::filesystem::path& folder,
                                                               const piattaforma::mlcore::ModelConfiguration& config);
  // A JSON array of strings, nothing else.
  static std::vector<std::string> loadVocabulary(const std::filesystem::path& file);
  // Raw little-endian 32-bit floats.
  static std::vector<float> loadFloatTable(const std::filesystem::path& file);
};

}  // namespace sonetrakit
