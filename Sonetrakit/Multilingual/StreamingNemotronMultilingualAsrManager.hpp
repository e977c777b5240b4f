#pragma once
// The multilingual cache-aware streaming recogniser: its stream state and the
// per-chunk steps built here (energy gate, encoder input and frame slices,
// speculative window decoding with its per-frame drain, vocabulary bias,
// blank-span rescue and partial publication). Like an actor, one caller at a
// time: the owner serialises every call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Multilingual/NemotronVocabularyBias.hpp"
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

  // Configuration, tokenizer, logging.
  NemotronMultilingualStreamingConfig config;
  std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
  AppLogger logger{"NemotronMultilingual"};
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
