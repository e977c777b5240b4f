#pragma once
// Values every recogniser of the package shares: the offline recogniser's
// configuration, results with token and word timings, the common error and the
// token constants.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Foundation/PerformanceMetrics.hpp"

namespace sonetrakit {

// The token-and-duration decoder's settings.
struct TdtConfig {
  bool includeTokenDuration = true;
  int maxSymbolsPerStep = 10;
  std::vector<int> durationBins{0, 1, 2, 3, 4};
  int blankId = 8192;
  int boundarySearchFrames = 20;
  int maxTokensPerChunk = 150;
  int consecutiveBlankLimit = 5;
  static const TdtConfig& defaultConfig();
};

struct ASRConfig {
  int sampleRate = 16000;
  TdtConfig tdtConfig = TdtConfig::defaultConfig();
  int encoderHiddenSize = 1024;
  int parallelChunkConcurrency = 4;
  bool streamingEnabled = true;
  int streamingThreshold = 480000;
  std::optional<bool> melChunkContextOverride;
  bool dualDecodeArbitration = false;
  bool seamGapRepair = true;
  double seamGapRepairMinGapSeconds = 0.5;
  bool seamTimingRealignment = true;

  // Every field in order, normalised: concurrency below 2 becomes 1, a minimum gap
  // not above 0.5 (or not a number) becomes 0.5.
  static ASRConfig make(int sampleRate, TdtConfig tdtConfig, int encoderHiddenSize, int parallelChunkConcurrency,
                        bool streamingEnabled, int streamingThreshold, std::optional<bool> melChunkContextOverride,
                        bool dualDecodeArbitration, bool seamGapRepair, double seamGapRepairMinGapSeconds,
                        bool seamTimingRealignment);
  static const ASRConfig& defaultConfig();
  bool melChunkContextEnabled() const { return melChunkContextOverride.value_or(true); }
};

struct TokenTiming {
  std::string token;
  int tokenId = 0;
  double startTime = 0;
  double endTime = 0;
  float confidence = 0;
  bool operator==(const TokenTiming&) const = default;
};
void to_json(nlohmann::ordered_json& j, const TokenTiming& t);
void from_json(const nlohmann::ordered_json& j, TokenTiming& t);

struct WordTiming {
  std::string word;
  double startTime = 0;
  double endTime = 0;
  bool operator==(const WordTiming&) const = default;
  // Word pieces joined into words: a piece starting with "▁" or a blank starts a
  // word; "<blank>", "<pad>", "<unk>" and empty pieces are skipped.
  static std::vector<WordTiming> fromTokenTimings(const std::vector<TokenTiming>& tokens);
};
void to_json(nlohmann::ordered_json& j, const WordTiming& w);
void from_json(const nlohmann::ordered_json& j, WordTiming& w);

// One rescoring decision of custom-vocabulary boosting.
struct RescoringResult {
  std::string originalWord;
  float originalScore = 0;
  std::optional<std::string> replacementWord;
  std::optional<float> replacementScore;
  bool shouldReplace = false;
  std::string reason;
  bool operator==(const RescoringResult&) const = default;
};
void to_json(nlohmann::ordered_json& j, const RescoringResult& r);
void from_json(const nlohmann::ordered_json& j, RescoringResult& r);

struct ASRResult {
  std::string text;
  float confidence = 0;
  double duration = 0;
  double processingTime = 0;
  std::optional<std::vector<TokenTiming>> tokenTimings;
  std::optional<ASRPerformanceMetrics> performanceMetrics;
  std::optional<std::vector<std::string>> ctcDetectedTerms;
  std::optional<std::vector<std::string>> ctcAppliedTerms;
  std::optional<std::vector<RescoringResult>> ctcReplacements;
  bool operator==(const ASRResult&) const = default;

  // duration / processingTime in single precision, unguarded (0 gives inf or NaN).
  float rtfx() const { return static_cast<float>(duration) / static_cast<float>(processingTime); }
  ASRResult applyingRescoring(std::string newText, std::optional<std::vector<std::string>> detected,
                              std::optional<std::vector<std::string>> applied,
                              std::optional<std::vector<RescoringResult>> replacements) const;
};
// Keys in field order, absent optionals left out; null optionals decode as absent.
void to_json(nlohmann::ordered_json& j, const ASRResult& r);
void from_json(const nlohmann::ordered_json& j, ASRResult& r);

class ASRError : public fondamenta::Errore {
 public:
  enum class Kind {
    processingFailed,
    unsupportedPlatform,
    streamingConversionFailed,
    fileAccessFailed,
    encoderInstantiationFailed,
    notInitialized,
    invalidAudioData,
    modelLoadFailed,
    modelCompilationFailed
  };
  static ASRError processingFailed(const std::string& message);
  static ASRError unsupportedPlatform(const std::string& message);
  static ASRError streamingConversionFailed(const std::string& underlyingDescription);
  static ASRError fileAccessFailed(const std::filesystem::path& file, const std::string& underlyingDescription);
  static ASRError encoderInstantiationFailed(const std::string& message);
  static ASRError notInitialized();
  static ASRError invalidAudioData();
  static ASRError modelLoadFailed();
  static ASRError modelCompilationFailed();
  Kind kind() const { return kind_; }

 private:
  ASRError(Kind kind, std::string text) : fondamenta::Errore(std::move(text)), kind_(kind) {}
  Kind kind_;
};

namespace ASRConstants {
inline constexpr int sampleRate = 16000;
inline constexpr double maxWindowSeconds = 15.0;
inline constexpr int maxWindowSamples = 240000;
inline constexpr double minimumInputSeconds = 0.3;
inline constexpr int melHopSize = 160;
inline constexpr int encoderSubsampling = 8;
inline constexpr int samplesPerEncoderFrame = 1280;
inline constexpr double secondsPerEncoderFrame = 0.08;
inline constexpr const char* wordBoundaryMarker = "\xE2\x96\x81";  // U+2581
inline constexpr const char* unknownToken = "<unk>";
inline constexpr float minimumTranscriptConfidence = 0.1f;
inline constexpr float maximumTranscriptConfidence = 1.0f;
// Declared beside the others; the recognisers that read them name their use.
inline constexpr int hiddenSize1024 = 1024;
inline constexpr int hiddenSize640 = 640;
inline constexpr double interval015 = 0.15;
inline constexpr int count25 = 25;
inline constexpr int count25Again = 25;

const std::vector<int>& punctuationTokenIds();        // 7883, 7956, 8020
const std::set<std::string>& sentenceEndingMarks();  // . ? ! 。 ？ ！
int encoderFrameCount(long sampleCount);             // ceil(count / 1280)
int minimumSampleCount(double sampleRate);           // whole part of rate x 0.3
std::set<int> sentenceEndTokenIds(const std::map<int, std::string>& vocabulary);
}  // namespace ASRConstants

}  // namespace sonetrakit
