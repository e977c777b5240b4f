#pragma once
// Whole-recording speaker diarization: model preparation, the preparation phase
// (segmentation and embedding extraction side by side, joined by a stream of
// windows), the finalisation (clustering, assignment, reconstruction, timings),
// span embeddings and the optional export of a run's embeddings.
//
// The operations block the calling thread (callers run them on their own
// executor); the preparation runs its two workers on threads of its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/ClusterAssignment.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerModels.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineEmbeddingExtractor.hpp"
#include "Sonetrakit/OfflineDiarization/SegmentationChunkStream.hpp"

namespace sonetrakit {

// (chunks finished, estimated total).
using OfflineDiarizationProgress = std::function<void(std::int64_t, std::int64_t)>;

// The span embeddings service: one request at a time, one extractor kept.
class OfflineSpanEmbedder {
 public:
  OfflineSpanEmbedder(OfflineDiarizerModels models, OfflineDiarizerConfig config)
      : models_(std::move(models)), config_(std::move(config)) {}
  std::vector<std::vector<float>> embed(const AudioSampleSource& source,
                                        const std::vector<std::pair<double, double>>& spans);
  bool hasExtractor() const;

 private:
  mutable std::mutex m_;
  OfflineDiarizerModels models_;
  OfflineDiarizerConfig config_;
  std::optional<OfflineEmbeddingExtractor> extractor_;
};

class OfflineDiarizerManager {
 public:
  explicit OfflineDiarizerManager(OfflineDiarizerConfig config = {});

  void initializeModels(OfflineDiarizerModels models);
  // `configuration` absent: all compute units, one intra-op thread.
  void prepareModels(std::optional<std::filesystem::path> modelsFolder = std::nullopt,
                     std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt,
                     bool forceReload = false);
  // The same through the package's model cache and hub: a forced reload and a
  // failed first load remove the repository's folder and fetch it again.
  fondamenta::Compito<> prepareModelsFromHub(ModelCacheAccess& access,
                                             std::optional<std::filesystem::path> modelsFolder = std::nullopt,
                                             std::optional<piattaforma::mlcore::ModelConfiguration> configuration =
                                                 std::nullopt,
                                             bool forceReload = false);
  void prewarm(const OfflineDiarizerModels& models) const;

  PreparedDiarization prepareDiarization(std::shared_ptr<AudioSampleSource> source,
                                         const OfflineDiarizationProgress& progress = {},
                                         double audioLoadingSeconds = 0,
                                         std::shared_ptr<CancellationFlag> cancellation = nullptr);
  PreparedDiarization processSamples(std::vector<float> samples, const OfflineDiarizationProgress& progress = {});
  DiarizationResult finalizeDiarization(const PreparedDiarization& prepared) const;
  DiarizationResult process(std::vector<float> samples, const OfflineDiarizationProgress& progress = {});
  DiarizationResult processSource(std::shared_ptr<AudioSampleSource> source,
                                  const OfflineDiarizationProgress& progress = {}, double audioLoadingSeconds = 0);
  DiarizationResult processFile(const std::filesystem::path& file, const OfflineDiarizationProgress& progress = {});

  std::vector<std::vector<float>> embedSpans(const AudioSampleSource& source,
                                             const std::vector<std::pair<double, double>>& spans);
  void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings, const std::vector<std::int64_t>& assignments,
                        const std::filesystem::path& path) const;

  static std::int64_t estimatedChunkCount(std::int64_t sampleCount, const OfflineDiarizerConfig::Segmentation& s);
  static void purgeCachedRepository(const std::filesystem::path& folder);

  const OfflineDiarizerConfig& config() const { return config_; }
  const std::optional<OfflineDiarizerModels>& models() const { return models_; }
  const std::shared_ptr<OfflineSpanEmbedder>& spanEmbedder() const { return spanEmbedder_; }

 private:
  AppLogger logger_{"OfflineDiarizer"};
  OfflineDiarizerConfig config_;
  std::optional<OfflineDiarizerModels> models_;
  std::shared_ptr<OfflineSpanEmbedder> spanEmbedder_;
};

}  // namespace sonetrakit
