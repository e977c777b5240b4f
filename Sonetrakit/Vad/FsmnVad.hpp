#pragma once
// The second voice activity detector: a preprocessor turns the waveform into
// 400-value features per 10 ms frame, a scorer gives each frame a score, and a
// fixed rule over the last 20 frames turns low scores into speech segments in
// milliseconds. Long audio is scored in windows overlapping by two frames.
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

struct FsmnVadSegment {
  int startMs = 0;
  int endMs = 0;
  bool operator==(const FsmnVadSegment&) const = default;
};

struct FsmnVadModels {
  std::shared_ptr<piattaforma::mlcore::Model> preprocessor;
  std::shared_ptr<piattaforma::mlcore::Model> scorer;

  static std::filesystem::path defaultModelsDirectory();
  static bool modelsExist(const std::filesystem::path& folder);
  // Models folder + "fsmn-vad", fetched whole unless both models are there.
  static fondamenta::Compito<std::filesystem::path> download(bool force = false, ProgressHandler progressHandler = {});
  // `name`.mlmodelc, else `name`.mlpackage compiled for this load only.
  static std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name,
                                                               const std::filesystem::path& folder,
                                                               const piattaforma::mlcore::ModelConfiguration& config);
  static FsmnVadModels load(const std::filesystem::path& folder);
  static fondamenta::Compito<FsmnVadModels> downloadAndLoad(ProgressHandler progressHandler = {});
};

// One recording at a time.
class FsmnVadManager {
 public:
  static constexpr int windowSamples = 488320;
  static constexpr int overlapFrames = 2;
  static constexpr int frameSamples = 160;

  explicit FsmnVadManager(FsmnVadModels models) : models_(std::move(models)) {}
  static fondamenta::Compito<std::shared_ptr<FsmnVadManager>> load(ProgressHandler progressHandler = {});

  std::vector<FsmnVadSegment> detectSpeech(const std::filesystem::path& audioFile);
  std::vector<FsmnVadSegment> detectSpeech(const std::vector<float>& samples);
  std::vector<float> frameScores(const std::vector<float>& samples);
  // One window. More than 3072 frames fit no scorer input: refused with
  // ASRError.processingFailed rather than cut.
  std::vector<float> scoreWindow(const std::vector<float>& samples);

 private:
  std::vector<float> frameScoresLocked(const std::vector<float>& samples);
  FsmnVadModels models_;
  std::recursive_mutex serie_;
};

// The decision rule over frame scores (10 ms each).
std::vector<FsmnVadSegment> segmentsFromScores(const std::vector<float>& scores);

}  // namespace sonetrakit
