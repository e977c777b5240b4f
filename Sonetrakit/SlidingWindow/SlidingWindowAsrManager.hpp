#pragma once
// The offline transducer as a live recogniser: buffers of any format become
// 16 kHz mono samples, cut into windows of left context, chunk and right
// context; each window is decoded with the decoder state and tokens carried
// from the one before, tokens the decoder takes back at the seam are retracted,
// and the text splits into a confirmed head and a volatile tail. Per window an
// update, and for one subscriber an exact token-revision stream. Runs on its
// executor like an actor: every operation is called there, and so is its
// recognition task.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyBoostingSession.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowTypes.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"
#include "Sonetrakit/Tdt/AsrModels.hpp"

namespace sonetrakit {

class SlidingWindowAsrManager : public std::enable_shared_from_this<SlidingWindowAsrManager> {
 public:
  static std::shared_ptr<SlidingWindowAsrManager> make(SlidingWindowAsrConfig config,
                                                       fondamenta::Esecutore& executor = fondamenta::principale());

  // A manager over the loaded set (its window stage runs the set's networks).
  void loadModels(const AsrModels& models);
  fondamenta::Compito<> loadModels(ModelCacheAccess& access, std::optional<std::filesystem::path> to);
  // What a load produces, for a manager whose window stage is given.
  void attachAsrManager(std::shared_ptr<AsrManager> manager);
  // Rescoring of each later window against the vocabulary; a session that
  // cannot be built leaves the earlier one in place.
  void configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                   std::optional<VocabularyRescorer::Config> rescorerConfig,
                                   VocabularyBoostingSession::Thresholds thresholds);

  // Validates, resets the run and starts the recognition task. A task of an
  // earlier start that still reads the input is stopped and awaited first, so
  // the input never has two readers.
  fondamenta::Compito<> start(AudioSource source);
  void streamAudio(PCMBuffer buffer);
  fondamenta::Flusso<SlidingWindowTranscriptionUpdate> transcriptionUpdates();
  fondamenta::Flusso<SlidingWindowTokenUpdate> tokenUpdates();
  fondamenta::Compito<std::string> finish();
  void reset();
  fondamenta::Compito<> cancel();
  fondamenta::Compito<> cleanup();

  const std::string& volatileTranscript() const { return volatileTranscript_; }
  const std::string& confirmedTranscript() const { return confirmedTranscript_; }
  AudioSource source() const { return audioSource_; }
  const SlidingWindowAsrConfig& config() const { return config_; }

  // The window loop and one window, as the recognition task runs them.
  void appendSamplesAndProcess(const std::vector<float>& samples);
  void flushRemainingAudio();
  void processWindow(const std::vector<float>& samples, std::int64_t windowStart, bool isLast);

  const std::vector<int>& accumulatedTokens() const { return accumulatedTokens_; }
  const std::vector<int>& accumulatedTokenTimestamps() const { return accumulatedTokenTimestamps_; }
  std::int64_t bufferStartIndex() const { return bufferStartIndex_; }
  std::int64_t nextWindowCenterStart() const { return nextWindowCenterStart_; }
  std::size_t sampleBufferCount() const { return sampleBuffer_.size(); }
  std::int64_t processedChunks() const { return processedChunks_; }
  std::int64_t failedWindowCount() const { return failedWindowCount_; }
  const std::optional<TdtDecoderState>& decoderState() const { return decoderState_; }
  // Pure text steps of a window.
  static std::pair<std::string, std::string> splitFirstWord(const std::string& text);
  static std::string joinNonEmpty(const std::string& a, const std::string& b);
  // (new target, rest of the window text): the window's first word glued to the
  // target when the window begins inside the word the target ends with.
  static std::pair<std::string, std::string> mergeContinuingWord(const std::string& target,
                                                                 const std::string& windowText,
                                                                 const std::string& rawText,
                                                                 const std::string& previousLastWord);
  // Takes `candidate` back from the end of the volatile text, else of the
  // confirmed text; false when it ends neither.
  static bool retractFrom(std::string& volatileText, std::string& confirmedText, const std::string& candidate);
  // The last word as the window showed it: the replacement of the raw text's
  // last word when the rescoring applied one, else the window text's last word.
  static std::optional<std::string> renderedLastWord(const std::string& rawText, const std::string& windowText,
                                                     const std::vector<RescoringResult>& replacements);

 private:
  SlidingWindowAsrManager(SlidingWindowAsrConfig config, fondamenta::Esecutore& executor);
  fondamenta::Compito<> runRecognitionLoop(std::uint64_t generation);
  void finishTokenStream(std::exception_ptr error);
  void attemptErrorRecovery(const SlidingWindowAsrError& error);
  void resetDecoderStateForRecovery();
  std::string attachContinuingWord(const std::string& windowText, const std::string& rawText,
                                   const std::string& previousLastWord);
  void updateTranscriptState(float confidence, const std::string& text, bool confirmed);
  void publishRevision(std::int64_t previousCount, std::int64_t retainedCount, const std::vector<int>& tokens,
                       const std::vector<int>& frames, const std::vector<float>& confidences,
                       std::int64_t windowStart, std::int64_t windowCount, bool confirmed);
  void trim();
  double receivedSeconds() const;

  AppLogger logger_{"SlidingWindowASR"};
  fondamenta::Esecutore& executor_;
  AudioConverter audioConverter_;
  SlidingWindowAsrConfig config_;
  struct Input {
    std::optional<PCMBuffer> buffer;  // none: a superseded reader stops here
  };
  fondamenta::Flusso<Input> inputSequence_;
  fondamenta::Uscita<Input> inputBuilder_;
  fondamenta::Uscita<SlidingWindowTranscriptionUpdate> updateContinuation_;
  fondamenta::Uscita<SlidingWindowTokenUpdate> tokenContinuation_;
  std::optional<fondamenta::Uuid> tokenSubscriberID_;
  SlidingWindowTokenCursor tokenCursor_;
  std::int64_t publishedStableTokenCount_ = 0;
  bool tokenSubscriptionClosed_ = false;
  bool hasAcceptedAudio_ = false;
  bool hasStartedStreaming_ = false;
  std::shared_ptr<AsrManager> asrManager_;
  fondamenta::Maniglia<> recognizerTask_;
  std::uint64_t taskGeneration_ = 0;
  AudioSource audioSource_ = AudioSource::microphone;
  std::optional<TdtDecoderState> decoderState_;
  std::int64_t segmentIndex_ = 0;
  std::int64_t lastProcessedFrame_ = 0;
  std::vector<int> accumulatedTokens_;
  std::vector<int> accumulatedTokenTimestamps_;
  std::optional<std::string> lastWindowRenderedLastWord_;
  std::vector<float> sampleBuffer_;
  std::int64_t bufferStartIndex_ = 0;
  std::int64_t nextWindowCenterStart_ = 0;
  std::string volatileTranscript_;
  std::string confirmedTranscript_;
  std::optional<std::chrono::system_clock::time_point> startTime_;
  std::int64_t processedChunks_ = 0;
  std::int64_t failedWindowCount_ = 0;
  std::optional<SlidingWindowAsrError> lastWindowError_;
  std::uint64_t updateStreamId_ = 0;
  std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
};

}  // namespace sonetrakit
