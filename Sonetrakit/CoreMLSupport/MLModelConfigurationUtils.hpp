#pragma once
// Where the package keeps its models, and the model configuration every model
// owner builds the same way.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"

namespace sonetrakit {

struct MLModelConfigurationUtils {
  // Application Support ($XDG_DATA_HOME, else ~/.local/share) + "Sonetrakit" +
  // "Models"; with a repository's folder name, that folder inside it (a name
  // with a slash lands one level deeper). Touches nothing on disk.
  static std::filesystem::path defaultModelsDirectory();
  static std::filesystem::path defaultModelsDirectory(std::string_view repoFolderName);

  // Low-precision accumulation allowed, the given compute units, defaults otherwise.
  static piattaforma::mlcore::ModelConfiguration makeConfiguration(piattaforma::mlcore::ComputeUnits units);
};

// The model's prediction on the caller's inference executor; its result or its
// error unchanged.
fondamenta::Compito<std::shared_ptr<piattaforma::mlcore::FeatureProvider>> predictionAsync(
    const piattaforma::mlcore::Model& model, fondamenta::Esecutore& inference,
    std::shared_ptr<const piattaforma::mlcore::FeatureProvider> input,
    piattaforma::mlcore::PredictionOptions options = {});

}  // namespace sonetrakit
