/*
 * Builds the models folder path and a model configuration, and passes predictions through to the
 * model.
 */
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"

#include "Fondamenta/Percorsi.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;

fs::path MLModelConfigurationUtils::defaultModelsDirectory() {
  // Application Support is the user's data folder (without HOME, the account's home).
  return fondamenta::Percorsi::datiUtente() / "Sonetrakit" / "Models";
}

fs::path MLModelConfigurationUtils::defaultModelsDirectory(std::string_view repoFolderName) {
  // The name has to be relative: operator/ drops the left side when the right one is an absolute
  // path.
  return defaultModelsDirectory() / fs::path(repoFolderName);
}

piattaforma::mlcore::ModelConfiguration MLModelConfigurationUtils::makeConfiguration(
    piattaforma::mlcore::ComputeUnits units) {
  piattaforma::mlcore::ModelConfiguration c;
  c.allowLowPrecisionAccumulationOnGPU = true;
  c.computeUnits = units;
  return c;
}

fondamenta::Compito<std::shared_ptr<piattaforma::mlcore::FeatureProvider>> predictionAsync(
    const piattaforma::mlcore::Model& model, fondamenta::Esecutore& inference,
    std::shared_ptr<const piattaforma::mlcore::FeatureProvider> input, piattaforma::mlcore::PredictionOptions options) {
  // Not a coroutine itself: the task predictAsync returns is handed on as is, with input and
  // options moved into the call.
  return model.predictAsync(inference, std::move(input), std::move(options));
}

}  // namespace sonetrakit
