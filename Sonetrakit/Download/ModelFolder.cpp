#include "Sonetrakit/Download/ModelFolder.hpp"

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit::ModelFolder {

namespace fs = std::filesystem;

bool modelsExist(const fs::path& folder, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (!fs::exists(folder / n)) return false;
  return true;
}

fondamenta::Compito<fs::path> download(Repo repo, std::string family, std::vector<std::string> names, bool force,
                                       ProgressHandler progress, const AppLogger& logger) {
  const fs::path modelli = MLModelConfigurationUtils::defaultModelsDirectory();
  const fs::path cartella = modelli / folderName(repo);
  if (force) {
    std::error_code ec;
    fs::remove_all(cartella, ec);
  } else if (modelsExist(cartella, names)) {
    logger.info(family + " models already present at: " + cartella.string());
    co_return cartella;
  }
  logger.info("Downloading " + family + " models from HuggingFace...");
  co_return co_await fetchRepository(repo, std::nullopt, std::move(progress));
}

fondamenta::Compito<fs::path> fetchRepository(Repo repo, std::optional<std::string> variant, ProgressHandler progress) {
  const fs::path modelli = MLModelConfigurationUtils::defaultModelsDirectory();
  NameSet tutti = ModelNames::requiredModelNames(repo, variant);
  auto scaricamento = ModelHub::downloadRepo(descriptorOf(repo), modelli, std::move(tutti), DownloadConfig::defaults(),
                                             std::move(progress));
  co_await std::move(scaricamento);
  co_return modelli / folderName(repo);
}

std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name, const fs::path& folder,
                                                      const piattaforma::mlcore::ModelConfiguration& configuration,
                                                      const std::string& family) {
  using piattaforma::mlcore::Model;
  if (fs::exists(folder / (name + ".mlmodelc"))) return Model::load(folder / (name + ".mlmodelc"), configuration);
  if (fs::exists(folder / (name + ".mlpackage")))
    return Model::loadCompilingTemporarily(folder / (name + ".mlpackage"), configuration);
  throw ASRError::processingFailed(family + " model not found: " + name);
}

std::shared_ptr<piattaforma::mlcore::MultiArray> waveformFeatures(const piattaforma::mlcore::Model& preprocessor,
                                                                  const std::vector<float>& samples,
                                                                  const std::string& family) {
  namespace mlcore = piattaforma::mlcore;
  auto onda = mlcore::MultiArray::make({1, static_cast<std::int64_t>(samples.size())}, mlcore::DataType::Float32);
  for (std::size_t i = 0; i < samples.size(); ++i) onda->setLinear(static_cast<std::int64_t>(i), samples[i] * 32768.0f);
  auto uscite = preprocessor.predict(mlcore::DictionaryFeatureProvider({{"waveform", mlcore::FeatureValue::make(onda)}}));
  auto v = uscite->featureValue("features");
  auto caratteristiche = v ? v->multiArray() : nullptr;
  if (!caratteristiche) throw ASRError::processingFailed(family + " preprocessor produced no `features`");
  return caratteristiche;
}

}  // namespace sonetrakit::ModelFolder
