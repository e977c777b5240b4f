#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace sonetrakit {

namespace fs = std::filesystem;

namespace {

// The user's Application Support: the data folder of the desktop's base
// directories. Without HOME the account's home folder stands in.
fs::path configurazioneSupportoApplicazioni() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  const char* h = std::getenv("HOME");
  if (!h || !*h) {
    const passwd* pw = ::getpwuid(::getuid());
    h = pw && pw->pw_dir ? pw->pw_dir : "/";
  }
  return fs::path(h) / ".local" / "share";
}

}  // namespace

fs::path MLModelConfigurationUtils::defaultModelsDirectory() {
  return configurazioneSupportoApplicazioni() / "Sonetrakit" / "Models";
}

fs::path MLModelConfigurationUtils::defaultModelsDirectory(std::string_view repoFolderName) {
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
  return model.predictAsync(inference, std::move(input), std::move(options));
}

}  // namespace sonetrakit
