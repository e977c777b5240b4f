#pragma once
// The SenseVoice recogniser: one pass of the preprocessor and the encoder over a
// whole utterance, a greedy CTC decode, and the model's leading tags (language,
// emotion, audio event) lifted out of the text and scored.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceConfig.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceModels.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceTagScoring.hpp"

namespace sonetrakit {

struct SenseVoiceTranscription {
  std::string text;
  std::optional<std::string> language;
  std::vector<std::string> tags;
  SenseVoiceTagScores scores;
  std::optional<SenseVoiceTagScore> topEmotion() const;
  std::optional<SenseVoiceTagScore> topEvent() const;
};

// The tag names of a raw decode in order, and the text without them (trimmed
// of spaces and tabs at both ends).
std::pair<std::vector<std::string>, std::string> liftTags(const std::string& raw);

class SenseVoiceManager {
 public:
  static const std::vector<std::string>& languageTags();

  SenseVoiceManager(SenseVoiceModels models, std::int32_t language = SenseVoiceConfig::defaultLanguage,
                    std::int32_t textNorm = SenseVoiceConfig::defaultTextNorm);
  static fondamenta::Compito<std::shared_ptr<SenseVoiceManager>> load(SenseVoiceEncoderPrecision precision,
                                                                      ProgressHandler progressHandler = {});

  std::string transcribeFile(const std::filesystem::path& audioFile);
  std::string transcribe(const std::vector<float>& samples);
  SenseVoiceTranscription transcribeDetailed(const std::vector<float>& samples);

  std::shared_ptr<piattaforma::mlcore::MultiArray> runPreprocessor(const std::vector<float>& samples);
  std::pair<std::shared_ptr<piattaforma::mlcore::MultiArray>, std::int64_t> runEncoder(
      const piattaforma::mlcore::MultiArray& features);
  std::string ctcGreedyDecode(const piattaforma::mlcore::MultiArray& logits, std::int64_t valid) const;

  // The encoder's declared frame counts of "speech", ascending; the fixed buckets
  // when it declares none.
  static std::vector<std::int64_t> supportedFrameCounts(const piattaforma::mlcore::Model& encoder);
  const std::vector<std::int64_t>& encoderFrameCounts() const { return encoderFrameCounts_; }

 private:
  SenseVoiceModels models_;
  std::int32_t language_;
  std::int32_t textNorm_;
  SenseVoiceTagScoring::Candidates tagCandidates_;
  std::vector<std::int64_t> encoderFrameCounts_;
  std::recursive_mutex serie_;
};

}  // namespace sonetrakit
