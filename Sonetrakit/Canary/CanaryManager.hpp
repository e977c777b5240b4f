#pragma once
// The Canary recogniser: a recording cut into 15 s windows (every 12 s, or at the
// voice-activity detector's pauses), each window run through preprocessor,
// encoder and a greedy decoder that sees the whole fixed-length sequence with a
// mask at every step, and the windows' ids joined at their common run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Sonetrakit/Canary/CanaryConfig.hpp"
#include "Sonetrakit/Vad/VadManager.hpp"

namespace sonetrakit {

// One recording at a time per manager; the manager keeps nothing between calls.
class CanaryManager {
 public:
  using Range = std::pair<std::int64_t, std::int64_t>;

  // The prompt is stored as given.
  CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt);
  // ASRError.processingFailed for a pair the model was not trained on.
  CanaryManager(CanaryModels models, CanaryLanguage source, CanaryLanguage target, bool punctuation);

  // Models downloaded (when missing) and loaded, then English to English with punctuation.
  static fondamenta::Compito<std::shared_ptr<CanaryManager>> load(CanaryPrecision precision = CanaryPrecision::int4,
                                                                  ProgressHandler progressHandler = {});
  // The pair is checked after the download and the load.
  static fondamenta::Compito<std::shared_ptr<CanaryManager>> load(CanaryPrecision precision, CanaryLanguage source,
                                                                  CanaryLanguage target, bool punctuation,
                                                                  ProgressHandler progressHandler = {});

  const std::vector<std::int32_t>& prompt() const { return prompt_; }
  const CanaryModels& models() const { return models_; }

  std::string transcribeFile(const std::filesystem::path& url);
  std::string transcribe(const std::vector<float>& audio);
  std::string transcribe(const std::vector<float>& audio, const std::vector<VadSegment>& segments);
  std::string transcribe(const std::vector<float>& audio, VadManager& vad, const VadSegmentationConfig& config);
  std::string transcribeFile(const std::filesystem::path& url, VadManager& vad, const VadSegmentationConfig& config);

  std::vector<int> transcribeChunked(const std::vector<float>& audio);
  std::string decodeText(const std::vector<int>& ids) const;
  static std::vector<int> mergeWindowTokens(const std::vector<int>& merged, const std::vector<int>& next,
                                            int compared = CanaryConfig::seamTokens,
                                            int minMatch = CanaryConfig::seamMinMatch);
  // Ranges in ascending order; each group spans at most `maxSpan` samples unless
  // one range alone is longer.
  static std::vector<Range> groupSegments(const std::vector<Range>& ranges,
                                          std::int64_t maxSpan = CanaryConfig::maxAudioSamples);

  // One window.
  std::vector<int> transcribeWindow(const std::vector<float>& audio);
  struct Features {
    std::shared_ptr<piattaforma::mlcore::MultiArray> processed;
    std::shared_ptr<piattaforma::mlcore::MultiArray> processedLength;
  };
  Features runPreprocessor(const std::vector<float>& audio);
  std::pair<std::shared_ptr<piattaforma::mlcore::MultiArray>, std::int64_t> runEncoder(const Features& features);
  struct EncoderOutput {
    std::shared_ptr<piattaforma::mlcore::MultiArray> embeddings;  // [1, 188, 1024]
    std::shared_ptr<piattaforma::mlcore::MultiArray> mask;        // [1, 188]
  };
  // Channels-first frames to time-major, the first 188 only.
  static EncoderOutput prepareEncoderOutput(const piattaforma::mlcore::MultiArray& encoder, std::int64_t length);
  std::vector<int> decode(const EncoderOutput& encoder);
  // The decoder's sequence length: the last declared dimension of "input_ids",
  // else 128.
  std::int64_t decoderLength() const;
  // Lowest index among equal maxima; NaN never wins; nothing above the lowest
  // finite float gives index 0.
  static std::pair<std::int64_t, float> argmax(const piattaforma::mlcore::MultiArray& array);

 private:
  CanaryModels models_;
  std::vector<std::int32_t> prompt_;
  std::recursive_mutex serie_;
};

}  // namespace sonetrakit
