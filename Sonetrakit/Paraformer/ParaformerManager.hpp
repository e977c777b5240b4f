#pragma once
// The Mandarin non-autoregressive recogniser: preprocessor, encoder, a weight per
// encoder frame, integrate-and-fire into one embedding per token, and one decoder
// pass over at most 128 tokens; optionally each token placed in time on the loud
// stretches of the audio.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Paraformer/ParaformerConfig.hpp"

namespace sonetrakit {

struct TimestampedSegment {
  double startTime = 0;
  double endTime = 0;
  std::string text;
  bool operator==(const TimestampedSegment&) const = default;
};

struct ParaformerModels {
  std::shared_ptr<piattaforma::mlcore::Model> preprocessor;
  std::shared_ptr<piattaforma::mlcore::Model> encoder;
  std::shared_ptr<piattaforma::mlcore::Model> cifAlphas;
  std::shared_ptr<piattaforma::mlcore::Model> decoder;
  std::map<int, std::string> vocabulary;

  static std::filesystem::path defaultModelsDirectory();
  static std::set<std::string> requiredModelNames(ParaformerPrecision precision);
  static bool modelsExist(const std::filesystem::path& folder, ParaformerPrecision precision);
  // Models folder + "paraformer-large-zh", fetched whole unless the precision's files are there.
  static fondamenta::Compito<std::filesystem::path> download(ParaformerPrecision precision, bool force = false,
                                                             ProgressHandler progressHandler = {});
  static ParaformerModels load(const std::filesystem::path& folder, ParaformerPrecision precision);
  static fondamenta::Compito<ParaformerModels> downloadAndLoad(ParaformerPrecision precision,
                                                               ProgressHandler progressHandler = {});
  static std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name,
                                                               const std::filesystem::path& folder,
                                                               const piattaforma::mlcore::ModelConfiguration& config);
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);
};

// One recording at a time per manager.
class ParaformerManager {
 public:
  explicit ParaformerManager(ParaformerModels models) : models_(std::move(models)) {}
  static fondamenta::Compito<std::shared_ptr<ParaformerManager>> load(ParaformerPrecision precision,
                                                                      ProgressHandler progressHandler = {});

  std::string transcribe(const std::vector<float>& samples);
  std::string transcribeFile(const std::filesystem::path& audioFile);
  std::vector<TimestampedSegment> transcribeWithTimestamps(const std::vector<float>& samples);
  std::vector<TimestampedSegment> transcribeFileWithTimestamps(const std::filesystem::path& audioFile);

  // Segments of the decoded tokens, timed by the alphas and the audio's energy.
  std::vector<TimestampedSegment> buildSegments(const piattaforma::mlcore::MultiArray& logits, int k,
                                                const std::vector<float>& alphas, const std::vector<float>& samples);

 private:
  struct Passo {
    std::vector<std::vector<float>> rows;
    std::vector<float> alphas;
    std::vector<std::vector<float>> embeddings;
    int t = 0;
  };
  Passo encode(const std::vector<float>& samples);
  std::shared_ptr<piattaforma::mlcore::MultiArray> runDecoder(const Passo& p, int k);
  std::vector<int> bestIds(const piattaforma::mlcore::MultiArray& logits, int k) const;

  ParaformerModels models_;
  std::mutex serie_;
};

}  // namespace sonetrakit
