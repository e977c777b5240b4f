#pragma once
// The SenseVoice model set: the preprocessor, the encoder of one precision with
// its CTC head, and the vocabulary; where they live and how they are fetched.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

enum class SenseVoiceEncoderPrecision { fp16, int8, fp32 };
std::string rawValue(SenseVoiceEncoderPrecision p);
// Exact and case-sensitive.
std::optional<SenseVoiceEncoderPrecision> senseVoiceEncoderPrecisionFromRaw(const std::string& raw);
std::string encoderModelName(SenseVoiceEncoderPrecision p);

struct SenseVoiceModels {
  std::shared_ptr<piattaforma::mlcore::Model> preprocessor;
  std::shared_ptr<piattaforma::mlcore::Model> encoder;
  std::map<int, std::string> vocabulary;

  static std::filesystem::path defaultModelsDirectory();
  static std::set<std::string> requiredModelNames(SenseVoiceEncoderPrecision precision);
  static bool modelsExist(const std::filesystem::path& folder, SenseVoiceEncoderPrecision precision);
  // Models folder + "sensevoice-small", fetched (the precision's files) unless they are there.
  static fondamenta::Compito<std::filesystem::path> download(SenseVoiceEncoderPrecision precision, bool force = false,
                                                             ProgressHandler progressHandler = {});
  static SenseVoiceModels load(const std::filesystem::path& folder, SenseVoiceEncoderPrecision precision);
  static fondamenta::Compito<SenseVoiceModels> downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                               ProgressHandler progressHandler = {});
  static std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name,
                                                               const std::filesystem::path& folder,
                                                               const piattaforma::mlcore::ModelConfiguration& config);
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);
};

}  // namespace sonetrakit
