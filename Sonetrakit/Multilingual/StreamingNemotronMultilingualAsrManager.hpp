#pragma once
// The multilingual cache-aware streaming recogniser: its stream state and the
// per-chunk steps built here (energy gate, encoder input and frame slices,
// speculative window decoding with its per-frame drain, vocabulary bias,
// blank-span rescue and partial publication). Like an actor, one caller at a
// time: the owner serialises every call.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Multilingual/NemotronVocabularyBias.hpp"
#include "Sonetrakit/Multilingual/SharedNemotronMultilingualModels.hpp"
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"
#include "Sonetrakit/Streaming/NemotronStreamingConfig.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"

namespace sonetrakit {

class StreamingNemotronMultilingualAsrManager {
 public:
  using Array = std::shared_ptr<piattaforma::mlcore::MultiArray>;
  using ModelRef = std::shared_ptr<const piattaforma::mlcore::Model>;
  using Options = std::optional<piattaforma::mlcore::PredictionOptions>;
  using PartialCallback = std::function<void(const std::string&)>;

  struct SharedModels {
    ModelRef encoder, decoder, joint, decoderJoint, decoderJointArgmax, decoderJointNoEncProj, jointNoEncProjBatched;
    std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
  };

  // The process-wide tuning switches, each read once from the environment.
  static float vadRmsThreshold();
  static std::int64_t vadHangoverChunks();
  static float rescueRmsThreshold();
  static bool blankRescueEnabled();
  static bool biasLogEnabled();
  // Looked up at every chunk.
  static bool smartSpeculativeEnabled();
  // How each switch reads its value (null: absent).
  static float parseVadRmsThreshold(const char* value);
  static std::int64_t parseVadHangoverChunks(const char* value);
  static float parseRescueRmsThreshold(const char* value);
  static bool parseBlankRescueEnabled(const char* value);
  static bool parseBiasLogEnabled(const char* value);
  static bool parseSmartSpeculative(const char* value);

  // Tests pin the switches here instead of the process environment.
  struct Tuning {
    float vadRmsThreshold = 0;
    std::int64_t vadHangoverChunks = 2;
    float rescueRmsThreshold = 0.0025f;
    bool blankRescueEnabled = true;
  };
  std::optional<Tuning> tuningOverride;

  explicit StreamingNemotronMultilingualAsrManager(NemotronMultilingualStreamingConfig config = {});

  // The shared models of a folder; refused on this architecture.
  static constexpr const char* refusalText =
      "Nemotron multilingual int8 streaming models require Apple Silicon (ANE).";
  static SharedModels loadSharedModels(const std::filesystem::path& folder);
  void attachSharedModels(const SharedModels& models);
  void resetModelStates();
  void resetDecoderStateForRescue();
  void resetRescueState();
  void setPartialTranscriptCallback(PartialCallback callback) { partialCallback = std::move(callback); }

  // Energy gate: true when the chunk is skipped (the step then returns at once).
  bool energyGateSkips(const std::vector<float>& chunk);

  // Encoder input and frame slices.
  Array makeEncoderMelInput(const piattaforma::mlcore::MultiArray& mel) const;
  static Array makeEncoderMelInput(const Array& melCache, const piattaforma::mlcore::MultiArray& mel,
                                   std::int64_t totalMelFrames, std::int64_t melFeatures, std::int64_t preEncodeCache);
  Array makeMelCacheTail(const piattaforma::mlcore::MultiArray& mel) const;
  static Array makeMelCacheTail(const piattaforma::mlcore::MultiArray& mel, std::int64_t melFeatures,
                                std::int64_t preEncodeCache);
  static Array makeDecoderStep(const piattaforma::mlcore::MultiArray& decoderOut);
  static void copyEncoderFrame(piattaforma::mlcore::MultiArray& destination,
                               const piattaforma::mlcore::MultiArray& encoded, std::int64_t t);
  static Array makeEncoderFrame(const piattaforma::mlcore::MultiArray& encoded, std::int64_t t);
  static void copyEncoderProjFrame(piattaforma::mlcore::MultiArray& destination,
                                   const piattaforma::mlcore::MultiArray& encoderProj, std::int64_t t);
  static Array makeEncoderProjFrame(const piattaforma::mlcore::MultiArray& encoderProj, std::int64_t t);

  // Vocabulary bias.
  bool canApplyVocabularyBias() const;
  std::int64_t biasedArgmax(const piattaforma::mlcore::MultiArray& logits);
  void reportBiasFlip(std::int64_t from, std::int64_t to, float fromLogit, float toLogit) const;
  // "bias-flip: 'a'(1.0) -> 'b'(2.5)".
  std::string biasFlipLine(std::int64_t from, std::int64_t to, float fromLogit, float toLogit) const;
  // Custom vocabulary: keeps the terms and builds the bias, loading the fused
  // decoder-and-joint model first when only the fused-argmax one is there.
  void setVocabulary(std::vector<CustomVocabularyTerm> terms);
  void rebuildVocabularyBias();
  void loadDecoderJointForVocabulary();
  // The compiled model in `folder`, compiling the package there on first use.
  static std::filesystem::path compileModelIfNeeded(const std::filesystem::path& folder,
                                                    const std::string& compiledName, const std::string& packageName);

  void recordToken(std::int64_t tokenId, std::int64_t frameIndex, const NemotronMultilingualTokenizer* tokenizer);
  std::optional<std::string> languageTagText(std::int64_t tokenId, const NemotronMultilingualTokenizer* tokenizer) const;

  // Greedy decoding of a chunk by windows of frames: one prediction-network run
  // and one batched joint per window, then a per-frame drain at each hit.
  void speculativeDecodeChunk(const piattaforma::mlcore::MultiArray& encoded,
                              const piattaforma::mlcore::MultiArray& encoderProj, std::int64_t frameCount,
                              const piattaforma::mlcore::Model& decoder, const piattaforma::mlcore::Model& batchedJoint,
                              Array& h, Array& c, std::int32_t& lastToken, std::vector<std::int64_t>& chunkTokens,
                              const NemotronMultilingualTokenizer* tokenizer);

  // Partial transcripts.
  enum class SpanState { none, open, openOverflowed };
  void publishPartialTranscript(const PartialCallback& callback, bool allTokens);
  static std::vector<std::int64_t> visibleTokenIds(const std::vector<std::int64_t>& ids,
                                                   const std::vector<TokenTiming>& timings,
                                                   const std::set<std::int64_t>& langTags, std::int64_t spanStart,
                                                   std::int64_t spanLastSpeech, std::int64_t preRollFrames,
                                                   SpanState state, std::int64_t cursorFrame);

  // Blank-span rescue around the per-chunk step.
  bool rescueActive() const;
  void processChunkWithRescue(const std::vector<float>& chunk, const std::vector<float>* next = nullptr);
  void trackRescueWindows(const std::vector<float>& chunk, std::int64_t firstFrame);
  void closeRescueSpan();
  static bool spanHasLexicalContent(const std::vector<TokenTiming>& timings, std::int64_t start, std::int64_t end);
  void rescueBlankSpan(const std::vector<float>& audio, std::int64_t firstFrame, std::int64_t endFrame);

  // The per-chunk step and the forced-prefix seeding run by the rescue; the
  // recogniser's chunk pipeline installs them.
  std::function<void(const std::vector<float>& chunk, const std::vector<float>* next)> processChunk;
  std::function<void()> seedForcedPrefix;

  // ---- shared models and lifecycle ----
  // The loaders refuse on this architecture with their fixed texts.
  static SharedNemotronMultilingualModels preloadShared(
      const std::filesystem::path& folder,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt);
  void loadModels(const std::filesystem::path& folder);
  void loadFromShared(const SharedNemotronMultilingualModels& shared);
  // Outputs stored as state and fed back: they never get an output backing.
  static const std::set<std::string>& recurrentOutputNames();
  static Options makePredictionOptions(const ModelRef& model);

  // Appends 16 kHz samples and decodes every complete chunk; always returns "".
  std::string process(const std::vector<float>& samples);
  // Converted to 16 kHz mono first; conversion errors come before anything is appended.
  void appendAudio(const PCMBuffer& buffer);
  std::string process(const PCMBuffer& buffer);
  // The caller's cancellation: the next chunk boundary (or finish) ends with fondamenta::Annullato.
  void cancel() { cancelled = true; }
  void reset();
  void cleanup();
  std::string finish();
  std::pair<std::string, std::vector<TokenTiming>> finishWithTokenTimings();
  std::string getPartialTranscript();
  struct DecodeStats {
    std::int64_t tokenCount = 0;
    std::optional<std::string> detectedLanguage;
    std::int64_t processedChunks = 0;
  };
  DecodeStats lastDecodeStats() const { return {lastFinishTokenCount, lastFinishDetectedLanguage, lastFinishProcessedChunks}; }
  const std::vector<TokenTiming>& getTokenTimings() const { return accumulatedTokenTimings; }
  static std::string applyTerminalPunctuation(const std::string& text, const std::optional<std::string>& language);
  std::int64_t chunkSamples() const { return config.chunkMelFrames * 160; }
  bool hasDecodePath() const;

  // ---- the chunk step and its stages ----
  void runChunkStep(const std::vector<float>& chunk, const std::vector<float>* next);
  struct EncoderOutput {
    Array encoded, encoderProj;
  };
  EncoderOutput runEncoderStage(const std::vector<float>& samples);
  struct PrefetchInput {
    std::optional<std::vector<float>> samples;
    bool stateful = false;
    Array cacheChannel, cacheTime, cacheLen, melCache;
    std::shared_ptr<const NemotronMelExtractor> melExtractor;
    std::int32_t promptId = 0;
    std::int64_t totalMelFrames = 0, melFeatures = 0, preEncodeCache = 0;
    float vadRmsThreshold = 0;
    ModelRef encoder;
  };
  struct PrefetchResult {
    Array encoded, encoderProj, cacheChannel, cacheTime, cacheLen, melCache;
  };
  // Runs off the manager: reads nothing but its input.
  static std::optional<PrefetchResult> prefetchNextChunk(const PrefetchInput& input);

  // One symbol step of each decode path: the token and the candidate state.
  struct SymbolResult {
    std::int64_t token = 0;
    Array h, c;
  };
  SymbolResult decodeStepNoEncProj(const Array& token, const Array& tokenLength, const Array& h, const Array& c,
                                   const Array& encoderProjStep);
  SymbolResult decodeStepArgmax(const Array& token, const Array& tokenLength, const Array& h, const Array& c,
                                const Array& encoderStep);
  SymbolResult decodeStepDecoderJoint(const Array& token, const Array& tokenLength, const Array& h, const Array& c,
                                      const Array& encoderStep);
  SymbolResult decodeStepBare(const Array& token, const Array& tokenLength, const Array& h, const Array& c,
                              const Array& encoderStep);
  // Token emission and the text of one id.
  void emitToken(std::int64_t token, std::int64_t frameIndex, const NemotronMultilingualTokenizer* tok) {
    recordToken(token, frameIndex, tok);
  }
  std::optional<std::string> tokenTextOrLanguageTag(std::int64_t tokenId,
                                                    const NemotronMultilingualTokenizer* tok) const {
    return languageTagText(tokenId, tok);
  }

  // ---- model variant folder ----
  // "latin" for en, es, fr, it, pt and de; "multilingual" otherwise.
  static std::string languageDirectory(const std::string& language);
  // <base or the default models folder>/nemotron-multilingual/<family>/<chunkMs>ms.
  static std::filesystem::path variantFolder(const std::string& language, std::int64_t chunkMs,
                                             const std::optional<std::filesystem::path>& base);
  // Only compiled models and plain files are fetched.
  static bool skipsPackageFiles(const std::string& path, bool isDirectory);
  // A "<blank>" entry under an id other than the metadata's blank index.
  static bool tokenizerHasStrayBlank(const std::filesystem::path& tokenizerFile,
                                     const std::filesystem::path& metadataFile);
  static fondamenta::Compito<std::filesystem::path> downloadVariant(
      std::string language, std::int64_t chunkMs, std::optional<std::filesystem::path> base,
      ProgressHandler progress = {}, std::shared_ptr<piattaforma::Sessione> session = nullptr);
  static fondamenta::Compito<SharedNemotronMultilingualModels> downloadAndPreloadShared(
      std::string language, std::int64_t chunkMs, std::optional<std::filesystem::path> base,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration, ProgressHandler progress = {},
      std::shared_ptr<piattaforma::Sessione> session = nullptr);

  // ---- language prompt and forced language-tag prefix ----
  void setLanguage(const std::optional<std::string>& code);
  void setForcedPrefix(bool enabled);
  bool forcedPrefixEnabled() const { return useForcedPrefix; }
  void setPromptId(std::int64_t id) { currentPromptId = static_cast<std::int32_t>(id); }
  std::int64_t promptId() const { return currentPromptId; }
  const std::optional<std::string>& detectedLanguage() const { return firstDetectedLanguage; }
  // Runs the prediction network once on the language's tag; `seedForcedPrefix` calls it.
  void runForcedPrefixSeed();
  std::optional<std::string> currentLanguageCode;
  bool useForcedPrefix = false;

  std::optional<NemotronMelExtractor> melExtractor;
  std::shared_ptr<const NemotronMelExtractor> prefetchMelExtractor;
  Options encoderPredictionOptions, jointPredictionOptions;
  std::vector<float> audioBuffer;
  std::int64_t audioBufferOffset = 0;
  AudioConverter audioConverter;
  std::atomic<bool> cancelled{false};
  std::int32_t currentPromptId = 101;
  bool appendTerminalPunctuation = false;
  std::vector<TokenTiming> lastFinishTokenTimings;
  std::int64_t lastFinishTokenCount = 0, lastFinishProcessedChunks = 0;
  std::optional<std::string> lastFinishDetectedLanguage;

  // Configuration, tokenizer, logging.
  NemotronMultilingualStreamingConfig config;
  std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
  AppLogger logger{"NemotronMultilingualStreaming"};
  piattaforma::mlcore::ModelConfiguration mlConfiguration;
  std::optional<std::filesystem::path> modelDirectory;
  std::vector<CustomVocabularyTerm> vocabularyTerms;

  // Models and the speculation window.
  ModelRef encoder, decoder, joint, decoderJoint, decoderJointArgmax, decoderJointNoEncProj, jointNoEncProjBatched;
  std::int64_t jointNoEncProjBatchedK = 8;
  Options decoderPredictionOptions, decoderJointPredictionOptions, decoderJointArgmaxPredictionOptions,
      decoderJointNoEncProjPredictionOptions, jointNoEncProjBatchedPredictionOptions;

  // Reusable inputs.
  Array tokenInputBuf, tokenLenBuf, encoderStepBuf, encoderProjStepBuf, encProjBatchReusable;

  // Stream state.
  Array melCache, cacheChannel, cacheTime, cacheLen;
  std::shared_ptr<piattaforma::mlcore::State> encoderState;
  Array hState, cState;
  std::int32_t lastToken = 0;
  Array prefetchedMel, prefetchedEncoded, prefetchedEncoderProj, prefetchedCacheChannel, prefetchedCacheTime,
      prefetchedCacheLen;

  // Results and delivery.
  std::vector<std::int64_t> accumulatedTokenIds;
  std::vector<TokenTiming> accumulatedTokenTimings;
  std::optional<std::string> firstDetectedLanguage;
  std::int64_t absoluteFrameBase = 0;
  PartialCallback partialCallback;
  std::optional<std::string> lastDeliveredPartialText;
  std::unique_ptr<NemotronVocabularyBias> vocabularyBias;

  // Counters.
  std::int64_t chunkCount = 0, processedChunks = 0, vadConsecutiveLowChunks = 0, vadSkipCount = 0,
               specWindowsTotal = 0, specWindowsAllBlank = 0, specWindowsHitNonBlank = 0;
  std::uint64_t prepNanos = 0, encNanos = 0, decNanos = 0;

  // Rescue.
  std::int64_t rescueFrameCursor = 0, rescueSpanStartFrame = 0, rescueSpanLastSpeechFrame = 0,
               rescueSpanSpeechWindows = 0, rescueSpanPreRollFrames = 0, rescueSilentWindowRun = 0;
  bool rescueSpanOpen = false, rescueSpanOverflowed = false, inBlankRescue = false;
  std::vector<float> rescueSpanAudio, rescuePreRollTail;
  std::int64_t partialPublicationSuppressionDepth = 0, detectedBlankSpanCount = 0, blankRescueCount = 0;

 private:
  void checkCancelled();
  std::vector<float> convertedSamples(const PCMBuffer& buffer) const;
  // Seeding as reset, setLanguage and setForcedPrefix run it: failures are logged.
  void seedLogged();
  Tuning tuning() const;
  void drainFrame(std::int64_t frame, const piattaforma::mlcore::MultiArray& encoded,
                  const piattaforma::mlcore::MultiArray& encoderProj, const piattaforma::mlcore::Model& decoder,
                  Array& h, Array& c, std::int32_t& lastToken, std::vector<std::int64_t>& chunkTokens,
                  const NemotronMultilingualTokenizer* tokenizer);
  // Appends the token everywhere, records it and moves the state on.
  void emitToken(std::int64_t token, std::int64_t frame, const Array& hOut, const Array& cOut, Array& h, Array& c,
                 std::int32_t& lastToken, std::vector<std::int64_t>& chunkTokens,
                 const NemotronMultilingualTokenizer* tokenizer);
  Array tokenInput(std::int32_t token);
  Array tokenLengthInput();
};

}  // namespace sonetrakit
