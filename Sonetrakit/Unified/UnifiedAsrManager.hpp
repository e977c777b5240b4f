#pragma once
// The unified model offline: a recording is cut into 15 s windows overlapping by
// 2 s, each encoded on its own and decoded from a fresh decoder state; the
// windows' tokens are merged across the overlap and cleaned of words repeated
// at the seams by the long-audio runner's seam operations. Also a
// buffer-then-transcribe streaming recogniser. One caller at a time.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/Tdt/ChunkProcessor.hpp"
#include "Sonetrakit/Unified/StreamingUnifiedAsrManager.hpp"

namespace sonetrakit {

struct UnifiedBatchLayout {
  UnifiedConfig config;
  std::int64_t windowSamples() const {
    return (15 * config.sampleRate / config.frameSamples) * config.frameSamples;
  }
  std::int64_t overlapSamples() const {
    return (std::min(windowSamples() / 2, 2 * config.sampleRate) / config.frameSamples) * config.frameSamples;
  }
  std::int64_t stride() const { return windowSamples() - overlapSamples(); }
  // Each start is kept only while it reaches audio beyond the previous window's end.
  std::vector<std::int64_t> windowStarts(std::int64_t sampleCount) const;
};

class UnifiedAsrManager : public StreamingAsrManager {
 public:
  struct TranscriptionWithTimings {
    std::string text;
    std::vector<TokenTiming> tokenTimings;
  };

  UnifiedAsrManager(std::optional<piattaforma::mlcore::ModelConfiguration> configuration, UnifiedConfig config,
                    UnifiedEncoderPrecision precision = UnifiedEncoderPrecision::int8);

  const piattaforma::mlcore::ModelConfiguration& mlConfiguration() const { return mlConfiguration_; }
  void setMlConfiguration(piattaforma::mlcore::ModelConfiguration c) { mlConfiguration_ = std::move(c); }
  void loadModelsFrom(const std::filesystem::path& folder);
  fondamenta::Compito<> downloadAndLoadModels(ModelCacheAccess& access, std::optional<std::filesystem::path> to,
                                              std::optional<piattaforma::mlcore::ModelConfiguration> configuration);
  // Each later transcription's text is rescored against the vocabulary; a
  // session that cannot be built changes nothing.
  void configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                   std::optional<VocabularyRescorer::Config> rescorerConfig,
                                   const VocabularyBoostingSession::Thresholds& thresholds);

  std::string transcribeText(const std::vector<float>& samples);
  ASRResult transcribeResult(const std::vector<float>& samples);
  TranscriptionWithTimings transcribeWithTimings(const std::vector<float>& samples);
  std::string transcribeBuffer(const PCMBuffer& buffer);

  // StreamingAsrManager
  std::string displayName() const override;
  void loadModels() override;
  void appendAudio(const PCMBuffer& buffer) override;
  void processBufferedAudio() override {}
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(std::function<void(const std::string&)> callback) override {
    partialCallback_ = std::move(callback);
  }
  std::string partialTranscript() const override { return lastTranscript_; }

  // One window's tuples (token, global frame, probability, duration 0).
  TokenRun transcribeWindow(const std::vector<float>& samples, std::int64_t start, std::int64_t end);
  TokenRun decodeRecording(const std::vector<float>& samples);
  std::string textOf(const TokenRun& tuples) const;
  std::vector<TokenTiming> timingsOf(const TokenRun& tuples, std::size_t sampleCount) const;
  const UnifiedBatchLayout& layout() const { return layout_; }
  const UnifiedConfig& config() const { return config_; }

 private:
  std::vector<float> convert(const PCMBuffer& buffer);
  // The rescored text of a recording, absent without boosting or when the
  // rescorer keeps the text.
  std::optional<VocabularyRescorer::RescoreOutput> boost(const std::string& text, const TokenRun& tuples,
                                                         const std::vector<float>& samples) const;
  Vocabulary vocabulary() const;

  AppLogger logger_{"UnifiedOffline"};
  UnifiedLoadedModels models_;
  std::optional<UnifiedRnntDecoder> rnntDecoder_;
  std::optional<UnifiedMelExtractor> hostMel_;
  AudioConverter audioConverter_;
  UnifiedConfig config_;
  UnifiedEncoderPrecision encoderPrecision_;
  UnifiedBatchLayout layout_;
  std::vector<float> bufferedSamples_;
  std::string lastTranscript_;
  std::function<void(const std::string&)> partialCallback_;
  std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
  piattaforma::mlcore::ModelConfiguration mlConfiguration_;
};

}  // namespace sonetrakit
