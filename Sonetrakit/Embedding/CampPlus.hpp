#pragma once
// The CAM++ voice print: a preprocessor turns the scaled waveform into 80-bin
// feature frames, each bin's mean over time is removed, and the network gives a
// 192-value embedding normalised to unit length (dot product = cosine).
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

struct CampPlusModels {
  std::shared_ptr<piattaforma::mlcore::Model> preprocessor;
  std::shared_ptr<piattaforma::mlcore::Model> model;

  // Models folder + "campplus", fetched whole unless both models are there.
  static fondamenta::Compito<std::filesystem::path> download(bool force = false, ProgressHandler progressHandler = {});
  static bool modelsExist(const std::filesystem::path& folder);
  // The preprocessor on the CPU, the network on CPU and GPU; a package is
  // compiled for this load only. The first failure is thrown.
  static CampPlusModels load(const std::filesystem::path& folder);
  static fondamenta::Compito<CampPlusModels> downloadAndLoad(ProgressHandler progressHandler = {});
};

// Embeddings of one embedder run one at a time.
class CampPlusEmbedder {
 public:
  static constexpr int embeddingDimension = 192;

  explicit CampPlusEmbedder(CampPlusModels models) : models_(std::move(models)) {}
  static fondamenta::Compito<std::shared_ptr<CampPlusEmbedder>> load(ProgressHandler progressHandler = {});

  std::vector<float> embed(const std::vector<float>& samples);
  std::vector<float> embedding(const std::filesystem::path& audioURL);
  // The dot product over the common length; 0 when the first is empty.
  static float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);

 private:
  CampPlusModels models_;
  std::mutex serie_;
};

// Each bin's (last dimension's) mean over the frames (second dimension) removed in
// place, summed in double precision, through the array's strides. Nothing for no frames.
void removeBinMeans(piattaforma::mlcore::MultiArray& features);

}  // namespace sonetrakit
