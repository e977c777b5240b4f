#pragma once
// The LS-EEND model's side of a call: its self-description read from the model's
// metadata, the six recurrent caches the model reads and overwrites in place,
// the one input object that feeds a chunk and owns the buffers the outputs are
// written into, and the model wrapper with its download from the hub.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"

namespace sonetrakit {

struct LSEENDMetadata {
  int chunkSize = 0;
  float frameDurationSeconds = 0;
  int maxSpeakers = 0;
  int sampleRate = 0;
  int maxNspks = 0;
  int hopLength = 0;
  int winLength = 0;
  int nMels = 0;
  int contextSize = 0;
  int subsampling = 0;
  int convDelay = 0;
  int nUnits = 0;
  int nHeads = 0;
  int encNLayers = 0;
  int decNLayers = 0;
  int convKernelSize = 0;

  // From JSON with snake_case keys, every one required; a missing key or a wrong
  // type is refused with the decoder's error.
  static LSEENDMetadata fromJson(const std::string& json);
  // All 16 fields under their own names.
  std::string toJson() const;

  int inputMelFrames() const { return (chunkSize - 1) * subsampling + 2 * contextSize + 1; }
  int headSize() const { return nHeads == 0 ? 0 : nUnits / nHeads; }
  int samplesPerFrame() const { return hopLength * subsampling; }
  int samplesPerChunk() const { return hopLength * subsampling * chunkSize; }
  bool operator==(const LSEENDMetadata&) const = default;
};

class LSEENDError : public fondamenta::Errore {
 public:
  enum class Kind { initializationFailed, inferenceFailed, invalidInputSize, notInitialized };
  static LSEENDError initializationFailed(std::string m) { return {Kind::initializationFailed, std::move(m)}; }
  static LSEENDError inferenceFailed(std::string m) { return {Kind::inferenceFailed, std::move(m)}; }
  static LSEENDError invalidInputSize(std::string m) { return {Kind::invalidInputSize, std::move(m)}; }
  static LSEENDError notInitialized() { return {Kind::notInitialized, "LS-EEND diarizer not initialized"}; }
  Kind kind() const { return kind_; }

 private:
  LSEENDError(Kind k, std::string m) : fondamenta::Errore(std::move(m)), kind_(k) {}
  Kind kind_;
};

// The six caches, zero at creation; each feeds one input and receives the matching output.
struct LSEENDState {
  using Array = std::shared_ptr<piattaforma::mlcore::MultiArray>;
  Array encRetKv, encRetScale, encConvCache, cnnWindow, decRetKv, decRetScale;

  explicit LSEENDState(const LSEENDMetadata& m);
  LSEENDState copy() const;
  void copyContents(const LSEENDState& other);
  void reset();

 private:
  LSEENDState() = default;
};

class LSEENDInput : public piattaforma::mlcore::FeatureProvider {
 public:
  explicit LSEENDInput(const LSEENDMetadata& m, std::optional<LSEENDState> state = std::nullopt);

  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;

  const LSEENDState& state() const { return state_; }
  // Re-binds the output buffers to the new caches.
  void setState(LSEENDState s);
  // Copies both blocks in (each of the exact size) and sets the warm-up count:
  // the given one, or the zeros of the mask.
  void update(std::span<const float> features, std::span<const float> mask, std::optional<int> warmup = std::nullopt);
  void resetState() { state_.reset(); }

  LSEENDState::Array melFeatures, decoderMask, outputProbs;
  piattaforma::mlcore::PredictionOptions predictionOptions;
  int warmupFrames = 0;

 private:
  void bindOutputBackings();
  LSEENDState state_;
};

class LSEENDModel {
 public:
  // Loads the compiled bundle and reads its metadata ("config" JSON).
  LSEENDModel(const std::filesystem::path& bundle, piattaforma::mlcore::ComputeUnits computeUnits);

  // One chunk; the caches advance in place. The chunk's frames after its warm-up, frame-major.
  std::vector<float> predict(LSEENDInput& input) const;

  // The variant's model at the step size from the models folder, downloaded when missing.
  static fondamenta::Compito<std::shared_ptr<LSEENDModel>> load(ModelNames::LSEEND::Variant variant,
                                                                ModelNames::LSEEND::StepSize stepSize,
                                                                std::optional<std::filesystem::path> cacheDirectory,
                                                                piattaforma::mlcore::ComputeUnits computeUnits);

  const LSEENDMetadata& metadata() const { return metadata_; }

 private:
  LSEENDMetadata metadata_;
  std::shared_ptr<piattaforma::mlcore::Model> model_;
  mutable std::mutex lock_;
};

}  // namespace sonetrakit
