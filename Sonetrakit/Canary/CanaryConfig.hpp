#pragma once
// The Canary recogniser's fixed values: weight precisions, the 25 languages with
// the ids that name them in the prompt, the window geometry and the prompt
// builder, and the model set with its download and per-model compute units.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"

namespace sonetrakit {

enum class CanaryPrecision { int4, fp16, int8 };

struct CanaryPrecisions {
  static const std::vector<CanaryPrecision>& allCases();
  static std::string rawValue(CanaryPrecision p);
  // Exactly the three raw values, case-sensitively.
  static std::optional<CanaryPrecision> fromRawValue(const std::string& raw);
  static std::string encoderStem(CanaryPrecision p);
  static std::string decoderStem(CanaryPrecision p);
};

enum class CanaryLanguage {
  bulgarian, croatian, czech, danish, dutch, english, estonian, finnish, french, german, greek, hungarian, italian,
  latvian, lithuanian, maltese, polish, portuguese, romanian, russian, slovak, slovenian, spanish, swedish, ukrainian
};

struct CanaryLanguages {
  static const std::vector<CanaryLanguage>& allCases();
  static std::string rawValue(CanaryLanguage l);
  // Exactly the 25 lower-case codes.
  static std::optional<CanaryLanguage> fromRawValue(const std::string& raw);
  static std::int32_t tokenId(CanaryLanguage l);
};

namespace CanaryConfig {
inline constexpr int sampleRate = 16000;
inline constexpr int maxAudioSamples = 240000;
inline constexpr int chunkStrideSamples = 192000;
inline constexpr int encoderFrames = 188;
inline constexpr int hiddenSize = 1024;
inline constexpr int defaultMaxTokens = 128;
inline constexpr int endOfTextTokenId = 3;
inline constexpr int seamTokens = 32;
inline constexpr int seamMinMatch = 4;
inline constexpr std::array<std::int32_t, 10> defaultPrompt{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13};

// Translation only to or from English: any other pair of two different
// languages throws ASRError.processingFailed.
std::vector<std::int32_t> promptTokens(CanaryLanguage source, CanaryLanguage target, bool punctuation);
}  // namespace CanaryConfig

struct CanaryModels {
  std::shared_ptr<piattaforma::mlcore::Model> preprocessor;
  std::shared_ptr<piattaforma::mlcore::Model> encoder;
  std::shared_ptr<piattaforma::mlcore::Model> decoder;
  std::shared_ptr<piattaforma::mlcore::Model> projection;
  std::shared_ptr<const Tokenizer> tokenizer;

  static std::filesystem::path defaultModelsDirectory();
  static bool modelsExist(const std::filesystem::path& folder, CanaryPrecision precision);
  static fondamenta::Compito<std::filesystem::path> download(CanaryPrecision precision = CanaryPrecision::int4,
                                                             bool force = false, ProgressHandler progressHandler = {});
  static CanaryModels load(const std::filesystem::path& folder, CanaryPrecision precision = CanaryPrecision::int4);
  static fondamenta::Compito<CanaryModels> downloadAndLoad(CanaryPrecision precision = CanaryPrecision::int4,
                                                           ProgressHandler progressHandler = {});
  static std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name,
                                                               const std::filesystem::path& folder,
                                                               const piattaforma::mlcore::ModelConfiguration& config);
};

}  // namespace sonetrakit
