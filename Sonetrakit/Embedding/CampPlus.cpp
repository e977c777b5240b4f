/*
 * Turns speech audio into a voice print with two models run one after the other. CampPlusModels
 * fetches and opens the pair, and CampPlusEmbedder owns it and does the work. Samples go through
 * the preprocessor, removeBinMeans adjusts the features in place, the network produces the
 * embedding, and the result is scaled to unit length. That scaling is what lets cosineSimilarity
 * use a plain dot product.
 */
#include "Sonetrakit/Embedding/CampPlus.hpp"

#include <algorithm>
#include <cmath>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

// Built on first use, so nothing depends on the order in which static objects are initialised.
const AppLogger& registroCampPlus() {
  static const AppLogger r("CampPlusModels");
  return r;
}

constexpr const char* kCampPlusFamiglia = "CAM++";
// load opens the models under these two names, while download and modelsExist use the catalogue's
// names. A rename has to reach both places.
const char* const kPreprocessore = "CamPlusPreprocessor_v2";
const char* const kRete = "CamPlusPlus_v2";

std::vector<std::string> nomiCampPlus() {
  return {std::string(ModelNames::CampPlus::preprocessor), std::string(ModelNames::CampPlus::model)};
}

}  // namespace

fondamenta::Compito<fs::path> CampPlusModels::download(bool force, ProgressHandler progressHandler) {
  co_return co_await ModelFolder::download(Repo::campPlus, kCampPlusFamiglia, nomiCampPlus(), force,
                                           std::move(progressHandler), registroCampPlus());
}

bool CampPlusModels::modelsExist(const fs::path& folder) { return ModelFolder::modelsExist(folder, nomiCampPlus()); }

// If the second model fails to load, the exception also discards the first, so a returned value
// holds the result of both loads.
CampPlusModels CampPlusModels::load(const fs::path& folder) {
  mlcore::ModelConfiguration cpu, gpu;
  cpu.computeUnits = mlcore::ComputeUnits::cpuOnly;
  gpu.computeUnits = mlcore::ComputeUnits::cpuAndGPU;
  CampPlusModels m;
  m.preprocessor = ModelFolder::loadModel(kPreprocessore, folder, cpu, kCampPlusFamiglia);
  m.model = ModelFolder::loadModel(kRete, folder, gpu, kCampPlusFamiglia);
  registroCampPlus().info("Loaded CAM++ speaker-embedding models");
  return m;
}

// The folder returned by download is the one load opens, so the two steps cannot disagree about
// the location.
fondamenta::Compito<CampPlusModels> CampPlusModels::downloadAndLoad(ProgressHandler progressHandler) {
  auto cartella = co_await download(false, std::move(progressHandler));
  co_return load(cartella);
}

fondamenta::Compito<std::shared_ptr<CampPlusEmbedder>> CampPlusEmbedder::load(ProgressHandler progressHandler) {
  auto modelli = co_await CampPlusModels::downloadAndLoad(std::move(progressHandler));
  // Held through a shared pointer because the embedder contains a mutex and so can be neither
  // copied nor moved.
  co_return std::make_shared<CampPlusEmbedder>(std::move(modelli));
}

// Works on index 0 of the first dimension. A bin holding 1, 2, 3 over three frames has mean 2 and
// becomes -1, 0, 1. Returning early when there are no frames also avoids a division by zero.
void removeBinMeans(mlcore::MultiArray& f) {
  const auto& forma = f.shape();
  if (forma.size() != 3 || forma[1] < 1) return;
  const std::int64_t t = forma[1], bins = forma[2];
  for (std::int64_t b = 0; b < bins; ++b) {
    double somma = 0;
    for (std::int64_t i = 0; i < t; ++i) somma += f.get({0, i, b});
    const float media = static_cast<float>(somma / static_cast<double>(t));
    for (std::int64_t i = 0; i < t; ++i) f.set({0, i, b}, static_cast<float>(f.get({0, i, b})) - media);
  }
}

std::vector<float> CampPlusEmbedder::embed(const std::vector<float>& samples) {
  // Held until return, so both predictions and the scaling of one call finish before the next call
  // starts.
  std::lock_guard blocco(serie_);
  auto caratteristiche = ModelFolder::waveformFeatures(*models_.preprocessor, samples, kCampPlusFamiglia);
  // A wrong rank has to be thrown here, because removeBinMeans would return silently and leave the
  // features unchanged.
  if (caratteristiche->dataType() != mlcore::DataType::Float32 || caratteristiche->shape().size() != 3)
    throw ASRError::processingFailed("CAM++ preprocessor features: expected float32 [1, T, 80], got " +
                                     mlcore::dataTypeName(caratteristiche->dataType()) + " " +
                                     mlcore::shapeText(caratteristiche->shape()));
  removeBinMeans(*caratteristiche);
  auto uscita =
      models_.model->predict(mlcore::DictionaryFeatureProvider({{"feats", mlcore::FeatureValue::make(caratteristiche)}}));
  auto e = uscita->featureValue("embedding");
  auto impronta = e ? e->multiArray() : nullptr;
  if (!impronta) throw ASRError::processingFailed("CAM++ produced no `embedding`");
  std::vector<float> r(static_cast<std::size_t>(impronta->count()));
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<float>((*impronta)[static_cast<std::int64_t>(i)]);
  if (r.empty()) return r;
  float quadrati = 0;
  for (float x : r) quadrati += x * x;
  // An output of 3, 4 has norm 5 and becomes 0.6, 0.8. The floor keeps an all-zero embedding at
  // zero instead of dividing by zero and filling it with NaN.
  const float norma = std::max(std::sqrt(quadrati), 1e-9f);
  for (float& x : r) x /= norma;
  return r;
}

// The file is converted before embed takes the lock, so decoding a long file does not hold up
// other callers.
std::vector<float> CampPlusEmbedder::embedding(const fs::path& audioURL) {
  return embed(AudioConverter().resampleAudioFile(audioURL));
}

// Equals the cosine only for unit-length inputs such as embed returns: {0.6, 0.8} and {0.8, 0.6}
// give 0.96. Other vectors give their raw dot product.
float CampPlusEmbedder::cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.empty()) return 0;
  float s = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace sonetrakit
