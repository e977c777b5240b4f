#pragma once
// The unified model at a fixed latency over a live stream: the growing audio is
// cut into overlapping encoder windows, each window runs through the host mel
// front end and the encoder, and only the encoder frames that became final are
// decoded, by a transducer decoder that carries its state across windows; the
// look-ahead frames at a window's end wait for a later window or the flush. Like
// an actor, one caller at a time.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyBoostingSession.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Streaming/StreamingAsrManager.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"
#include "Sonetrakit/Unified/UnifiedModel.hpp"

namespace sonetrakit {

// What both unified managers share: the models of one folder.
struct UnifiedLoadedModels {
  UnifiedModelRef encoder, decoder, jointDecision;
  std::shared_ptr<const Tokenizer> tokenizer;
  UnifiedArray promptIdArray;
};

// Loads the encoder file (with the int8 hint on failure), the decoder and joint
// on the CPU, the vocabulary and the prompt; stores each as it loads, so a
// failed step leaves the earlier ones.
void loadUnifiedModels(UnifiedLoadedModels& into, const std::filesystem::path& folder, const std::string& encoderFile,
                       const UnifiedConfig& config, UnifiedEncoderPrecision precision,
                       const piattaforma::mlcore::ModelConfiguration& mlConfiguration, const AppLogger& logger);
// The models folder under the application data, and the download configuration of the loaders.
std::filesystem::path unifiedDefaultModelsDirectory();
// The default model configuration of the unified managers.
piattaforma::mlcore::ModelConfiguration unifiedDefaultModelConfiguration();
// The protocol's blocking load: runs `load` on the background pool and waits.
void runUnifiedLoadBlocking(std::function<fondamenta::Compito<>(ModelCacheAccess&)> load);
// The four files under the family's repository folder in `to` (or the default
// models folder), through the shared download-and-load with recovery.
fondamenta::Compito<> downloadAndLoadUnified(ModelCacheAccess& access, std::optional<std::filesystem::path> to,
                                            UnifiedConfig config, std::string encoderFile,
                                            UnifiedEncoderPrecision precision,
                                            std::function<void(const std::filesystem::path&)> load);
// The boosting session both unified managers build (the rescorer's default
// configuration when none is given), logged; its errors pass through.
std::shared_ptr<const VocabularyBoostingSession> makeUnifiedBoosting(
    const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
    std::optional<VocabularyRescorer::Config> rescorerConfig, const VocabularyBoostingSession::Thresholds& thresholds,
    const AppLogger& logger);
// One window through the front end and the encoder: the encoder output and its
// valid frames (the smaller of its time axis and its reported length). With
// `firstSample` (where the window starts in its stream) the front end keeps
// the frames the stream's previous window had.
std::pair<UnifiedArray, std::int64_t> runUnifiedEncoder(UnifiedMelExtractor& mel, const UnifiedModelRef& encoder,
                                                        const UnifiedArray& promptId, const std::vector<float>& window,
                                                        std::int64_t validSamples,
                                                        std::optional<std::int64_t> firstSample = std::nullopt);
// A buffer's 16 kHz mono samples: as they are when already in the target format.
std::vector<float> unifiedSamplesOf(const AudioConverter& converter, const PCMBuffer& buffer);

class StreamingUnifiedAsrManager : public StreamingAsrManager {
 public:
  StreamingUnifiedAsrManager(std::optional<piattaforma::mlcore::ModelConfiguration> configuration, UnifiedConfig config,
                             UnifiedEncoderPrecision precision = UnifiedEncoderPrecision::int8);

  const piattaforma::mlcore::ModelConfiguration& mlConfiguration() const { return mlConfiguration_; }
  void setMlConfiguration(piattaforma::mlcore::ModelConfiguration c) { mlConfiguration_ = std::move(c); }

  void loadModelsFrom(const std::filesystem::path& folder);
  fondamenta::Compito<> downloadAndLoadModels(ModelCacheAccess& access, std::optional<std::filesystem::path> to,
                                              std::optional<piattaforma::mlcore::ModelConfiguration> configuration);
  // From now on text is held back in segments of about 15 s of audio and
  // rescored against the vocabulary before it becomes final; the text so far
  // stays at the front. A session that cannot be built changes nothing.
  void configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                   std::optional<VocabularyRescorer::Config> rescorerConfig,
                                   const VocabularyBoostingSession::Thresholds& thresholds);

  // StreamingAsrManager
  std::string displayName() const override;
  void loadModels() override;
  void appendAudio(const PCMBuffer& buffer) override;
  void processBufferedAudio() override;
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(std::function<void(const std::string&)> callback) override {
    partialCallback_ = std::move(callback);
  }
  std::string partialTranscript() const override;

  void appendSamples(const std::vector<float>& samples);
  std::vector<TokenTiming> takePendingTokenTimings();
  std::vector<WordTiming> takePendingWordTimings();
  std::vector<RescoringResult> takePendingVocabularyReplacements();

  const UnifiedConfig& config() const { return config_; }
  const std::vector<std::int64_t>& accumulatedTokenIds() const { return accumulatedTokenIds_; }
  std::int64_t processedChunks() const { return processedChunks_; }
  std::int64_t samplesGlobalStart() const { return samplesGlobalStart_; }
  std::size_t retainedSamples() const { return samples_.size(); }
  const UnifiedStreamingWindower& windower() const { return windower_; }

 private:
  void run(bool isFinal);
  void processWindow(const UnifiedStreamingWindower::Window& w);
  void trimRetained();
  void rescoreVocabulary(bool isFinal);
  void dropVocabAudio(std::int64_t count);

  AppLogger logger_{"UnifiedStreaming"};
  UnifiedLoadedModels models_;
  std::optional<UnifiedMelExtractor> hostMel_;
  AudioConverter audioConverter_;
  UnifiedConfig config_;
  UnifiedEncoderPrecision encoderPrecision_;
  std::vector<float> samples_;
  std::int64_t samplesGlobalStart_ = 0;
  UnifiedStreamingWindower windower_;
  std::optional<UnifiedRnntDecoder> rnntDecoder_;
  std::vector<std::int64_t> accumulatedTokenIds_;
  std::string transcriptCache_;
  std::vector<TokenTiming> pendingTokenTimings_;
  std::function<void(const std::string&)> partialCallback_;
  std::int64_t processedChunks_ = 0;
  std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
  std::string rescoredTranscript_;
  std::vector<TokenTiming> vocabTimings_;
  std::vector<float> vocabAudio_;
  std::int64_t vocabAudioGlobalStart_ = 0;
  double vocabSegmentSeconds_ = 15;
  double vocabPreRollSeconds_ = 1;
  std::vector<RescoringResult> pendingVocabReplacements_;
  piattaforma::mlcore::ModelConfiguration mlConfiguration_;
};

}  // namespace sonetrakit
