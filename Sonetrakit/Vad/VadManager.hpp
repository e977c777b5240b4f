#pragma once
// The recurrent voice activity detector: one speech probability per 256 ms chunk
// of 16 kHz audio, the model's state carried from chunk to chunk; offline speech
// segmentation and streaming speech events on top. Calls are serialised: one
// prediction at a time, so the pooled input arrays are never filled twice at once.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Vad/VadTypes.hpp"

namespace sonetrakit {

// The output of `wanted`: the feature of exactly that name when it holds an
// array; otherwise the first name, in ascending order, whose lower case contains
// the wanted name's lower case (null when that feature holds no array).
std::shared_ptr<piattaforma::mlcore::MultiArray> lookupOutput(const piattaforma::mlcore::FeatureProvider& outputs,
                                                               const std::string& wanted);

class VadManager {
 public:
  static constexpr int sampleRate = 16000;
  static constexpr int chunkSize = 4096;
  static constexpr int contextSize = 64;

  // A manager on a loaded model: no download, no cache.
  VadManager(VadConfig config, std::shared_ptr<piattaforma::mlcore::Model> vadModel);
  // Downloads what is missing and loads the model from `directory` (the default
  // base directory when none), with the package's recovery rule.
  static fondamenta::Compito<std::shared_ptr<VadManager>> create(
      VadConfig config = VadConfig::defaults(), std::optional<std::filesystem::path> directory = std::nullopt,
      ProgressHandler progressHandler = {});
  static fondamenta::Compito<std::shared_ptr<VadManager>> create(VadConfig config, ModelCacheAccess& access,
                                                                 std::optional<std::filesystem::path> directory);
  // Application Support + "Sonetrakit".
  static std::filesystem::path defaultBaseDirectory();

  bool isAvailable() const;
  const VadConfig& config() const { return config_; }

  VadResult processChunk(const std::vector<float>& chunk, const std::optional<VadState>& inputState = std::nullopt);
  std::vector<VadResult> processSamples(const std::vector<float>& samples);
  std::vector<VadResult> process(const std::vector<float>& samples) { return processSamples(samples); }
  std::vector<VadResult> process(const std::filesystem::path& audioFile);
  std::vector<VadResult> process(const PCMBuffer& buffer);

  std::vector<VadSegment> segmentSpeech(const std::vector<float>& samples, const VadSegmentationConfig& config);
  std::vector<VadSegment> segmentSpeech(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                        const VadSegmentationConfig& config) const;
  std::vector<std::vector<float>> segmentSpeechAudio(const std::vector<float>& samples,
                                                     const VadSegmentationConfig& config);

  static VadStreamState makeStreamState() { return {}; }
  // The previous state stays valid when the chunk fails.
  VadStreamResult processStreamingChunk(const std::vector<float>& chunk, const VadStreamState& state,
                                        const VadSegmentationConfig& config, bool returnSeconds = false,
                                        int timeResolution = 1);

 private:
  struct Uscita {
    float probability;
    std::vector<float> hidden, cell;
  };
  Uscita runModel(const std::vector<float>& chunk, const VadState& state);
  fondamenta::Compito<> loadModel(ModelCacheAccess& access, std::optional<std::filesystem::path> directory);
  explicit VadManager(VadConfig config);

  AppLogger logger_{"VadManager"};
  VadConfig config_;
  AudioConverter audioConverter_;
  ANEMemoryOptimizer memoryOptimizer_;
  std::shared_ptr<piattaforma::mlcore::Model> vadModel_;
  std::mutex serie_;
};

}  // namespace sonetrakit
