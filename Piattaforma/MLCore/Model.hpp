#pragma once
// A loaded model: a Linux bundle (*.mlmodelc folder with model.onnx,
// descrizione.json and the coremldata.bin marker) run on ONNX Runtime, or an
// in-process model named by its bundle's marker. The layer owns the checks and
// conversions around a prediction, so that every backend behaves alike.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Description.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Features.hpp"

namespace piattaforma::mlcore {

enum class ComputeUnits { cpuOnly, cpuAndGPU, all, cpuAndNeuralEngine };
// ".cpuOnly", ".cpuAndGPU", ".all", ".cpuAndNeuralEngine", as the logs name them.
std::string computeUnitsName(ComputeUnits u);

struct ModelConfiguration {
  ComputeUnits computeUnits = ComputeUnits::all;
  bool allowLowPrecisionAccumulationOnGPU = false;
  std::optional<std::string> functionName;
  // Intra-op threads of one prediction (1-2 in the app, so a long analysis leaves
  // cores to audio and the interface).
  int threadCount = 1;
};

struct PredictionOptions {
  // Output name → array the output is written into (and returned as).
  std::map<std::string, std::shared_ptr<MultiArray>> outputBackings;
};

// The arrays of a stateful model, zeroed at creation; a prediction reads them and
// writes them back only when it succeeds.
class State {
 public:
  explicit State(std::map<std::string, std::shared_ptr<MultiArray>> arrays) : arrays_(std::move(arrays)) {}
  std::vector<std::string> names() const;
  // Null for an unknown name.
  std::shared_ptr<MultiArray> multiArray(const std::string& name) const;

 private:
  std::map<std::string, std::shared_ptr<MultiArray>> arrays_;
};

// What runs a prediction once the layer has checked it.
class ModelBackend {
 public:
  virtual ~ModelBackend() = default;
  // Produces every output (it may write outputs straight into the backings) and
  // the new state arrays, which the layer writes back once the prediction succeeded.
  virtual void predict(const FeatureProvider& inputs, State* state, const PredictionOptions& options,
                       std::map<std::string, FeatureValue>& outputs,
                       std::map<std::string, std::shared_ptr<MultiArray>>& newStates) const = 0;
};

class Model : public std::enable_shared_from_this<Model> {
 public:
  // Loads a compiled bundle; throws DomainError.
  static std::shared_ptr<Model> load(const std::filesystem::path& bundle, const ModelConfiguration& config = {});
  // Validates a package (*.mlpackage) and gives the compiled bundle's path.
  static std::filesystem::path compile(const std::filesystem::path& package);
  // For models compiled again at every load and not kept: compiles into a
  // temporary folder, loads, and removes the folder (also on failure), so the
  // package's folder is left as it was.
  static std::shared_ptr<Model> loadCompilingTemporarily(const std::filesystem::path& package,
                                                         const ModelConfiguration& config = {});
  // The functions of a bundle or package (empty for a single-function model).
  static std::vector<std::string> functionNames(const std::filesystem::path& bundle);

  // Where the ONNX runtime library is looked for; empty restores the default
  // (the local speech service's installed folder).
  static void setRuntimeLibraryPath(const std::filesystem::path& path);
  static std::filesystem::path runtimeLibraryPath();

  const ModelDescription& description() const { return description_; }
  const ModelConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<State> makeState() const;

  std::shared_ptr<FeatureProvider> predict(const FeatureProvider& inputs, const PredictionOptions& options = {}) const;
  std::shared_ptr<FeatureProvider> predict(const FeatureProvider& inputs, State& state,
                                           const PredictionOptions& options = {}) const;
  // Single predictions in order.
  std::shared_ptr<BatchProvider> predictBatch(const BatchProvider& batch, const PredictionOptions& options = {}) const;

  // The same on the caller's inference executor, with cancellation checks before
  // and after the call; the caller continues where it awaited.
  static fondamenta::Compito<std::shared_ptr<Model>> loadAsync(fondamenta::Esecutore& inference,
                                                               std::filesystem::path bundle,
                                                               ModelConfiguration config = {});
  fondamenta::Compito<std::shared_ptr<FeatureProvider>> predictAsync(fondamenta::Esecutore& inference,
                                                                     std::shared_ptr<const FeatureProvider> inputs,
                                                                     PredictionOptions options = {}) const;
  fondamenta::Compito<std::shared_ptr<FeatureProvider>> predictAsync(fondamenta::Esecutore& inference,
                                                                     std::shared_ptr<const FeatureProvider> inputs,
                                                                     std::shared_ptr<State> state,
                                                                     PredictionOptions options = {}) const;
  fondamenta::Compito<std::shared_ptr<BatchProvider>> predictBatchAsync(fondamenta::Esecutore& inference,
                                                                        std::shared_ptr<const BatchProvider> batch,
                                                                        PredictionOptions options = {}) const;

  Model(ModelDescription d, ModelConfiguration c, std::shared_ptr<const ModelBackend> b)
      : description_(std::move(d)), configuration_(std::move(c)), backend_(std::move(b)) {}

 private:
  std::shared_ptr<FeatureProvider> run(const FeatureProvider& inputs, State* state,
                                       const PredictionOptions& options) const;
  ModelDescription description_;
  ModelConfiguration configuration_;
  std::shared_ptr<const ModelBackend> backend_;
};

// Every prediction this process has made (single, stateful, batch, async) and
// the wall time spent in them, the layer's checks included: what a caller's
// own cost is measured against. Predictions that overlap add up their times.
struct PredictionTally {
  std::int64_t calls = 0;
  std::chrono::nanoseconds time{0};
};
PredictionTally predictionTally();

// The fixed text of a model form this platform cannot run.
std::string unsupportedPlatformText(const std::filesystem::path& path);
// The first line of coremldata.bin in a bundle of the ONNX form.
std::string onnxBundleMarker();

// The ONNX form's loader and validator (OnnxBackend.cpp).
std::shared_ptr<Model> loadOnnxBundle(const std::filesystem::path& bundle, const ModelConfiguration& config);

}  // namespace piattaforma::mlcore
