/*
 * Turns stretches of audio into speaker embeddings with two models in sequence: the FBANK model
 * makes features from samples, and the embedding model combines them with frame weights. The
 * constructor checks the models' inputs and outputs and fixes the array shapes and the batch limit
 * that the later calls rely on. embedSpan() and embedSpans() validate times, convert them to
 * sample ranges and hand these to computeSpanEmbeddings(), which fills windows, runs both models
 * batch by batch and averages the results per span. Between the models, recentreFeatures()
 * corrects the features in place for frames of pure silence. The linear resampling plan is a
 * separate helper that is built once and can be applied to many vectors.
 */
#include "Sonetrakit/OfflineDiarization/OfflineEmbeddingExtractor.hpp"

#include <algorithm>
#include <cmath>

#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineSegmentation.hpp"

namespace sonetrakit {

using piattaforma::mlcore::ArrayBatchProvider;
using piattaforma::mlcore::FeatureDescription;
using piattaforma::mlcore::FeatureProvider;
using piattaforma::mlcore::FeatureType;
using piattaforma::mlcore::FeatureValue;
using K = OfflineDiarizationError::Kind;

namespace {

// Used for the log line: {1, 1, 160000} becomes "1×1×160000", and an empty shape gives an empty
// string.
std::string formaEstrattore(const std::vector<std::int64_t>& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) r += (i ? "×" : "") + std::to_string(s[i]);
  return r;
}

// The first n logical elements of a Float32 array written row by row (rows may be padded).
void copiaInRigheEstrattore(MultiArray& a, const float* sorgente, std::int64_t n) {
  // Copies one row of the last dimension at a time, because storage may hold padding between rows
  // but not inside one. With rows of 4 and n = 10 it copies 4, 4 and 2 values, each run starting
  // where offsetOfLinear() places it.
  const std::int64_t L = a.shape().empty() ? 1 : std::max<std::int64_t>(1, a.shape().back());
  auto* d = static_cast<float*>(a.data());
  for (std::int64_t inizio = 0; inizio < n; inizio += L)
    std::copy(sorgente + inizio, sorgente + std::min(n, inizio + L), d + a.offsetOfLinear(inizio));
}

const AppLogger& registroProfiloEmbedding() {
  // A function-local static is created at the first call and shared from then on.
  static const AppLogger r("OfflineEmbedding");
  return r;
}

}  // namespace

// Precomputes, for stretching a values to n, which two source values each output mixes and in what
// proportion. For a = 2 and n = 4 the positions are 0, 0.25, 0.75 and 1, so the second output
// takes 0.75 of value 0 and 0.25 of value 1.
LinearResamplePlan makeLinearResamplePlan(std::int64_t a, std::int64_t n) {
  LinearResamplePlan p;
  p.count = n;
  // The plan keeps its count but has no indices, so applying it gives an empty vector.
  if (a < 1 || n < 1) return p;
  const float scala = static_cast<float>(n) / static_cast<float>(a);
  for (std::int64_t i = 0; i < n; ++i) {
    // The half offsets align the centres of source and target cells instead of their left edges.
    float pos = (static_cast<float>(i) + 0.5f) / scala - 0.5f;
    // The outermost centres can fall outside the source: in the 2 to 4 case they are -0.25 and
    // 1.25, and are pulled back to 0 and 1.
    pos = std::clamp(pos, 0.0f, static_cast<float>(a - 1));
    const auto lower = static_cast<std::int64_t>(std::floor(pos));
    // At the last source value there is no right neighbour, so both indices name the same value
    // and the weights still add up to 1.
    const std::int64_t upper = std::min(a - 1, lower + 1);
    const float wu = pos - static_cast<float>(lower);
    p.lowerIndices.push_back(lower);
    p.upperIndices.push_back(upper);
    p.upperWeights.push_back(wu);
    p.lowerWeights.push_back(1.0f - wu);
    // Remembered so that applyLinearResamplePlan() can check the input length once instead of
    // testing each index.
    p.maxIndex = std::max(p.maxIndex, upper);
  }
  return p;
}

std::vector<float> applyLinearResamplePlan(const std::vector<float>& values, const LinearResamplePlan& plan) {
  // An input too short for the plan gives an empty result rather than reading past its end. A
  // longer one is accepted and its extra values are ignored.
  if (values.empty() || static_cast<std::int64_t>(values.size()) <= plan.maxIndex) return {};
  std::vector<float> r(plan.lowerIndices.size());
  for (std::size_t i = 0; i < r.size(); ++i)
    r[i] = values[static_cast<std::size_t>(plan.upperIndices[i])] * plan.upperWeights[i] +
           values[static_cast<std::size_t>(plan.lowerIndices[i])] * plan.lowerWeights[i];
  return r;
}

// Looks only at the last two dimensions: {1, 400} gives 400, {32, -1} gives 32, and {8, -1, -1}
// gives the fallback.
std::int64_t OfflineEmbeddingExtractor::lastPositiveDimension(const FeatureDescription& d, std::int64_t fallback) {
  const auto& s = d.shape;
  if (s.empty()) return fallback;
  if (s.back() >= 1) return s.back();
  if (s.size() >= 2 && s[s.size() - 2] >= 1) return s[s.size() - 2];
  return fallback;
}

// Prefers the first enumerated shape, then the plain shape, then the size ranges, the same order
// as resolveInputShape(), so defaults sized by this rank match the shape chosen there. With none
// of them the rank is 0.
std::int64_t OfflineEmbeddingExtractor::constraintRank(const FeatureDescription& d) {
  const auto& c = d.constraint;
  if (!c.enumeratedShapes.empty() && !c.enumeratedShapes.front().empty())
    return static_cast<std::int64_t>(c.enumeratedShapes.front().size());
  if (!d.shape.empty()) return static_cast<std::int64_t>(d.shape.size());
  return static_cast<std::int64_t>(c.sizeRanges.size());
}

// Chooses one concrete shape for a model input. Positive dimensions of the model are kept and the
// open ones come from the defaults: {1, -1, 400} with defaults {1, 1, 400} becomes {1, 1, 400}.
// The result never contains a dimension below 1.
std::vector<std::int64_t> OfflineEmbeddingExtractor::resolveInputShape(const FeatureDescription& d,
                                                                       const std::vector<std::int64_t>& defaults) {
  auto predefinito = [&](std::size_t i) -> std::int64_t {
    if (defaults.empty()) return 1;
    // Positions past the end of the defaults repeat their last value.
    return i < defaults.size() ? defaults[i] : defaults.back();
  };
  const std::vector<std::int64_t>* base = nullptr;
  if (!d.constraint.enumeratedShapes.empty() && !d.constraint.enumeratedShapes.front().empty())
    base = &d.constraint.enumeratedShapes.front();
  else if (!d.shape.empty())
    base = &d.shape;
  std::vector<std::int64_t> r;
  if (base) {
    for (std::size_t i = 0; i < base->size(); ++i)
      r.push_back(std::max<std::int64_t>(1, (*base)[i] > 0 ? (*base)[i] : predefinito(i)));
  } else if (!d.constraint.sizeRanges.empty()) {
    for (std::size_t i = 0; i < d.constraint.sizeRanges.size(); ++i) {
      // A flexible dimension takes the first bound of its range when that is at least 1, not the
      // default.
      const auto basso = d.constraint.sizeRanges[i].first;
      r.push_back(std::max<std::int64_t>(1, basso >= 1 ? basso : predefinito(i)));
    }
  } else {
    for (auto v : defaults) r.push_back(std::max<std::int64_t>(1, v));
  }
  return r;
}

// Both model pointers must be non-null, since their descriptions are read at once. A missing or
// wrongly typed feature is refused here instead of surfacing during a prediction.
OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(ModelPtr fbankModel, ModelPtr embeddingModel,
                                                     std::optional<PLDATransform> pldaTransform,
                                                     OfflineDiarizerConfig config)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)) {
  // Throws after logging, so the code after each check can use the pointer it has just tested.
  auto rifiuta = [&](const std::string& messaggio) {
    logger_.error(messaggio);
    throw OfflineDiarizationError(K::modelNotLoaded, messaggio);
  };
  const std::int64_t W = config_.segmentation.samplesPerWindow();
  const auto& fd = fbankModel_->description();
  const auto* audio = fd.input("audio");
  if (!audio || audio->type != FeatureType::multiArray)
    rifiuta("FBANK model is missing `audio` multiarray input; required for offline pipeline");
  // The smaller of the model's length and the configured window, and at least 1: a model taking
  // 160000 samples with a window of 80000 gives 80000.
  audioSampleCount_ = std::max<std::int64_t>(1, std::min(lastPositiveDimension(*audio, W), W));
  // All ones except the last dimension, which carries the samples; at least three dimensions, or
  // more if the model declares more.
  std::vector<std::int64_t> predefiniti(static_cast<std::size_t>(std::max<std::int64_t>(3, constraintRank(*audio))), 1);
  predefiniti.back() = audioSampleCount_;
  fbankInputShape_ = resolveInputShape(*audio, predefiniti);
  const auto* fbankOut = fd.output("fbank_features");
  if (!fbankOut || fbankOut->type != FeatureType::multiArray) rifiuta("FBANK model missing `fbank_features` multiarray output");
  const auto& ed = embeddingModel_->description();
  const auto* feat = ed.input("fbank_features");
  if (!feat || feat->type != FeatureType::multiArray) rifiuta("Embedding model missing `fbank_features` multiarray input");
  const auto* pesi = ed.input("weights");
  if (!pesi || pesi->type != FeatureType::multiArray) rifiuta("Embedding model missing `weights` multiarray input");
  // 589 applies only when neither of the last two dimensions of the model's input is positive.
  weightFrameCount_ = std::max<std::int64_t>(1, lastPositiveDimension(*pesi, 589));
  std::vector<std::int64_t> predPesi(static_cast<std::size_t>(std::max<std::int64_t>(2, constraintRank(*pesi))), 1);
  predPesi.back() = weightFrameCount_;
  weightInputShape_ = resolveInputShape(*pesi, predPesi);
  // Clamped here as well because the constructor doesn't call validate().
  modelBatchLimit_ = std::clamp<std::int64_t>(config_.embedding.batchSize, 1, 32);
  if (!ed.output("embedding")) rifiuta("Embedding model missing `embedding` multiarray output");
  logger_.debug("Offline embedding configured with FBANK input audio[" + formaEstrattore(fbankInputShape_) +
                "] → fbank_features; embedding consumes fbank_features + weights[" +
                formaEstrattore(weightInputShape_) + "] (frames=" + std::to_string(weightFrameCount_) +
                "), maxBatch=" + std::to_string(modelBatchLimit_) + ", output=embedding");
}

std::shared_ptr<MultiArray> OfflineEmbeddingExtractor::makeAudioArray(const float* samples, std::int64_t count) const {
  auto a = ANEMemoryOptimizer::createAlignedArray(fbankInputShape_, DataType::Float32);
  // The smallest of the array's capacity, the sample limit and the samples given; a negative count
  // copies nothing. Samples beyond the limit are dropped.
  const std::int64_t n = std::max<std::int64_t>(0, std::min({a->count(), audioSampleCount_, count}));
  copiaInRigheEstrattore(*a, samples, n);
  return a;
}

std::shared_ptr<MultiArray> OfflineEmbeddingExtractor::makeWeightsArray(const std::vector<float>& weights) const {
  auto a = ANEMemoryOptimizer::createAlignedArray(weightInputShape_, DataType::Float32);
  // The same limiting for weights: a vector longer than the model's frame count is cut, and a
  // shorter one fills only the front.
  const std::int64_t n =
      std::min({a->count(), weightFrameCount_, static_cast<std::int64_t>(weights.size())});
  copiaInRigheEstrattore(*a, weights.data(), n);
  return a;
}

// Marks the frames whose samples are all exactly zero. Frame t covers up to 400 samples from 160 *
// t; with N = 1000, frame 6 covers 960 to 1000 and frame 7 would start past the end.
std::vector<bool> OfflineEmbeddingExtractor::silentFrameMask(const float* samples, std::int64_t N, std::int64_t T) {
  std::vector<std::int32_t> prefissi(static_cast<std::size_t>(N) + 1, 0);
  // Running count of non-zero samples, so a frame is tested with one subtraction although
  // neighbouring frames overlap.
  for (std::int64_t i = 0; i < N; ++i) prefissi[static_cast<std::size_t>(i) + 1] = prefissi[static_cast<std::size_t>(i)] + (samples[i] != 0.0f);
  std::vector<bool> silenti(static_cast<std::size_t>(std::max<std::int64_t>(T, 0)), true);
  for (std::int64_t t = 0; t < T; ++t) {
    const std::int64_t s = std::min(160 * t, N);
    const std::int64_t e = std::min(s + 400, N);
    // Frames that start past the audio keep their initial value and count as silent.
    if (s >= N) continue;
    silenti[static_cast<std::size_t>(t)] = prefissi[static_cast<std::size_t>(e)] - prefissi[static_cast<std::size_t>(s)] == 0;
  }
  return silenti;
}

// Shifts each row of features so that its mean over the non-silent frames is zero. Silent frames
// are left out of the mean but are shifted too: values 1, 3 and -4 with the last one silent have a
// mean of 2 and become -1, 1 and -6.
void OfflineEmbeddingExtractor::recentreFeatures(MultiArray& x, const MultiArray& audio) const {
  // Other element types or ranks leave the features as they are, because the code below addresses
  // raw floats through four-dimensional strides.
  if (x.dataType() != DataType::Float32 || audio.dataType() != DataType::Float32 || x.shape().size() != 4) return;
  const std::int64_t B = x.shape()[2], T = x.shape()[3];
  // Indexing goes through the strides, so padding between rows isn't mistaken for features.
  const std::int64_t sB = x.strides()[2], sT = x.strides()[3];
  // Samples in logical order: straight from the storage when it has no padding.
  std::vector<float> copia;
  const float* campioni = static_cast<const float*>(audio.data());
  if (!audio.isContiguous()) {
    copia.resize(static_cast<std::size_t>(audio.count()));
    for (std::int64_t i = 0; i < audio.count(); ++i) copia[static_cast<std::size_t>(i)] = static_cast<float>(audio[i]);
    campioni = copia.data();
  }
  const auto silenti = silentFrameMask(campioni, audio.count(), T);
  std::int64_t attivi = 0;
  for (bool s : silenti) attivi += !s;
  // With no active frame the mean would divide by zero; with no silent frame there is nothing to
  // leave out, and the features stay as the model made them.
  if (attivi == 0 || attivi == T) return;
  float* d = static_cast<float*>(x.data());
  for (std::int64_t b = 0; b < B; ++b) {
    float somma = 0;
    for (std::int64_t t = 0; t < T; ++t)
      if (!silenti[static_cast<std::size_t>(t)]) somma += d[b * sB + t * sT];
    const float media = somma / static_cast<float>(attivi);
    for (std::int64_t t = 0; t < T; ++t) d[b * sB + t * sT] -= media;
  }
}

// Runs one prediction per audio array and returns the features in input order; an empty input
// returns without calling the model.
std::vector<std::shared_ptr<MultiArray>> OfflineEmbeddingExtractor::runFbankBatch(
    const std::vector<std::shared_ptr<MultiArray>>& audio) const {
  if (audio.empty()) return {};
  std::vector<std::shared_ptr<const FeatureProvider>> fornitori;
  for (const auto& a : audio)
    fornitori.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(
        FeatureDictionary{{fbankInputName_, FeatureValue::make(a)}}));
  auto risultati = fbankModel_->predictBatch(ArrayBatchProvider(fornitori));
  // Checked before the loop, which indexes the results by input position.
  if (risultati->count() != audio.size())
    throw OfflineDiarizationError(K::processingFailed, "FBANK batch produced " + std::to_string(risultati->count()) +
                                                           " outputs for " + std::to_string(audio.size()) + " inputs");
  std::vector<std::shared_ptr<MultiArray>> r;
  for (std::size_t j = 0; j < audio.size(); ++j) {
    auto v = risultati->features(j)->featureValue(fbankOutputName_);
    if (!v || !v->multiArray())
      throw OfflineDiarizationError(K::processingFailed, "FBANK model missing " + fbankOutputName_ +
                                                             " output at batch index " + std::to_string(j));
    // Pairs each output with the audio of the same index, since the silence mask has to come from
    // the samples that produced it. The change is made in the model's output array, and that same
    // array is returned.
    recentreFeatures(*v->multiArray(), *audio[j]);
    r.push_back(v->multiArray());
  }
  return r;
}

std::shared_ptr<MultiArray> OfflineEmbeddingExtractor::runFbank(const std::shared_ptr<MultiArray>& audio) const {
  auto r = runFbankBatch({audio});
  if (r.empty()) throw OfflineDiarizationError(K::processingFailed, "FBANK model produced no output");
  return r.front();
}

// All entries of the batch share the one weights array, so items that need different weights can't
// go in the same call.
std::vector<std::vector<float>> OfflineEmbeddingExtractor::runEmbeddingBatch(
    const std::vector<std::shared_ptr<MultiArray>>& features, const std::shared_ptr<MultiArray>& weights) const {
  if (features.empty()) return {};
  std::vector<std::shared_ptr<const FeatureProvider>> fornitori;
  for (const auto& f : features)
    fornitori.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(FeatureDictionary{
        {fbankFeatureName_, FeatureValue::make(f)}, {weightInputName_, FeatureValue::make(weights)}}));
  auto risultati = embeddingModel_->predictBatch(ArrayBatchProvider(fornitori));
  if (risultati->count() != features.size())
    throw OfflineDiarizationError(K::processingFailed, "Embedding batch produced " +
                                                           std::to_string(risultati->count()) + " outputs for " +
                                                           std::to_string(features.size()) + " inputs");
  std::vector<std::vector<float>> r;
  for (std::size_t j = 0; j < features.size(); ++j) {
    auto v = risultati->features(j)->featureValue(embeddingOutputName_);
    if (!v || !v->multiArray())
      throw OfflineDiarizationError(K::processingFailed, "Embedding model missing " + embeddingOutputName_ + " output");
    // Logical order through the layer, converted from whatever element type.
    const auto& a = *v->multiArray();
    // Copied into a vector of its own, so the result doesn't depend on the model's output array.
    std::vector<float> e(static_cast<std::size_t>(a.count()));
    for (std::int64_t i = 0; i < a.count(); ++i) e[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
    r.push_back(std::move(e));
  }
  return r;
}

std::vector<float> OfflineEmbeddingExtractor::runEmbedding(const std::shared_ptr<MultiArray>& features,
                                                           const std::shared_ptr<MultiArray>& weights) const {
  auto r = runEmbeddingBatch({features}, weights);
  if (r.empty()) throw OfflineDiarizationError(K::processingFailed, "Embedding model produced no output");
  return r.front();
}

// Sends one input through both models at the shapes used later and discards the result. Errors
// from either model reach the caller.
void OfflineEmbeddingExtractor::warmUp() const {
  auto audio = ANEMemoryOptimizer::createAlignedArray(fbankInputShape_, DataType::Float32);
  auto f = runFbank(audio);
  runEmbedding(f, makeWeightsArray(std::vector<float>(static_cast<std::size_t>(weightFrameCount_), 0.0f)));
}

float OfflineEmbeddingExtractor::cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b) {
  // Vectors that can't be compared count as unrelated instead of raising an error.
  if (a.empty() || a.size() != b.size()) return 0;
  float p = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    p += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  // Two separate roots keep the product in float range where na * nb could overflow. For (1, 0)
  // and (1, 1) the result is 1 / 1.414, about 0.707.
  const float n = std::sqrt(na) * std::sqrt(nb);
  // A zero vector has no direction, and the test also avoids dividing by zero.
  return n > 0 ? p / n : 0;
}

void OfflineEmbeddingExtractor::writeProfilingLine(const std::string& message) {
  OfflineSegmentationProcessor::writeProfilingLine(message, registroProfiloEmbedding());
}

// Converts a span in seconds to a half-open sample range, given the rate R and the sample count N.
// At 16000 Hz with 160000 samples, 9.5 s to 12 s gives {152000, 160000}: an end past the audio is
// cut, while a start at or past its end is an error.
std::pair<std::int64_t, std::int64_t> OfflineEmbeddingExtractor::validateSpan(std::int64_t R, std::int64_t N,
                                                                              double start, double end) {
  const std::string testo = "span [" + decimalText(start) + "s, " + decimalText(end) + "s)";
  // Comes first because comparisons with NaN are false and would let it through the tests below.
  if (!std::isfinite(start) || !std::isfinite(end)) throw OfflineDiarizationError(K::invalidSpan, testo + " is not finite");
  if (start > end) throw OfflineDiarizationError(K::invalidSpan, testo + " ends before it starts");
  const double durata = static_cast<double>(N) / static_cast<double>(R);
  if (start >= durata)
    throw OfflineDiarizationError(K::invalidSpan,
                                  testo + " starts after the audio ends (" + decimalText(durata) + "s)");
  // Rounds to the nearest sample; a negative start becomes 0.
  const auto primo = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(start * static_cast<double>(R))), 0, N);
  const auto ultimo = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(end * static_cast<double>(R))), 0, N);
  // Catches start equal to end, spans that round to the same sample and spans entirely before 0.
  // These are reported as processingFailed, not invalidSpan.
  if (primo >= ultimo)
    throw OfflineDiarizationError(K::processingFailed,
                                  "embedSpan: empty span [" + decimalText(start) + "s, " + decimalText(end) + "s)");
  return {primo, ultimo};
}

// Cuts [first, last) into the fewest pieces no longer than maxLength, with lengths that differ by
// at most one. From 0 to 10 with a maximum of 4 it gives 0-3, 3-6 and 6-10, not 4, 4 and a short
// 2. Expects last not to be below first.
std::vector<std::pair<std::int64_t, std::int64_t>> OfflineEmbeddingExtractor::splitSpan(std::int64_t first,
                                                                                        std::int64_t last,
                                                                                        std::int64_t maxLength) {
  if (first == last || maxLength < 1) return {};
  const std::int64_t L = last - first;
  const std::int64_t n = (L + maxLength - 1) / maxLength;
  std::vector<std::pair<std::int64_t, std::int64_t>> r;
  // Multiplying before dividing makes one piece end exactly where the next begins and the final
  // one end at last.
  for (std::int64_t i = 0; i < n; ++i) r.push_back({first + L * i / n, first + L * (i + 1) / n});
  return r;
}

// Embeds slices, pairs of a span index and a sample range, and returns one mean embedding per
// span. Indices must be below spanCount; a span without slices gets an empty vector. The mean
// isn't normalised.
std::vector<std::vector<float>> OfflineEmbeddingExtractor::computeSpanEmbeddings(
    const AudioSampleSource& source,
    const std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::int64_t>>>& slices, std::size_t spanCount,
    const CancellationFlag* cancellation) const {
  const std::int64_t W = config_.segmentation.samplesPerWindow();
  // A tiny positive duration can still truncate to 0 samples. splitSpan() returns no pieces in
  // that case, so this check is what turns it into an error for embedSpans().
  if (W < 1)
    throw OfflineDiarizationError(K::invalidConfiguration,
                                  "segmentation.windowDurationSeconds must be positive to embed spans");
  // Equal weight for the frames; one array serves all batches because nothing in it depends on the
  // slice.
  auto pesi = makeWeightsArray(std::vector<float>(static_cast<std::size_t>(weightFrameCount_), 1.0f));
  std::vector<std::vector<float>> somme(spanCount);
  std::vector<std::int64_t> conti(spanCount, 0);
  const std::size_t lotto = static_cast<std::size_t>(std::min<std::int64_t>(modelBatchLimit_, 32));
  std::vector<float> finestra(static_cast<std::size_t>(W));
  std::vector<float> fetta;
  for (std::size_t inizio = 0; inizio < slices.size(); inizio += lotto) {
    // Polled once per batch, so a cancellation waits for the batch in progress. A null pointer
    // skips the check.
    if (cancellation) cancellation->check();
    const std::size_t fine = std::min(slices.size(), inizio + lotto);
    std::vector<std::shared_ptr<MultiArray>> ingressi;
    for (std::size_t i = inizio; i < fine; ++i) {
      const auto [a, b] = slices[i].second;
      std::fill(finestra.begin(), finestra.end(), 0.0f);
      const std::int64_t L = b - a;
      if (L > 0) {
        fetta.assign(static_cast<std::size_t>(L), 0.0f);
        source.copySamples(fetta.data(), a, L);
        // Repeats a short slice until the window is full: 3 samples in a window of 8 are read as 0
        // 1 2 0 1 2 0 1. A tail of zeros would instead be marked as silence by silentFrameMask().
        for (std::int64_t k = 0; k < W; ++k) finestra[static_cast<std::size_t>(k)] = fetta[static_cast<std::size_t>(k % L)];
      }
      ingressi.push_back(makeAudioArray(finestra.data(), W));
    }
    const auto caratteristiche = runFbankBatch(ingressi);
    const auto embedding = runEmbeddingBatch(caratteristiche, pesi);
    for (std::size_t j = 0; j < embedding.size(); ++j) {
      // Position j in the batch is slice inizio + j, and that slice names its span; slices of
      // different spans can share a batch.
      auto& somma = somme[slices[inizio + j].first];
      if (somma.empty()) {
        somma = embedding[j];
      } else {
        // If lengths differ, the sum shrinks to the shorter one, so no element is missing a term.
        const std::size_t n = std::min(somma.size(), embedding[j].size());
        somma.resize(n);
        for (std::size_t d = 0; d < n; ++d) somma[d] += embedding[j][d];
      }
      ++conti[slices[inizio + j].first];
    }
  }
  for (std::size_t k = 0; k < spanCount; ++k)
    for (auto& v : somme[k]) v /= static_cast<float>(std::max<std::int64_t>(conti[k], 1));
  return somme;
}

// Embeds at most one window from the start of the span: 25 s of audio with a 10 s window uses only
// the first 10 s. embedSpans() covers the whole span instead.
std::vector<float> OfflineEmbeddingExtractor::embedSpan(const AudioSampleSource& source, double start, double end,
                                                        const CancellationFlag* cancellation) const {
  const auto [primo, ultimo] = validateSpan(config_.segmentation.sampleRate, source.sampleCount(), start, end);
  const std::int64_t W = config_.segmentation.samplesPerWindow();
  auto r = computeSpanEmbeddings(source, {{0, {primo, std::min(primo + W, ultimo)}}}, 1, cancellation);
  if (r.empty() || r.front().empty())
    throw OfflineDiarizationError(K::processingFailed, "embedSpan: no embedding produced");
  return r.front();
}

// Returns one embedding per span in the order given, averaging the pieces of spans longer than a
// window.
std::vector<std::vector<float>> OfflineEmbeddingExtractor::embedSpans(
    const AudioSampleSource& source, const std::vector<std::pair<double, double>>& spans,
    const CancellationFlag* cancellation) const {
  const std::int64_t W = config_.segmentation.samplesPerWindow();
  std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::int64_t>>> fette;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    // All spans are validated and cut before a model runs, so one invalid span fails the whole
    // call without any embedding work.
    const auto [primo, ultimo] =
        validateSpan(config_.segmentation.sampleRate, source.sampleCount(), spans[k].first, spans[k].second);
    for (const auto& f : splitSpan(primo, ultimo, W)) fette.push_back({k, f});
  }
  return computeSpanEmbeddings(source, fette, spans.size(), cancellation);
}

}  // namespace sonetrakit
