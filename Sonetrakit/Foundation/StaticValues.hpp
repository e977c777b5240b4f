/*
 * Holds compile-time constants grouped in one namespace per component, plus one struct of
 * adjustable segmentation settings. The constants are `inline`, so all translation units that
 * include them share one object for each. Nothing here can change while the program runs, except
 * in a copy of the struct that a caller owns. Where two namespaces repeat a number they are
 * independent, and changing one leaves the other as it was.
 */
#pragma once
// Starting values of the package components' stored fields, collected by owner so
// that every component starts from the same numbers. Loggers name their category;
// collaborating objects (converters, pools, emitters, locks) are always made new
// per component, never shared.
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sonetrakit::StaticValues {

namespace Canary {
inline constexpr int sampleRate = 16000;
// Tied to `sampleRate`: 15 × 16000 = 240000, so the two must change together.
inline constexpr int windowSamples = 240000;  // 15 s
inline constexpr double constant3_0 = 3.0;
inline constexpr int constant48000 = 48000;
inline constexpr int melBins = 128;
inline constexpr int constant1501 = 1501;
inline constexpr int modelDimension = 1024;
inline constexpr int maxDecodingSteps = 188;
inline constexpr int constant128 = 128;
inline constexpr int vocabularySize = 16384;
inline constexpr std::array<int, 5> trailingConstants{3, 2, 4, 4, 5};
// English to English with punctuation.
inline const std::vector<int>& defaultPrompt() {
  // Built once, on the first call, and then handed out by reference. A caller that wants another
  // prompt has to copy the vector and edit the copy.
  static const std::vector<int> p{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13};
  return p;
}
}  // namespace Canary

struct VadSegmentation {
  double minSpeechDuration = 0.15;
  double minSilenceDuration = 0;
  // No finite duration exceeds infinity, so this sets no upper limit until a caller lowers it.
  double maxSpeechDuration = std::numeric_limits<double>::infinity();
  double speechPadding = 0.1;
  double silenceThresholdForSplit = 0.3;
  // Empty by default, which lets code tell "not set" from a threshold of 0.
  std::optional<double> negativeThreshold;
  double negativeThresholdOffset = 0.15;
  double minSilenceAtMaxSpeech = 0.098;
  bool useMaxPossibleSilenceAtMaxSpeech = true;
  // The minimum silence must be 0 or more.
  static VadSegmentation withMinSilence(double minSilence) {
    // Written as a negated comparison so that NaN is refused too: `minSilence < 0` would be false
    // for NaN and let it through. Zero itself is accepted.
    if (!(minSilence >= 0)) throw std::invalid_argument("minimum silence below 0");
    VadSegmentation v;
    v.minSilenceDuration = minSilence;
    return v;
  }
};

namespace CtcKeywordSpotter {
inline constexpr const char* logger = "CtcKeywordSpotter";
inline constexpr int maxModelSamples = 240000;
// Two full windows of 240000 samples that overlap by this much advance by 240000 − 32000 = 208000
// samples.
inline constexpr int chunkOverlapSamples = 32000;
// Dividing scores by 1.0 leaves them unchanged.
inline constexpr double temperature = 1.0;
}  // namespace CtcKeywordSpotter

namespace AsrManager {
inline constexpr const char* logger = "ASR";
// These ids have meaning only with the vocabulary they were taken from, so a model with another
// tokenizer needs other ids.
inline constexpr std::array<int, 3> punctuationTokenIds{7883, 7956, 8020};
}  // namespace AsrManager

namespace StreamingEouAsrManager {
inline constexpr const char* logger = "StreamingEOU";
inline constexpr int hopLength = 160;
inline constexpr int eouDebounceMs = 1280;
}  // namespace StreamingEouAsrManager

namespace RnntDecoder {
// A transducer's decoder has no earlier token at the start and is fed the blank instead. The id
// depends on the vocabulary, so it has to change along with the model.
inline constexpr int initialLastToken = 1026;  // the blank id
inline constexpr int hiddenSize = 640;
}  // namespace RnntDecoder

namespace StreamingUnifiedAsrManager {
inline constexpr const char* logger = "UnifiedStreaming";
inline constexpr double vocabSegmentSeconds = 15.0;
inline constexpr double vocabPreRollSeconds = 1.0;
}  // namespace StreamingUnifiedAsrManager

namespace DiarizerConfig {
inline constexpr double clusteringThreshold = 0.7;
inline constexpr double minSpeechDuration = 1.0;
inline constexpr double minEmbeddingUpdateDuration = 2.0;
inline constexpr double minSilenceGap = 0.5;
// Negative, so it cannot be a real count; code must test for it before using it as a size.
inline constexpr int numClusters = -1;
// Kept as a double, so it compares with fractional sums without a cast.
inline constexpr double minActiveFramesCount = 10.0;
inline constexpr double chunkDuration = 10.0;
}  // namespace DiarizerConfig

namespace LSEEND {
// Turns a natural logarithm into a decimal one by multiplication: ln(100) is about 4.60517, and
// 4.60517 × 0.4342945 is about 2.
inline constexpr float log10Scale = 0.4342945f;  // log10 of e
}  // namespace LSEEND

namespace Nemotron3Config {
inline constexpr int preEncoderDims = 512;
// The two thresholds, the boosts and the score rate equal those in `SortformerConfig` but are
// separate constants, so tuning one model does not affect the other.
inline constexpr double silenceThreshold = 0.2;
inline constexpr double predScoreThreshold = 0.25;
inline constexpr double scoresBoostLatest = 0.05;
inline constexpr double strongBoostRate = 0.75;
inline constexpr double weakBoostRate = 1.5;
inline constexpr double minPosScoresRate = 0.5;
inline constexpr int maxIndex = 99999;
}  // namespace Nemotron3Config

namespace PLDATransform {
inline constexpr const char* logger = "OfflinePLDA";
inline constexpr int embeddingDimension = 256;
inline constexpr int rhoDimension = 128;
inline constexpr int maxBatchSize = 32;
}  // namespace PLDATransform

namespace OfflineSortformerConfig {
inline constexpr int windowOutputFrames = 384;
inline constexpr int melWindow = 400;
}  // namespace OfflineSortformerConfig

namespace SortformerConfig {
inline constexpr int chunkRightContext = 7;
inline constexpr int spkcacheUpdatePeriod = 31;
inline constexpr double silenceThreshold = 0.2;
inline constexpr double predScoreThreshold = 0.25;
inline constexpr double scoresBoostLatest = 0.05;
inline constexpr double strongBoostRate = 0.75;
inline constexpr double weakBoostRate = 1.5;
inline constexpr double minPosScoresRate = 0.5;
}  // namespace SortformerConfig

// Logger categories of the components that own nothing else here.
namespace Loggers {
// Components that also have numbers here, such as `AsrManager`, keep their category in their own
// namespace instead.
inline constexpr const char* vocabularyRescorer = "VocabularyRescorer";
inline constexpr const char* vocabularyBoosting = "VocabBoosting";
inline constexpr const char* slidingWindowAsr = "SlidingWindowASR";
inline constexpr const char* slidingWindowSession = "SlidingWindowSession";
inline constexpr const char* nemotronStreaming = "NemotronStreaming";
inline constexpr const char* nemotronMultilingualStreaming = "NemotronMultilingualStreaming";
inline constexpr const char* unifiedOffline = "UnifiedOffline";
inline constexpr const char* speakerManager = "SpeakerManager";
inline constexpr const char* diarizer = "Diarizer";
inline constexpr const char* segmentation = "Segmentation";
inline constexpr const char* embeddingExtractor = "EmbeddingExtractor";
inline constexpr const char* lseendDiarizer = "LSEENDDiarizer";
inline constexpr const char* nemotron3Diarizer = "Nemotron3Diarizer";
inline constexpr const char* offlineDiarizer = "OfflineDiarizer";
inline constexpr const char* offlineSortformerDiarizer = "OfflineSortformerDiarizer";
inline constexpr const char* sortformerDiarizerPipeline = "SortformerDiarizerPipeline";
inline constexpr const char* sortformerStateUpdater = "SortformerStateUpdater";
inline constexpr const char* localVqeManager = "LocalVqeManager";
inline constexpr const char* vadManager = "VadManager";
}  // namespace Loggers

}  // namespace sonetrakit::StaticValues
