/*
 * Finds vocabulary terms in audio samples. A mel-spectrogram model feeds a CTC encoder, whose head
 * output becomes one row of log-probabilities per frame, and each term's token ids are then
 * searched for in those rows by the alignment in CtcDPAlgorithm. Audio longer than one model
 * window is cut into overlapping windows that go through the same two models, and their rows are
 * blended where they overlap. The search step can also be called directly with rows computed
 * earlier, as long as the matching frame duration is passed along.
 */
#include "Sonetrakit/Ctc/CtcKeywordSpotter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Piattaforma/Calcolo/Mezza.hpp"
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Ctc/CtcDPAlgorithm.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit {

namespace mlc = piattaforma::mlcore;

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

std::shared_ptr<mlc::MultiArray> int32Scalar(std::int64_t value) {
  auto a = mlc::MultiArray::make({1}, mlc::DataType::Int32);
  a->setLinear(0, static_cast<double>(value));
  return a;
}

std::string shapeList(const std::vector<std::int64_t>& shape) { return mlc::shapeText(shape); }

// Rows [t][v] of the CTC head through its strides: [1, T, V] or [1, V, 1, T].
std::vector<std::vector<float>> readRows(const mlc::MultiArray& out) {
  const auto& shape = out.shape();
  const auto& strides = out.strides();
  // Any rank other than 3 is read as rank 4, so the rank has to be checked before the call, as
  // computeLogProbs does.
  const bool rank3 = shape.size() == 3;
  const std::int64_t T = rank3 ? shape[1] : shape[3];
  const std::int64_t V = rank3 ? shape[2] : shape[1];
  if (T < 1 || V < 1) return {};
  const std::int64_t frameStride = rank3 ? strides[1] : strides[3];
  const std::int64_t classStride = rank3 ? strides[2] : strides[1];
  std::vector<std::vector<float>> rows(static_cast<std::size_t>(T), std::vector<float>(static_cast<std::size_t>(V)));
  const auto type = out.dataType();
  for (std::int64_t t = 0; t < T; ++t) {
    auto& row = rows[static_cast<std::size_t>(t)];
    for (std::int64_t v = 0; v < V; ++v) {
      // Strides count elements, not bytes, since the offset indexes typed pointers. In a [1, V, 1,
      // T] array with class stride 64 and frame stride 1, frame 3 of class 2 lies at 3 * 1 + 2 *
      // 64 = 131. Reading through strides also copes with padding between classes.
      const std::int64_t offset = t * frameStride + v * classStride;
      if (type == mlc::DataType::Float32)
        row[static_cast<std::size_t>(v)] = static_cast<const float*>(out.data())[offset];
      else if (type == mlc::DataType::Float16)
        row[static_cast<std::size_t>(v)] =
            piattaforma::calcolo::mezzaAFloat(static_cast<const std::uint16_t*>(out.data())[offset]);
      else
        row[static_cast<std::size_t>(v)] = static_cast<float>(out.atOffset(offset));
    }
  }
  return rows;
}

}  // namespace

CtcKeywordSpotter::CtcKeywordSpotter(CtcModels m, int blank)
    : logger("CtcKeywordSpotter"), models(std::move(m)), blankId(blank) {}

// Normalises a row into log-probabilities, dividing by the temperature first, which must not be
// zero. A temperature above 1 flattens the distribution and one below 1 sharpens it.
std::vector<float> CtcKeywordSpotter::logSoftmax(std::vector<float> row, float temperature) {
  if (row.empty()) return row;
  if (temperature != 1.0f)
    for (auto& x : row) x /= temperature;
  // Subtracting the maximum keeps exp from overflowing. A row {1000, 1000} gives m = 1000 and a
  // sum of 2, so both entries end at about -0.693.
  const float m = *std::max_element(row.begin(), row.end());
  float s = 0;
  for (float x : row) s += std::exp(x - m);
  const float ls = std::log(s);
  for (auto& x : row) x = x - m - ls;
  return row;
}

std::vector<std::vector<float>> CtcKeywordSpotter::logProbsFromLogits(std::vector<std::vector<float>> logits,
                                                                      int blankId, float temperature,
                                                                      float blankBias) {
  for (auto& row : logits) {
    row = logSoftmax(std::move(row), temperature);
    // The bias is applied after normalising, so it moves the blank alone: with a bias of 2, a
    // blank at -0.1 drops to -2.1 and the other classes keep their values. The row then no longer
    // sums to probability 1.
    if (blankBias != 0 && blankId >= 0 && static_cast<std::size_t>(blankId) < row.size())
      row[static_cast<std::size_t>(blankId)] -= blankBias;
  }
  return logits;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbs(const std::vector<float>& samples) const {
  // Samples past one window are ignored here, so longer audio has to come through
  // computeLogProbsChunked.
  const int n = static_cast<int>(std::min<std::size_t>(samples.size(), static_cast<std::size_t>(maxModelSamples)));
  const auto* audioInput = models.melSpectrogram->description().input("audio");
  // The model's own description decides between [1, N] and [N], and between Float16 and Float32.
  // Without a described "audio" input, [N] and Float32 are used.
  const bool rank2 = audioInput && audioInput->shape.size() == 2;
  const auto type = audioInput && audioInput->dataType == mlc::DataType::Float16 ? mlc::DataType::Float16
                                                                                  : mlc::DataType::Float32;
  auto audio = mlc::MultiArray::make(rank2 ? std::vector<std::int64_t>{1, maxModelSamples}
                                           : std::vector<std::int64_t>{maxModelSamples},
                                     type);
  // The input has the full window length however short the audio is. The tail stays zero, and the
  // true count goes to the model separately as audio_length.
  fill(*audio, 0);
  for (int i = 0; i < n; ++i) audio->setLinear(i, samples[static_cast<std::size_t>(i)]);
  if (debugMode) {
    float absMax = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      absMax = std::max(absMax, std::fabs(samples[static_cast<std::size_t>(i)]));
      sum += samples[static_cast<std::size_t>(i)];
    }
    logger.debug(fmt::format("  Audio input: count={}/{}, abs_max={:.4f}, mean={:.6f}", n, maxModelSamples, absMax,
                             n > 0 ? sum / n : 0.0));
    std::string mid;
    for (int i = n / 2; i < std::min(n, n / 2 + 5); ++i)
      mid += (i > n / 2 ? ", " : "") + fmt::format("{:.4f}", samples[static_cast<std::size_t>(i)]);
    logger.debug("  mid_5=[" + mid + "]");
  }

  auto melOut = models.melSpectrogram->predict(mlc::DictionaryFeatureProvider(
      {{"audio", mlc::FeatureValue::make(audio)}, {"audio_length", mlc::FeatureValue::make(int32Scalar(n))}}));
  const auto featuresValue = melOut->featureValue("melspectrogram_features");
  if (!featuresValue || !featuresValue->multiArray())
    throw ASRError::processingFailed("Missing melspectrogram_features from CTC MelSpectrogram model");
  const auto features = featuresValue->multiArray();
  // The length reported by the model is preferred, with the last dimension of the features as
  // fallback. Rank 4 features override both with dimension 2: for shape [1, 1, 1500, 80] the
  // length is 1500 whatever mel_length says.
  std::optional<std::int64_t> melLength;
  if (const auto l = melOut->featureValue("mel_length"); l && l->multiArray() && l->multiArray()->count() > 0)
    melLength = static_cast<std::int64_t>((*l->multiArray())[0]);
  else if (!features->shape().empty())
    melLength = features->shape().back();
  if (features->shape().size() == 4) melLength = features->shape()[2];
  if (debugMode)
    logger.debug("Mel features shape: " + shapeList(features->shape()) +
                 ", mel_length: " + (melLength ? std::to_string(*melLength) : std::string("nil")));
  if (!melLength && !features->shape().empty()) melLength = features->shape().back();
  if (!melLength || *melLength < 1) throw ASRError::processingFailed("Invalid mel_length for CTC encoder input");

  std::map<std::string, mlc::FeatureValue> encoderInputs{
      {"melspectrogram_features", mlc::FeatureValue::make(features)},
      {"mel_length", mlc::FeatureValue::make(int32Scalar(*melLength))}};
  auto one = mlc::MultiArray::make({1, 1, 1, 1}, mlc::DataType::Float16);
  one->setLinear(0, 1.0);
  encoderInputs.emplace("input_1", mlc::FeatureValue::make(one));
  // Only the inputs the encoder declares: a graph that takes no flag gets none.
  for (auto it = encoderInputs.begin(); it != encoderInputs.end();)
    it = (it->first == "input_1" && !models.encoder->description().input("input_1")) ? encoderInputs.erase(it)
                                                                                     : std::next(it);
  auto encOut = models.encoder->predict(mlc::DictionaryFeatureProvider(std::move(encoderInputs)));
  const auto raw = encOut->featureValue("ctc_head_raw_output");
  const auto post = encOut->featureValue("ctc_head_output");
  const bool hasRaw = raw && raw->multiArray();
  const bool hasPost = post && post->multiArray();
  if (debugMode)
    logger.debug(fmt::format("CTC outputs available: ctc_head_raw_output={}, ctc_head_output={}", hasRaw, hasPost));
  if (!hasRaw && !hasPost)
    throw ASRError::processingFailed(
        "Missing CTC head output from encoder model (expected ctc_head_raw_output or ctc_head_output)");
  // The raw output wins when the encoder gives both.
  const auto& head = hasRaw ? raw->multiArray() : post->multiArray();
  if (debugMode) {
    logger.debug("CTC raw output shape: " + shapeList(head->shape()));
    logger.debug(std::string("Using output: ") +
                 (hasRaw ? "ctc_head_raw_output (raw logits)" : "ctc_head_output (post-softmax)"));
  }
  // This check has to come before readRows, which takes the frame count from shape[3] for anything
  // but rank 3.
  if (head->shape().size() != 3 && head->shape().size() != 4)
    throw ASRError::processingFailed("Unexpected CTC output rank: " + shapeList(head->shape()));

  auto rows = logProbsFromLogits(readRows(*head), blankId, temperature, blankBias);
  const int R = static_cast<int>(rows.size());
  // The encoder's frames cover the whole padded window, so those that fall in the zero tail are
  // cut off. If a window of 240000 samples gave 200 frames, each would cover 1200 samples, and
  // 30500 samples would keep ceil(25.4) = 26 frames. The clamp leaves at least one frame even when
  // there are no samples.
  if (R > 0 && n < maxModelSamples) {
    const double samplesPerFrame = static_cast<double>(maxModelSamples) / R;
    const int validFrames = static_cast<int>(std::ceil(n / samplesPerFrame));
    const int keep = std::clamp(validFrames, 1, R);
    rows.resize(static_cast<std::size_t>(keep));
    if (debugMode) {
      logger.debug("[DEBUG] Trimming CTC frames:");
      logger.debug(fmt::format("[DEBUG]   totalFrames={}, sampleCount={}, maxModelSamples={}", R, n, maxModelSamples));
      logger.debug(fmt::format("[DEBUG]   samplesPerFrame={:.2f}, validFrames={}, clampedFrames={}", samplesPerFrame,
                               validFrames, keep));
    }
  }
  if (debugMode)
    logger.debug(fmt::format("Log-probs: {} frames (total: {}), vocab size: {}", rows.size(), R,
                             rows.empty() ? 0 : rows.front().size()));
  CtcLogProbResult result;
  // Computed from the samples used and the frames kept, so that the frames together span exactly
  // the audio given. With 30500 samples in 26 frames, each stands for about 1173 samples.
  result.frameDuration = rows.empty() ? 0.0 : static_cast<double>(n) / rows.size() / sampleRate;
  result.totalFrames = static_cast<int>(rows.size());
  result.audioSamplesUsed = n;
  result.logProbs = std::move(rows);
  return result;
}

// Averages two rows as probabilities, not as logarithms, and cuts the result to the shorter one.
// If either row is empty, a comes back unchanged.
std::vector<float> CtcKeywordSpotter::averageRows(std::vector<float> a, const std::vector<float>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return a;
  a.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const float m = std::max(a[k], b[k]);
    // Subtracting 0.6931472, the natural logarithm of 2, halves the sum. For -1 and -3 this gives
    // -1 + 0.127 - 0.693, about -1.566. When both are minus infinity the formula would produce
    // NaN, hence the separate case.
    a[k] = m == minusInfinity ? minusInfinity : m + std::log(std::exp(a[k] - m) + std::exp(b[k] - m)) - 0.6931472f;
  }
  return a;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbsChunked(
    const std::vector<float>& samples) const {
  const auto total = static_cast<std::int64_t>(samples.size());
  // The overlap must be smaller than the window, or start would not move forward in the loop
  // below.
  const std::int64_t stride = maxModelSamples - chunkOverlapSamples;
  std::vector<std::pair<std::int64_t, std::int64_t>> chunks;
  // With a window of 100, an overlap of 20 and 250 samples, the stride is 80 and the chunks are
  // 0-100, 80-180 and 160-250. Ends are exclusive, and the loop stops at the first window that
  // reaches the end, so only the last chunk can be shorter.
  for (std::int64_t start = 0;;) {
    chunks.emplace_back(start, std::min(total, start + maxModelSamples));
    if (start + maxModelSamples >= total) break;
    start += stride;
    if (start >= total) break;
  }
  if (debugMode) {
    logger.debug("=== Chunked CTC Processing ===");
    logger.debug(fmt::format("Total samples: {} ({:.2f}s)", total, static_cast<double>(total) / sampleRate));
    logger.debug(fmt::format("Chunk size: {}, overlap: {}, stride: {}", maxModelSamples, chunkOverlapSamples, stride));
    logger.debug(fmt::format("Number of chunks: {}", chunks.size()));
  }
  std::vector<CtcLogProbResult> results;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto [start, end] = chunks[i];
    if (debugMode)
      logger.debug(fmt::format("  Chunk {}/{}: samples [{}-{}] = [{:.2f}-{:.2f}s]", i + 1, chunks.size(), start, end,
                               static_cast<double>(start) / sampleRate, static_cast<double>(end) / sampleRate));
    results.push_back(computeLogProbs(std::vector<float>(samples.begin() + start, samples.begin() + end)));
    if (debugMode)
      logger.debug(fmt::format("    -> {} frames, frameDuration={:.4f}s", results.back().totalFrames,
                               results.back().frameDuration));
  }
  // The first chunk's frame duration is a divisor just below, so a zero there ends the work with
  // an empty result.
  if (results.empty() || !(results.front().frameDuration > 0)) return {};
  // Converted from samples to seconds to frames, then truncated: an overlap of 2 s at 0.075 s per
  // frame is 26.67, so 26 frames.
  const auto overlapFrames = static_cast<std::int64_t>(static_cast<double>(chunkOverlapSamples) / sampleRate /
                                                       results.front().frameDuration);
  std::vector<std::vector<float>> joined;
  for (auto& r : results) {
    if (r.logProbs.empty()) continue;
    if (joined.empty()) {
      joined = std::move(r.logProbs);
      continue;
    }
    const auto L = static_cast<std::int64_t>(joined.size());
    const auto C = static_cast<std::int64_t>(r.logProbs.size());
    // A short last chunk may have fewer frames than the nominal overlap, so the count is limited
    // by both sides to keep the indices in range.
    const std::int64_t ov = std::min({L, overlapFrames, C});
    // The last ov rows so far describe the same audio as the first ov rows of the new chunk. With
    // 10 rows joined, ov = 3 and 8 new rows, rows 7 to 9 are averaged with new rows 0 to 2 and the
    // other 5 are appended, which makes 15.
    for (std::int64_t i = 0; i < ov; ++i) {
      auto& row = joined[static_cast<std::size_t>(L - ov + i)];
      row = averageRows(std::move(row), r.logProbs[static_cast<std::size_t>(i)]);
    }
    for (std::int64_t i = ov; i < C; ++i) joined.push_back(std::move(r.logProbs[static_cast<std::size_t>(i)]));
  }
  if (debugMode) {
    logger.debug(fmt::format("Concatenated: {} total frames", joined.size()));
    logger.debug(fmt::format("Overlap frames averaged: {} per boundary", overlapFrames));
    logger.debug("==============================");
  }
  CtcLogProbResult out;
  // Only logProbs was moved out of the results, so this value is still intact. One duration serves
  // the whole joined matrix, although a shorter last chunk may have had a slightly different one.
  out.frameDuration = results.front().frameDuration;
  out.totalFrames = static_cast<int>(joined.size());
  out.audioSamplesUsed = static_cast<int>(total);
  out.logProbs = std::move(joined);
  return out;
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywords(const std::vector<float>& samples,
                                                                      const CustomVocabularyContext& vocabulary,
                                                                      std::optional<float> minScore) const {
  if (samples.empty()) return {};
  // Audio of exactly one window still takes the single pass.
  auto r = samples.size() > static_cast<std::size_t>(maxModelSamples) ? computeLogProbsChunked(samples)
                                                                      : computeLogProbs(samples);
  if (r.logProbs.empty()) return {};
  return spotKeywordsInLogProbs(std::move(r.logProbs), r.frameDuration, vocabulary, minScore);
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsInLogProbs(
    std::vector<std::vector<float>> logProbs, double frameDuration, const CustomVocabularyContext& vocabulary,
    std::optional<float> minScore) const {
  if (logProbs.empty()) return {};
  SpotKeywordsResult result;
  // Set before the loop because every detection copies it.
  result.totalFrames = static_cast<int>(logProbs.size());
  for (const auto& term : vocabulary.terms) {
    const auto characters = static_cast<std::int64_t>(fondamenta::testo::contaCaratteri(term.text));
    if (characters < vocabulary.minTermLength) {
      if (debugMode)
        logger.debug(fmt::format("  Skipping '{}': too short ({} < {} chars)", term.text, characters,
                                 vocabulary.minTermLength));
      continue;
    }
    // The CTC ids take precedence whenever they are set. If they are set but empty, the term is
    // skipped and tokenIds is not tried.
    const auto& ids = term.ctcTokenIds ? term.ctcTokenIds : term.tokenIds;
    if (!ids || ids->empty()) continue;
    const auto K = static_cast<float>(ids->size());
    // A threshold given by the caller is loosened by 1 for each id beyond the third: with -10, a
    // term of 8 ids needs only -15, while one of 2 ids still needs -10. Wildcards count towards K
    // here. The default threshold is used without this adjustment.
    const float threshold =
        minScore ? *minScore - std::max(0.0f, K - 3) : ContextBiasingConstants::defaultSpotterMinScore;
    // Overlapping hits of one term are merged, but hits of different terms may cover the same
    // frames. The end frame is exclusive, so frames 10 to 14 at 0.08 s run from 0.8 s to 1.12 s.
    for (const auto& o : CtcDPAlgorithm::findOccurrences(logProbs, *ids, true, blankId, threshold))
      result.detections.push_back({term, o.score, result.totalFrames, o.startFrame, o.endFrame,
                                   o.startFrame * frameDuration, o.endFrame * frameDuration});
  }
  // The rows are handed to the result only after the loop, since every term searches them.
  result.logProbs = std::move(logProbs);
  result.frameDuration = frameDuration;
  return result;
}

}  // namespace sonetrakit
