#pragma once
// Everything the Nemotron 3 diarizer takes from disk and allocates once: the
// model (monolithic or split-graph export), the learned silence embedding, the
// split graph's pre-encode projection, the fixed-shape inputs refilled in place
// and the output backings; where the files live, how a cached copy from another
// weights release is dropped, and how missing files come from the hub.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Config.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

inline constexpr const char* kNemotron3WeightsRelease = "ga-2026-09-23";
inline constexpr const char* kNemotron3WeightsMarker = ".sonetrakit-nemotron3-weights";
inline constexpr const char* kNemotron3SilenceFile = "learnable_sil_emb.bin";
inline constexpr const char* kNemotron3ProjectionFile = "pre_encode_proj_t.bin";

class Nemotron3Models {
 public:
  struct Output {
    std::vector<float> predictions;         // cache, FIFO, window rows; numSpeakers each
    std::vector<float> highResPredictions;  // the same, upsampleFactor rows per frame
    std::vector<float> chunkEmbeddings;     // chunkTotalFrames rows of preEncoderDims
    int chunkLength = 0;
    double inputPrepSeconds = 0, predictSeconds = 0, readbackSeconds = 0;
  };

  Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<piattaforma::mlcore::Model> model,
                  std::vector<float> silenceEmbedding, std::optional<std::vector<float>> preEncodeProjection,
                  double loadDuration);

  // The repository's model and side files into the models folder (the given one or
  // the package's), fetching only what is missing, then loaded.
  static fondamenta::Compito<Nemotron3Models> downloadAndLoad(
      Nemotron3Config config, std::optional<std::filesystem::path> baseFolder = std::nullopt,
      piattaforma::mlcore::ComputeUnits computeUnits = piattaforma::mlcore::ComputeUnits::all,
      ProgressHandler progress = {});
  // The model `modelFileName` and its side files straight from `folder`.
  static Nemotron3Models load(const Nemotron3Config& config, const std::filesystem::path& folder,
                              piattaforma::mlcore::ComputeUnits computeUnits = piattaforma::mlcore::ComputeUnits::all);
  static Nemotron3Models loadModel(const Nemotron3Config& config, const std::filesystem::path& modelLocation,
                                   const std::filesystem::path& sideFileFolder,
                                   piattaforma::mlcore::ComputeUnits computeUnits);
  // Deletes a repository folder whose weights marker names another release.
  static void checkWeightsRevision(const std::filesystem::path& repositoryFolder);

  Output run(std::span<const float> features, int melLength, const Nemotron3StreamingState& state,
             const Nemotron3Config& config);
  Output runSplit(std::span<const float> features, int melLength, const Nemotron3StreamingState& state,
                  const Nemotron3Config& config);
  // With the output backings; once Core ML refuses them, without them for good.
  std::shared_ptr<piattaforma::mlcore::FeatureProvider> predict(const piattaforma::mlcore::FeatureProvider& inputs);
  static std::vector<float> readFloats(const piattaforma::mlcore::MultiArray& array);

  const std::shared_ptr<piattaforma::mlcore::Model>& model() const { return model_; }
  const std::vector<float>& silenceEmbedding() const { return silenceEmbedding_; }
  const std::optional<std::vector<float>>& preEncodeProjection() const { return preEncodeProjection_; }
  double compilationDuration() const { return compilationDuration_; }
  const piattaforma::mlcore::PredictionOptions& predictionOptions() const { return predictionOptions_; }
  using Array = std::shared_ptr<piattaforma::mlcore::MultiArray>;
  Array chunkArray, chunkLengthArray, spkcacheArray, spkcacheLengthArray, fifoArray, fifoLengthArray;
  Array packedArray, attnBiasArray, outputMaskArray;
  Array predsBacking, hiresBacking, embsBacking;

 private:
  std::shared_ptr<piattaforma::mlcore::Model> model_;
  std::vector<float> silenceEmbedding_;
  std::optional<std::vector<float>> preEncodeProjection_;
  double compilationDuration_ = 0;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
  piattaforma::mlcore::PredictionOptions predictionOptions_;
};

}  // namespace sonetrakit
