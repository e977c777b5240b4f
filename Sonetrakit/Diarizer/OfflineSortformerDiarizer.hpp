#pragma once
// Whole-recording diarization with the offline Sortformer model: log-mel frames
// of the entire signal, windows of 384 output frames overlapping by 100, each
// window's speaker columns re-aligned to the columns gathered so far by the
// best permutation on the overlap, overlapping frames averaged, and the result
// turned into a finished timeline.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Diarizer/DiarizerTimeline.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

struct OfflineSortformerConfig {
  ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
  int windowOutputFrames = 384;
  int subsamplingFactor = 8;
  int numSpeakers = 4;
  int melFeatures = 128;
  int sampleRate = 16000;
  int melWindow = 400;
  int melStride = 160;
  int overlapOutputFrames = 100;

  static const OfflineSortformerConfig& defaultConfig();
  static OfflineSortformerConfig make(ModelNames::Sortformer::ModelPrecision precision, int overlapOutputFrames);

  float frameDurationSeconds() const {
    return static_cast<float>(melStride) * static_cast<float>(subsamplingFactor) / static_cast<float>(sampleRate);
  }
  int melFramesPerWindow() const { return windowOutputFrames * subsamplingFactor; }
};

class OfflineSortformerModels {
 public:
  OfflineSortformerModels(OfflineSortformerConfig config, std::shared_ptr<piattaforma::mlcore::Model> mainModel,
                          double compilationDuration);
  static OfflineSortformerModels load(const OfflineSortformerConfig& config, const std::filesystem::path& modelPath,
                                      piattaforma::mlcore::ComputeUnits computeUnits);

  // The precision's offline bundle from the hub, with the loaders' recovery.
  static fondamenta::Compito<OfflineSortformerModels> loadFromHub(ModelCacheAccess& access,
                                                                  OfflineSortformerConfig config,
                                                                  std::optional<std::filesystem::path> cacheDirectory,
                                                                  piattaforma::mlcore::ComputeUnits computeUnits);
  static fondamenta::Compito<OfflineSortformerModels> loadFromHub(OfflineSortformerConfig config,
                                                                  std::optional<std::filesystem::path> cacheDirectory,
                                                                  piattaforma::mlcore::ComputeUnits computeUnits,
                                                                  ProgressHandler progress = {});

  // One window: `n` mel frames, frame-major, into the model's band-major input
  // zero-padded to the window; its speaker probabilities, frame-major.
  std::vector<float> inferWindow(std::span<const float> melFrames, int n) const;

  double compilationDuration() const { return compilationDuration_; }

 private:
  std::shared_ptr<piattaforma::mlcore::Model> mainModel_;
  double compilationDuration_;
  OfflineSortformerConfig config_;
  std::shared_ptr<piattaforma::mlcore::MultiArray> melArray_, melLengthArray_;
};

// Where each of the new block's columns goes among the accumulated ones: the
// permutation maximising the summed products over `m` frames of `S` columns,
// the earliest enumerated on equal scores; the identity for empty or short blocks.
std::vector<int> alignSpeakers(std::span<const float> accumulated, std::span<const float> incoming, int m, int S);

class OfflineSortformerDiarizer {
 public:
  explicit OfflineSortformerDiarizer(OfflineSortformerConfig config = OfflineSortformerConfig::defaultConfig(),
                                     std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);

  const OfflineSortformerConfig& config() const { return config_; }
  bool isAvailable() const;
  void initialize(OfflineSortformerModels models);
  void initialize(const std::filesystem::path& modelPath, piattaforma::mlcore::ComputeUnits computeUnits);

  std::unique_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                    std::optional<double> sampleRate = std::nullopt);
  std::unique_ptr<DiarizerTimeline> processCompleteFile(const std::filesystem::path& file);

 private:
  AppLogger logger_;
  OfflineSortformerConfig config_;
  DiarizerTimelineConfig timelineConfig_;
  AudioMelSpectrogram melSpectrogram_;
  mutable std::mutex lock_;
  std::optional<OfflineSortformerModels> models_;
};

}  // namespace sonetrakit
