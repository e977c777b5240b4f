#pragma once
// The offline token-and-duration transducer manager: token timings and
// confidence of a decode, the length arithmetic of one window, and the retry of
// windows that hold speech but decode to nothing. Like an actor, one caller at a
// time. Window inference itself is a stage: the one over a model set the
// manager takes in, or one it is given (a scripted one), so that the decoding
// around it is the same for both.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"
#include "Sonetrakit/Audio/AudioFormat.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Sonetrakit/Foundation/PerformanceMetrics.hpp"
#include "Sonetrakit/Tdt/TdtTypes.hpp"

namespace sonetrakit {

struct AsrModels;

class AsrManager {
 public:
  static constexpr int samplesPerEncoderFrame = 1280;
  static constexpr int windowSamples = 240000;
  static constexpr double encoderFrameSeconds = 0.08;

  struct TimedToken {
    int id = 0;
    int timestamp = -1;
    // Equal ids, and an unknown frame or frames within the tolerance.
    static bool matches(const TimedToken& a, const TimedToken& b, int tolerance);
    bool operator==(const TimedToken&) const = default;
  };

  struct TokenLists {
    std::vector<int> tokenIds;
    std::vector<int> timestamps;
    std::vector<float> confidences;
    std::vector<int> durations;
    bool operator==(const TokenLists&) const = default;
  };

  // One window's request, as its callers give it.
  struct WindowRequest {
    std::vector<float> samples;
    std::optional<int> actualLength;
    std::optional<int> actualFrames;
    int contextFrameAdjustment = 0;
    bool isLastChunk = false;
    int globalFrameOffset = 0;
    std::optional<Language> language;
    std::optional<int> keepFromGlobalFrame;
    std::optional<int> startFrameOverride;
  };
  using WindowResult = std::pair<TdtHypothesis, int>;

  // The lengths one window is inferred with under a policy.
  struct WindowLengths {
    int actualLength = 0;
    int effectiveLength = 0;
    // Samples [silenceFrom, silenceTo) of the window's own copy become zero.
    int silenceFrom = 0, silenceTo = 0;
    // What the preprocessor is told.
    int audioLength = 0;
    int decodableFrames = 0;
    bool operator==(const WindowLengths&) const = default;
  };
  static WindowLengths windowLengths(int sampleCount, std::optional<int> actualLength, std::optional<int> actualFrames,
                                     InferenceLengthPolicy policy);
  // Zeros to whole encoder frames when enabled and the result fits one window.
  static std::pair<std::vector<float>, int> padToEncoderFrames(std::vector<float> samples, bool enabled);

  // Runs the models and the decoder over one window: the request carries the
  // window's own (possibly silenced) samples; the state is updated in place.
  using WindowInference = std::function<WindowResult(const WindowRequest&, const WindowLengths&,
                                                     InferenceLengthPolicy, TdtDecoderState&)>;

  // Fills the shared array cache with the usual input and state shapes.
  AsrManager();
  explicit AsrManager(ASRConfig config);
  // The same, with the set taken in as `initialize` takes it, without its log lines.
  AsrManager(ASRConfig config, const AsrModels& models);
  AsrManager(const AsrManager&) = default;
  AsrManager& operator=(const AsrManager&) = default;
  AsrManager(AsrManager&&) = default;
  AsrManager& operator=(AsrManager&&) = default;

  // Takes in a loaded set, replacing one taken in earlier: its networks become
  // the window stage (none when a network the version needs is missing), its
  // vocabulary, sentence ends and encoder ladder the manager's. Never fails.
  void initialize(const AsrModels& models);
  // The set last taken in, shared with the copies of the manager.
  std::shared_ptr<const AsrModels> asrModels;

  std::map<int, std::string> vocabulary;
  // Sentence ends; the v3 vocabulary's until a model set brings its own.
  std::set<int> punctuationTokenIds{7883, 7956, 8020};
  std::optional<AsrModelVersion> version;  // of the loaded model set
  ASRConfig config = ASRConfig::defaultConfig();
  AppLogger logger{"ASR"};
  WindowInference windowInference;
  // Audio longer than one window goes whole to the chunk processor, which
  // reports progress through the handler it is given; unset, the manager runs
  // the package's own long-audio runner.
  using ProgressHandler = std::function<void(double)>;
  using ChunkedTranscription =
      std::function<ASRResult(const std::vector<float>&, std::optional<Language>, const ProgressHandler&)>;
  ChunkedTranscription chunkProcessor;
  // The open progress stream, when a caller reads one.
  ProgressHandler progressStream;
  bool isAvailable() const { return static_cast<bool>(windowInference); }
  // What the long-audio runner asks of the loaded model set.
  std::vector<double> encoderLadderSeconds;
  // One finished window of a long transcription, in the order windows finish.
  struct WindowProgress {
    int index = 0, count = 0;
    double startSeconds = 0, endSeconds = 0;
    std::string text;
  };
  std::function<void(const WindowProgress&)> windowHandler;

  TokenLists removeUnknownTokens(TokenLists lists) const;
  std::vector<TokenTiming> createTokenTimings(const TokenLists& lists) const;
  float calculateConfidence(int tokenCount, bool isEmpty, const std::vector<float>& confidences) const;
  std::string convertTokensToText(const std::vector<int>& tokenIds) const;
  // The five steps every result is assembled by.
  struct Transcript {
    std::string text;
    std::vector<TokenTiming> timings;
    float confidence = 0;
  };
  Transcript assemble(const TokenLists& lists) const;

  static bool hasSpeechEnergy(const std::vector<float>& samples, std::int64_t limit);
  static std::vector<TimedToken> makeTimedTokens(const std::vector<int>& tokenIds,
                                                 const std::optional<std::vector<int>>& timestamps);
  static bool containsNonPunctuation(const std::string& text);
  // One layer for tdtCtc110m, two otherwise.
  TdtDecoderState freshDecoderState() const;
  // The frames subtracted from every emission, read anew each time.
  static int emissionDelayFrames();
  static int parseEmissionDelay(const char* value);

  WindowResult transcribeWindow(const WindowRequest& request, InferenceLengthPolicy policy,
                                TdtDecoderState& decoderState) const;
  // An empty decode of a window with speech retried under the recovery ladder.
  WindowResult transcribeWindowWithRecovery(const WindowRequest& request, TdtDecoderState& decoderState) const;
  // Whole audio: one window up to 15 s, the chunk processor beyond.
  ASRResult transcribeWithState(const std::vector<float>& samples, TdtDecoderState& decoderState,
                                std::optional<Language> language) const;
  // What the chunk processor's progress reaches the stream as (clamped to 0-1).
  void reportProgress(double value) const;
  // One window of a streaming transcription, with what it repeats of the
  // tokens before it removed at the seam.
  struct StreamingChunkResult {
    std::vector<int> tokens;
    std::vector<int> timestamps;  // window frames
    std::vector<float> confidences;
    int encoderSequenceLength = 0;
    int droppedPreviousCount = 0;  // trailing previous tokens the caller removes first
  };
  StreamingChunkResult transcribeStreamingChunk(const std::vector<float>& samples, TdtDecoderState& decoderState,
                                                const std::vector<int>& previousTokens,
                                                const std::optional<std::vector<int>>& previousTimestamps,
                                                int globalFrameOffset, int stableTokenCount, bool isLastChunk,
                                                std::optional<Language> language) const;
  // (dropped previous, dropped current) at a word seam.
  static std::pair<int, int> resolveWordSeam(const std::vector<int>& previousIds, const std::vector<int>& previousFrames,
                                             int seamIndex, const std::vector<int>& currentIds,
                                             const std::vector<int>& currentFrames,
                                             const std::vector<std::string>& currentTexts,
                                             const std::vector<std::string>& previousTexts,
                                             const std::vector<std::string>& suppressedTexts,
                                             const std::vector<int>& suppressedFrames, int margin, int tolerance);
  int lastWordStartTokenIndex(const std::vector<int>& tokenIds) const;
  std::vector<std::string> tokenTexts(const std::vector<int>& tokenIds) const;

  // Token texts: "▁" or a space starts a word; "'", "’" and "-" join words.
  static std::optional<std::size_t> lastWordStartIndex(const std::vector<std::string>& texts);
  static bool isPunctuationText(const std::string& text);
  static bool startsWord(const std::vector<std::string>& texts, std::size_t i);
  static std::size_t wordEnd(const std::vector<std::string>& texts, std::size_t i);
  static std::vector<std::pair<std::string, int>> wordsWithStartFrames(const std::vector<std::string>& texts,
                                                                       const std::vector<int>& frames,
                                                                       std::size_t limit);
  static std::vector<std::string> firstWordTexts(const std::vector<std::string>& texts);
  static std::string normalizedWordText(const std::vector<std::string>& texts);

  static std::string recoveryMessage(std::int64_t actualLength, InferenceLengthPolicy policy, std::size_t tokens);

  // Traits of the loaded set: one prediction layer for tdtCtc110m and two
  // otherwise (also with no set); mel chunk context as configured, else for v2,
  // tdtCtc110m and with no set.
  int decoderLayerCount() const;
  bool usesMelChunkContext() const;
  // Progress of long transcriptions: one session at a time, opened with the
  // manager, by a reader or by any transcription longer than one window, which
  // ends it with 1.0 or with its error. Shared by copies of the manager, like its models.
  std::shared_ptr<ProgressEmitter> progressEmitter = [] {
    auto e = std::make_shared<ProgressEmitter>();
    e->ensureSession();
    return e;
  }();
  std::shared_ptr<ProgressStream> openProgressStream() const;
  ASRResult transcribeSamples(const std::vector<float>& samples, TdtDecoderState& decoderState,
                              std::optional<Language> language) const;
  // A buffer in the recogniser's format is taken as it is, any other converted first.
  ASRResult transcribeBuffer(const PCMBuffer& buffer, TdtDecoderState& decoderState,
                             std::optional<Language> language) const;
  // A file estimated longer than the configured threshold (when streaming is
  // enabled) goes through a disk-backed copy, any other is read into memory.
  ASRResult transcribeFile(const std::filesystem::path& file, TdtDecoderState& decoderState,
                           std::optional<Language> language) const;
  // The file converted into a memory-mapped temporary copy and run through the
  // chunk processor; the copy is deleted however the run ends.
  ASRResult transcribeDiskBacked(const std::filesystem::path& file, std::optional<Language> language) const;

  using FeatureProviderRef = std::shared_ptr<const piattaforma::mlcore::FeatureProvider>;
  using NamedArrays = std::vector<std::pair<std::string, std::shared_ptr<piattaforma::mlcore::MultiArray>>>;
  // "audio_signal" (the samples in an array of the shared cache) and
  // "audio_length" (the actual length, else the sample count).
  static FeatureProviderRef preparePreprocessorInput(const std::vector<float>& samples,
                                                     std::optional<int> actualLength);
  // A later pair with the same name replaces an earlier one.
  static FeatureProviderRef makeFeatureProvider(const NamedArrays& arrays);
  static void clearArrayCache();

  // The models go: every transcription fails with notInitialized until new ones come.
  void cleanup();

 private:
  void takeIn(const AsrModels& models);
};

}  // namespace sonetrakit
