#pragma once
// The streaming Sortformer model with the inputs it is fed through (allocated
// once, aligned, refilled in place per call), the geometry it was exported with,
// and the whole-buffer feature loader that cuts a buffer's log-mel frames into
// chunks with their context.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit {

class SortformerModels {
 public:
  // The geometry the model file was exported for.
  struct EmbeddedConfig {
    int chunkLen = 0;
    int chunkLeftContext = 0;
    int chunkRightContext = 0;
    int fifoLen = 0;
    int spkcacheLen = 0;
    bool operator==(const EmbeddedConfig&) const = default;
  };
  struct MainModelOutput {
    std::vector<float> predictions;      // cache, FIFO, then chunk frames; 4 per frame
    std::vector<float> chunkEmbeddings;  // preEncoderDims per frame
    int chunkLength = 0;                 // valid chunk embedding frames
  };

  SortformerModels(const SortformerConfig& config, std::shared_ptr<piattaforma::mlcore::Model> mainModel,
                   double compilationDuration);

  // From a bundle on disk; the configuration's compute units unless given.
  static SortformerModels load(const SortformerConfig& config, const std::filesystem::path& mainModelPath,
                               std::optional<piattaforma::mlcore::ComputeUnits> computeUnits = std::nullopt);
  // The configuration's bundle from the hub repository into the models folder (the
  // given one or the package's default), with the loaders' recovery: a first failure
  // that is not offline, cancelled or transient deletes the bundle and loads once more.
  static fondamenta::Compito<SortformerModels> loadFromHub(
      ModelCacheAccess& access, SortformerConfig config, std::optional<std::filesystem::path> cacheDirectory,
      std::optional<piattaforma::mlcore::ComputeUnits> computeUnits = std::nullopt);
  static fondamenta::Compito<SortformerModels> loadFromHub(
      SortformerConfig config, std::optional<std::filesystem::path> cacheDirectory = std::nullopt,
      std::optional<piattaforma::mlcore::ComputeUnits> computeUnits = std::nullopt, ProgressHandler progress = {});
  // cpuOnly for the fp16 high-context heads on a machine under 8 GiB, all otherwise.
  static piattaforma::mlcore::ComputeUnits defaultComputeUnits(const SortformerConfig& config);
  static piattaforma::mlcore::ModelConfiguration defaultConfiguration();

  // From the model's metadata; none when a key is missing or not a whole decimal number.
  std::optional<EmbeddedConfig> embeddedConfig() const;

  MainModelOutput runMainModel(std::span<const float> chunk, int chunkLength, std::span<const float> spkcache,
                               int spkcacheLength, std::span<const float> fifo, int fifoLength) const;

  const std::shared_ptr<piattaforma::mlcore::Model>& mainModel() const { return mainModel_; }
  double compilationDuration() const { return compilationDuration_; }

 private:
  std::shared_ptr<piattaforma::mlcore::Model> mainModel_;
  double compilationDuration_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
  std::shared_ptr<piattaforma::mlcore::MultiArray> chunkArray_, fifoArray_, spkcacheArray_;
  std::shared_ptr<piattaforma::mlcore::MultiArray> chunkLengthArray_, fifoLengthArray_, spkcacheLengthArray_;
};

// A fixed Float32 model input refilled through its storage: as many values as
// fit, the rest cleared; an input of another element type is left as it is.
void fillFloatInput(piattaforma::mlcore::MultiArray& input, std::span<const float> values);

// A base-10 integer with an optional sign and nothing else.
std::optional<int> decimalInteger(const std::string& text);

class SortformerFeatureLoader {
 public:
  struct Chunk {
    std::vector<float> features;
    int length = 0;
    int leftContext = 0;
    int rightContext = 0;
  };

  SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);
  std::optional<Chunk> nextChunk();

  int numChunks = 0;
  int lc = 0, rc = 0, chunkLen = 0;
  int melFeatures = 128;
  std::vector<float> featSeq;
  int featLength = 0;
  int featSeqLength = 0;
  int startFeat = 0, endFeat = 0;
};

// The log-mel analysis every Sortformer front end uses: 512-point DFT, hop 160,
// a symmetric 400-point Hann window, 128 bands, pre-emphasis 0.97, log floor 2^-24 added.
AudioMelSpectrogramOptions sortformerMelOptions();

}  // namespace sonetrakit
