/*
 * Decodes streaming audio with a transducer and makes a second attempt at speech that gave no
 * words. processChunkWithRescue() runs the processChunk hook, then measures the loudness of the
 * same samples window by window; a finished loud span without lexical tokens is decoded again from
 * fresh state and merged into the history by time. speculativeDecodeChunk() and drainFrame() pass
 * their tokens to emitToken(), which advances history, vocabulary bias and decoder state together.
 * All of this is mutable state used here without a lock, so calls on one instance must not
 * overlap.
 */
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "Piattaforma/Calcolo/Vec.hpp"
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"
#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"

namespace sonetrakit {

namespace {

using MA = piattaforma::mlcore::MultiArray;
using piattaforma::mlcore::DataType;
using piattaforma::mlcore::DictionaryFeatureProvider;
using piattaforma::mlcore::FeatureValue;
using piattaforma::mlcore::PredictionOptions;

// One window is 1280 samples or 0.08 s, which matches the 16000 samples per second used when span
// lengths are logged. The pre-roll limit of 3840 samples is three windows. The span limit of
// 240000 lies between 187 and 188 windows, so a span overflows on its 188th window, pre-roll
// included.
constexpr std::int64_t kMultiCampioniFinestra = 1280;
constexpr std::int64_t kMultiLarghezzaProj = 640;
constexpr std::size_t kMultiCodaPreRoll = 3840;
constexpr std::size_t kMultiAudioSpanMax = 240000;
constexpr int kMultiSimboliDrain = 9;
constexpr double kMultiSecondiFrame = 0.08;

std::string multiMinuscolo(const char* v) {
  std::string s(v);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The empty string is not an off value, so a variable that is set but empty counts as "on" for the
// callers that rely on this test alone.
bool multiSpento(const char* v) {
  const auto s = multiMinuscolo(v);
  return s == "0" || s == "false" || s == "no";
}

// A whole value in the C locale; no leading white space.
std::optional<float> multiFloat(const char* v) {
  if (!v || !*v) return std::nullopt;
  std::string_view s(v);
  // from_chars accepts no leading plus, so one is removed by hand. A second sign has to be refused
  // here, because "+-1" would otherwise parse as -1.
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  }
  float r = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
  if (ec == std::errc::result_out_of_range) {
    // Outside the range of a Float: the magnitude saturates, as the platform's parser does.
    double d = 0;
    // The second parse uses the wider range of a double: 1e-50 is accepted and becomes 0 in the
    // cast, while 1e400 is beyond a double too and gives no value.
    auto [q, e2] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (e2 != std::errc() || q != s.data() + s.size()) return std::nullopt;
    return static_cast<float>(d);
  }
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return r;
}

// The offset counts storage elements, built by the callers from strides; it is not a logical
// index, which would differ for a padded array.
float multiLeggi(const MA& a, std::int64_t offset) {
  if (a.dataType() == DataType::Float32) return static_cast<const float*>(a.data())[offset];
  return static_cast<float>(a.atOffset(offset));
}

// Callers may use the result without a null check: a missing output, or one that is not an array,
// throws with the caller's message.
std::shared_ptr<MA> multiUscita(const piattaforma::mlcore::FeatureProvider& out, const char* nome, const char* errore) {
  auto v = out.featureValue(nome);
  if (!v || !v->multiArray()) throw ASRError::processingFailed(errore);
  return v->multiArray();
}

void multiRichiediAssi(const MA& a, std::size_t assi) {
  if (a.shape().size() != assi)
    throw ASRError::processingFailed("Unexpected tensor rank " + std::to_string(a.shape().size()));
}

// The empty options come from the caller because a reference is returned; a local object here
// would be gone before predict() reads it.
const PredictionOptions& multiOpzioni(const StreamingNemotronMultilingualAsrManager::Options& o,
                                      PredictionOptions& vuote) {
  return o ? *o : vuote;
}

}  // namespace

// ---- switches ---------------------------------------------------------------

float StreamingNemotronMultilingualAsrManager::parseVadRmsThreshold(const char* value) {
  // Only values strictly between 0 and 1 are taken. Anything else, including NaN and unreadable
  // text, becomes 0, which energyGateSkips() treats as switched off.
  auto v = multiFloat(value);
  return (v && *v > 0 && *v < 1) ? *v : 0.0f;
}

// Falls back to 2 for unset, malformed, overflowing, zero or negative values: "+3" gives 3, while
// "3x" and "-1" give 2.
std::int64_t StreamingNemotronMultilingualAsrManager::parseVadHangoverChunks(const char* value) {
  if (!value || !*value) return 2;
  std::string_view s(value);
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return 2;
  std::int64_t r = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
  if (ec != std::errc() || p != s.data() + s.size()) return 2;
  return r > 0 ? r : 2;
}

// The default replaces only unset or unreadable text. A readable "0" or "-1" is returned as it is,
// and rescueActive() then takes it to mean off.
float StreamingNemotronMultilingualAsrManager::parseRescueRmsThreshold(const char* value) {
  return multiFloat(value).value_or(0.0025f);
}

// The variable disables the feature, so the sense is inverted: unset, "0", "false" and "no" leave
// rescue on, and any other text, the empty string included, turns it off.
bool StreamingNemotronMultilingualAsrManager::parseBlankRescueEnabled(const char* value) {
  return !value || multiSpento(value);
}

// Off when unset, empty, "0" or "false" in any case. Unlike multiSpento(), this test does not know
// "no", which therefore enables the log.
bool StreamingNemotronMultilingualAsrManager::parseBiasLogEnabled(const char* value) {
  return value && *value && std::string_view(value) != "0" && multiMinuscolo(value) != "false";
}

bool StreamingNemotronMultilingualAsrManager::parseSmartSpeculative(const char* value) {
  return !value || !multiSpento(value);
}

// The environment is read once per process, on the first call, and later changes to the variable
// have no effect. To vary the value per instance, use tuningOverride. The next four accessors work
// the same way.
float StreamingNemotronMultilingualAsrManager::vadRmsThreshold() {
  static std::once_flag f;
  static float v = 0;
  std::call_once(f, [] { v = parseVadRmsThreshold(std::getenv("SONETRAKIT_VAD_RMS_THRESHOLD")); });
  return v;
}

std::int64_t StreamingNemotronMultilingualAsrManager::vadHangoverChunks() {
  static std::once_flag f;
  static std::int64_t v = 2;
  std::call_once(f, [] { v = parseVadHangoverChunks(std::getenv("SONETRAKIT_VAD_HANGOVER_CHUNKS")); });
  return v;
}

float StreamingNemotronMultilingualAsrManager::rescueRmsThreshold() {
  static std::once_flag f;
  static float v = 0.0025f;
  std::call_once(f, [] { v = parseRescueRmsThreshold(std::getenv("SONETRAKIT_RESCUE_RMS_THRESHOLD")); });
  return v;
}

bool StreamingNemotronMultilingualAsrManager::blankRescueEnabled() {
  static std::once_flag f;
  static bool v = true;
  std::call_once(f, [] { v = parseBlankRescueEnabled(std::getenv("SONETRAKIT_DISABLE_BLANK_RESCUE")); });
  return v;
}

bool StreamingNemotronMultilingualAsrManager::biasLogEnabled() {
  static std::once_flag f;
  static bool v = false;
  std::call_once(f, [] { v = parseBiasLogEnabled(std::getenv("SONETRAKIT_BIAS_LOG")); });
  return v;
}

// Not cached, unlike the accessors above: each call reads the environment again.
bool StreamingNemotronMultilingualAsrManager::smartSpeculativeEnabled() {
  return parseSmartSpeculative(std::getenv("SONETRAKIT_ENABLE_SMART_SPECULATIVE"));
}

// ---- lifecycle --------------------------------------------------------------

StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    NemotronMultilingualStreamingConfig c)
    : config(std::move(c)), lastToken(static_cast<std::int32_t>(config.blankIdx)) {}

// The models are shared by reference, whereas the step buffers and decoder state made below belong
// to this instance. Their sizes come from this object's own config, not from the one in m. The
// vocabulary bias is not rebuilt here; since it needs the tokenizer, rebuildVocabularyBias() has
// to run after this call for terms set earlier.
void StreamingNemotronMultilingualAsrManager::attachSharedModels(const SharedModels& m) {
  encoder = m.encoder;
  decoder = m.decoder;
  joint = m.joint;
  decoderJoint = m.decoderJoint;
  decoderJointArgmax = m.decoderJointArgmax;
  decoderJointNoEncProj = m.decoderJointNoEncProj;
  jointNoEncProjBatched = m.jointNoEncProjBatched;
  tokenizer = m.tokenizer;
  if (jointNoEncProjBatched) {
    if (const auto* d = jointNoEncProjBatched->description().input("encoder_proj")) {
      std::vector<std::int64_t> forma = d->shape;
      // The window length is axis 1 of the batched joint's input. A flexible input has no single
      // shape, so the first enumerated shape or the lower bound of each range is used: ranges
      // starting at 1, 8 and 640 give a window of 8. If no positive length is found, the earlier
      // value stays.
      const auto& vincolo = d->constraint;
      if (vincolo.type == piattaforma::mlcore::ShapeConstraint::Type::enumerated && !vincolo.enumeratedShapes.empty())
        forma = vincolo.enumeratedShapes.front();
      else if (vincolo.type == piattaforma::mlcore::ShapeConstraint::Type::range) {
        forma.clear();
        for (const auto& [inizio, lunghezza] : vincolo.sizeRanges) forma.push_back(inizio);
      }
      if (forma.size() >= 2 && forma[1] > 0) jointNoEncProjBatchedK = forma[1];
    }
  }
  // A failed allocation leaves the buffer null instead of failing the attach; tokenInput(),
  // tokenLengthInput() and drainFrame() then allocate a new array per use.
  auto crea = [](std::vector<std::int64_t> forma, DataType tipo) -> Array {
    try {
      return EncoderCacheManager::makeZeroArray(forma, tipo);
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  encoderStepBuf = crea({1, config.encoderDim, 1}, DataType::Float32);
  encoderProjStepBuf = crea({1, 1, kMultiLarghezzaProj}, DataType::Float32);
  tokenInputBuf = crea({1, 1}, DataType::Int32);
  tokenLenBuf = crea({1}, DataType::Int32);
  // One token is fed per step, so the length is written once here and tokenLengthInput() hands out
  // the buffer unchanged.
  if (tokenLenBuf) static_cast<std::int32_t*>(tokenLenBuf->data())[0] = 1;
  resetModelStates();
}

// Resets decoding and span tracking but leaves the accumulated tokens and timings alone.
// Forgetting the last delivered text lets the next partial go out even if it reads the same.
void StreamingNemotronMultilingualAsrManager::resetModelStates() {
  lastDeliveredPartialText.reset();
  resetDecoderStateForRescue();
  resetRescueState();
}

// Kept apart from resetRescueState() because rescueBlankSpan() needs a fresh decoder while the
// frame cursor and counters of the live stream carry on. It puts new arrays into the members
// instead of zeroing the old ones, and the snapshot taken by rescueBlankSpan() depends on that.
void StreamingNemotronMultilingualAsrManager::resetDecoderStateForRescue() {
  auto [canale, tempo, lunghezza] =
      EncoderCacheManager::makeInitialCaches({config.cacheChannelShape, config.cacheTimeShape, {1}});
  cacheChannel = canale;
  cacheTime = tempo;
  cacheLen = lunghezza;
  if (encoder && !encoder->description().states.empty()) encoderState = encoder->makeState();
  if (cacheLen) cacheLen->setLinear(0, 1);
  // Prefetched results go together with the caches, so that nothing computed for the abandoned
  // stream position is picked up after the reset.
  melCache = prefetchedMel = prefetchedEncoded = prefetchedEncoderProj = nullptr;
  prefetchedCacheChannel = prefetchedCacheTime = prefetchedCacheLen = nullptr;
  hState = EncoderCacheManager::makeZeroArray({config.decoderLayers, 1, config.decoderHidden}, DataType::Float32);
  cState = EncoderCacheManager::makeZeroArray({config.decoderLayers, 1, config.decoderHidden}, DataType::Float32);
  // With no token emitted yet, the blank id stands in as the previous token for the prediction
  // network.
  lastToken = static_cast<std::int32_t>(config.blankIdx);
}

// Must not run during a rescue pass: it also clears inBlankRescue, the flag that keeps such a pass
// from tracking spans and publishing text.
void StreamingNemotronMultilingualAsrManager::resetRescueState() {
  rescueFrameCursor = rescueSpanStartFrame = rescueSpanLastSpeechFrame = 0;
  rescueSpanSpeechWindows = rescueSpanPreRollFrames = rescueSilentWindowRun = 0;
  detectedBlankSpanCount = blankRescueCount = 0;
  rescueSpanOpen = rescueSpanOverflowed = inBlankRescue = false;
  rescueSpanAudio.clear();
  rescuePreRollTail.clear();
}

StreamingNemotronMultilingualAsrManager::Tuning StreamingNemotronMultilingualAsrManager::tuning() const {
  // An override replaces the whole set; its fields are not mixed with the environment values.
  if (tuningOverride) return *tuningOverride;
  return {vadRmsThreshold(), vadHangoverChunks(), rescueRmsThreshold(), blankRescueEnabled()};
}

// ---- energy gate ------------------------------------------------------------

bool StreamingNemotronMultilingualAsrManager::energyGateSkips(const std::vector<float>& chunk) {
  const float t = tuningOverride ? tuningOverride->vadRmsThreshold : vadRmsThreshold();
  if (!(t > 0)) return false;
  const auto n = chunk.size();
  if (n > 0) {
    const float r = piattaforma::calcolo::vec::rms(chunk.data(), n);
    // Written as a negation so that a NaN level counts as sound and the chunk is decoded. A chunk
    // that is loud enough also restarts the quiet count.
    if (!(t > r)) {
      vadConsecutiveLowChunks = 0;
      return false;
    }
  }
  ++vadConsecutiveLowChunks;
  const auto hangover = tuningOverride ? tuningOverride->vadHangoverChunks : vadHangoverChunks();
  // With a hangover of 2, the first quiet chunk is still decoded and the second and later ones are
  // skipped, so a short pause does not cut off the end of a word. An empty chunk counts as quiet.
  if (vadConsecutiveLowChunks < hangover) return false;
  ++vadSkipCount;
  // Skipped audio still takes up time: 17920 samples advance the base by 14 frames, which keeps
  // the timestamps of later tokens aligned with the stream.
  absoluteFrameBase += static_cast<std::int64_t>(n) / kMultiCampioniFinestra;
  return true;
}

// ---- encoder input and frame slices -----------------------------------------

StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeEncoderMelInput(
    const MA& mel) const {
  return makeEncoderMelInput(melCache, mel, config.totalMelFrames, config.melFeatures, config.preEncodeCache);
}

// Lays out the encoder window as cached frames from column 0 and new frames from column
// preEncodeCache. With a cache width of 9 and a total of 121, columns 0 to 8 hold the cache and 9
// to 120 the new mel. A shorter cache stays on the left and leaves zeros before the new frames;
// new frames beyond the total are not copied, and missing ones stay zero.
StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeEncoderMelInput(
    const Array& cache, const MA& mel, std::int64_t totalMelFrames, std::int64_t melFeatures,
    std::int64_t preEncodeCache) {
  multiRichiediAssi(mel, 3);
  auto out = EncoderCacheManager::makeZeroArray({1, melFeatures, totalMelFrames}, DataType::Float32);
  auto* d = static_cast<float*>(out->data());
  // Positions are computed from strides on both sides, since neither array is assumed to be
  // tightly packed.
  const auto os1 = out->strides()[1], os2 = out->strides()[2];
  if (cache) {
    multiRichiediAssi(*cache, 3);
    const auto c = std::min(cache->shape()[2], totalMelFrames);
    const auto canali = std::min(melFeatures, cache->shape()[1]);
    for (std::int64_t i = 0; i < canali; ++i)
      for (std::int64_t j = 0; j < c; ++j)
        d[i * os1 + j * os2] = multiLeggi(*cache, i * cache->strides()[1] + j * cache->strides()[2]);
  }
  const auto f = mel.shape()[2];
  const auto m = std::min(totalMelFrames - preEncodeCache, f);
  const auto canali = std::min(melFeatures, mel.shape()[1]);
  for (std::int64_t i = 0; i < canali; ++i)
    for (std::int64_t j = 0; j < m; ++j)
      d[i * os1 + (preEncodeCache + j) * os2] = multiLeggi(mel, i * mel.strides()[1] + j * mel.strides()[2]);
  return out;
}

StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeMelCacheTail(
    const MA& mel) const {
  return makeMelCacheTail(mel, config.melFeatures, config.preEncodeCache);
}

// Copies the last c frames: with 112 frames and a cache width of 9, columns 103 to 111. Input
// shorter than the cache width gives a narrower array, not a padded one, and makeEncoderMelInput()
// accepts that.
StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeMelCacheTail(
    const MA& mel, std::int64_t melFeatures, std::int64_t preEncodeCache) {
  multiRichiediAssi(mel, 3);
  const auto f = mel.shape()[2];
  const auto c = std::min(f, preEncodeCache);
  auto out = EncoderCacheManager::makeZeroArray({1, melFeatures, c}, DataType::Float32);
  auto* d = static_cast<float*>(out->data());
  const auto canali = std::min(melFeatures, mel.shape()[1]);
  for (std::int64_t i = 0; i < canali; ++i)
    for (std::int64_t j = 0; j < c; ++j)
      d[i * out->strides()[1] + j * out->strides()[2]] =
          multiLeggi(mel, i * mel.strides()[1] + (f - c + j) * mel.strides()[2]);
  return out;
}

// Keeps only time step 0 of the prediction network's output, in the {1, h, 1} shape that the joint
// models are given.
StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeDecoderStep(const MA& x) {
  multiRichiediAssi(x, 3);
  const auto h = x.shape()[1];
  auto out = MA::make({1, h, 1}, DataType::Float32);
  auto* d = static_cast<float*>(out->data());
  for (std::int64_t i = 0; i < h; ++i) d[i] = multiLeggi(x, i * x.strides()[1]);
  return out;
}

// Here features lie on axis 1 and time on axis 2. The checks come before the raw writes below: a
// destination that is too small, has another element type, or a frame index out of range throws. A
// larger destination is accepted and its remainder is left untouched.
void StreamingNemotronMultilingualAsrManager::copyEncoderFrame(MA& destination, const MA& src, std::int64_t t) {
  multiRichiediAssi(src, 3);
  const auto d = src.shape()[1];
  if (destination.count() < d || destination.dataType() != DataType::Float32 || t < 0 || t >= src.shape()[2])
    throw ASRError::processingFailed("Encoder frame does not fit its buffer");
  auto* out = static_cast<float*>(destination.data());
  const auto s1 = src.strides()[1], s2 = src.strides()[2];
  for (std::int64_t i = 0; i < d; ++i) out[i] = multiLeggi(src, s1 * i + s2 * t);
}

StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeEncoderFrame(
    const MA& src, std::int64_t t) {
  multiRichiediAssi(src, 3);
  auto out = MA::make({1, src.shape()[1], 1}, DataType::Float32);
  copyEncoderFrame(*out, src, t);
  return out;
}

// Projected frames have their axes the other way round from copyEncoderFrame(): time is axis 1 and
// the width is axis 2.
void StreamingNemotronMultilingualAsrManager::copyEncoderProjFrame(MA& destination, const MA& src, std::int64_t t) {
  multiRichiediAssi(src, 3);
  const auto p = src.shape()[2];
  if (destination.count() < p || destination.dataType() != DataType::Float32 || t < 0 || t >= src.shape()[1])
    throw ASRError::processingFailed("Projected encoder frame does not fit its buffer");
  auto* out = static_cast<float*>(destination.data());
  const auto s1 = src.strides()[1], s2 = src.strides()[2];
  for (std::int64_t i = 0; i < p; ++i) out[i] = multiLeggi(src, s1 * t + s2 * i);
}

StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::makeEncoderProjFrame(
    const MA& src, std::int64_t t) {
  multiRichiediAssi(src, 3);
  auto out = MA::make({1, 1, src.shape()[2]}, DataType::Float32);
  copyEncoderProjFrame(*out, src, t);
  return out;
}

// ---- vocabulary bias --------------------------------------------------------

bool StreamingNemotronMultilingualAsrManager::canApplyVocabularyBias() const {
  // Asks whether one of these logits-producing decoders can carry the bias. decoderJointNoEncProj
  // is not listed because drainFrame() tries that model before it consults this method.
  return vocabularyBias && (decoderJoint || (decoder && joint));
}

void StreamingNemotronMultilingualAsrManager::setVocabulary(std::vector<CustomVocabularyTerm> terms) {
  vocabularyTerms = std::move(terms);
  rebuildVocabularyBias();
}

void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBias() {
  if (vocabularyTerms.empty() || !tokenizer) {
    vocabularyBias.reset();
    return;
  }
  // A model that returns only a token id leaves nothing to add a bonus to, so when it is the sole
  // step decoder, a logits-producing one is looked for on disk first.
  if (!decoderJointNoEncProj && decoderJointArgmax && !decoderJoint && !(decoder && joint)) {
    loadDecoderJointForVocabulary();
    if (!decoderJoint) {
      vocabularyBias.reset();
      logger.error(
          "Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
          "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
          "decoder_joint_noencproj or decoder_joint asset to enable it.");
      return;
    }
  }
  // This count only feeds the warning. The fallback to the default weight itself happens in
  // NemotronVocabularyBias::make(), so the two limits have to stay the same.
  const auto pesanti = std::count_if(vocabularyTerms.begin(), vocabularyTerms.end(), [](const auto& t) {
    return t.weight && *t.weight > NemotronVocabularyBias::maxWeight;
  });
  if (pesanti > 0)
    logger.warning("Custom vocabulary: " + std::to_string(pesanti) +
                   " term(s) with weight > 6.0 use the 4.5 default instead (a weight that large is a CTC rescoring "
                   "value, not a per-token logit bonus)");
  std::map<std::int64_t, std::string> vocabolario;
  // Ids outside the vocabulary size are left out of the index, so the bias can neither offer them
  // nor add their text to its tail.
  for (const auto& [id, testo] : tokenizer->base().idToToken())
    if (id >= 0 && id < config.vocabSize) vocabolario[id] = testo;
  vocabularyBias = NemotronVocabularyBias::make(vocabularyTerms, vocabolario, 4.5f);
  if (!vocabularyBias)
    logger.warning("Custom vocabulary: no usable terms after length/weight guards");
  else if (!decoderJointNoEncProj && decoderJointArgmax)
    logger.info(
        "Custom vocabulary active: preferring the logits-producing step decoder over the fused-argmax "
        "(decoder_joint_argmax) asset so emissions can be biased");
}

// Does not report failure to the caller: without a model directory or asset, or when loading
// throws, decoderJoint stays null, and rebuildVocabularyBias() tests that afterwards.
void StreamingNemotronMultilingualAsrManager::loadDecoderJointForVocabulary() {
  if (decoderJoint || !modelDirectory) return;
  std::error_code ec;
  if (!std::filesystem::exists(*modelDirectory / "decoder_joint.mlmodelc", ec) &&
      !std::filesystem::exists(*modelDirectory / "decoder_joint.mlpackage", ec))
    return;
  try {
    const auto url = compileModelIfNeeded(*modelDirectory, "decoder_joint.mlmodelc", "decoder_joint.mlpackage");
    decoderJoint = piattaforma::mlcore::Model::load(url, mlConfiguration);
  } catch (const std::exception& e) {
    logger.warning("Custom vocabulary: failed to load decoder_joint from " + modelDirectory->string() + ": " +
                   e.what());
    return;
  }
  logger.info(
      "Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes no logits, so biased "
      "decoding uses B1");
}

std::filesystem::path StreamingNemotronMultilingualAsrManager::compileModelIfNeeded(
    const std::filesystem::path& folder, const std::string& compiledName, const std::string& packageName) {
  const auto compilato = folder / compiledName;
  std::error_code ec;
  // Reuse is decided by existence alone; a package that changed later is not compiled again while
  // the compiled folder is there.
  if (std::filesystem::exists(compilato, ec)) return compilato;
  const auto temporaneo = piattaforma::mlcore::Model::compile(folder / packageName);
  if (temporaneo == compilato) return compilato;
  // A rename is tried first but cannot cross file systems, so a recursive copy is the fallback,
  // and that one throws if it fails too. The error code is kept because it tells the clean-up
  // below whether the source folder was copied and so still exists.
  std::filesystem::rename(temporaneo, compilato, ec);
  if (ec) std::filesystem::copy(temporaneo, compilato, std::filesystem::copy_options::recursive);
  // Only the layer's own scratch folder goes, never a folder of models.
  if (temporaneo.parent_path().filename().string().rfind("sonetrakit-compiled-", 0) == 0)
    std::filesystem::remove_all(temporaneo.parent_path(), ec);
  else if (ec)
    std::filesystem::remove_all(temporaneo, ec);
  return compilato;
}

// Finds the plain maximum first, then lets each candidate compete with its raw logit plus bonus.
// With blank at 5.0 and a candidate at 2.0 with bonus 4.5, the candidate wins at 6.5; a tie leaves
// the earlier choice in place. An empty tensor, or one holding only NaN, gives id 0.
std::int64_t StreamingNemotronMultilingualAsrManager::biasedArgmax(const MA& logits) {
  std::vector<float> copia;
  const float* l = nullptr;
  const auto n = logits.count();
  if (logits.dataType() == DataType::Float32 && logits.isContiguous()) {
    l = static_cast<const float*>(logits.data());
  } else {
    // Other element types or a layout with gaps are first copied in logical order, so that the
    // token id can index the logits directly.
    copia.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) copia[static_cast<std::size_t>(i)] = static_cast<float>(logits[i]);
    l = copia.data();
  }
  std::int64_t i0 = 0;
  float v0 = -std::numeric_limits<float>::infinity();
  for (std::int64_t i = 0; i < n; ++i)
    if (l[i] > v0) {
      v0 = l[i];
      i0 = i;
    }
  if (!vocabularyBias) return i0;
  const auto& candidati = vocabularyBias->candidates();
  if (candidati.empty()) return i0;
  auto migliore = i0;
  float punteggio = v0;
  for (const auto& c : candidati) {
    if (c.tokenId < 0 || c.tokenId >= n) continue;
    const float v = l[c.tokenId] + c.boost;
    if (v > punteggio) {
      migliore = c.tokenId;
      punteggio = v;
    }
  }
  if (migliore != i0 && n > 0) reportBiasFlip(i0, migliore, l[i0], l[migliore]);
  return migliore;
}

std::string StreamingNemotronMultilingualAsrManager::biasFlipLine(std::int64_t from, std::int64_t to, float x,
                                                                  float y) const {
  auto testo = [&](std::int64_t id) -> std::string {
    if (!tokenizer) return "?";
    return tokenizer->tokenText(id).value_or("?");
  };
  auto numero = [](float v) {
    char buf[64];
    // to_chars writes the shortest text that reads back to the same value. Whole numbers then get
    // ".0", so 3 is logged as "3.0", while exponents, infinities and NaN are left as they are.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, p);
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  };
  const std::string a = from == config.blankIdx ? "<blank>" : testo(from);
  return "bias-flip: '" + a + "'(" + numero(x) + ") -> '" + testo(to) + "'(" + numero(y) + ")";
}

void StreamingNemotronMultilingualAsrManager::reportBiasFlip(std::int64_t from, std::int64_t to, float x,
                                                             float y) const {
  if (!biasLogEnabled()) return;
  const auto riga = biasFlipLine(from, to, x, y) + "\n";
  std::fwrite(riga.data(), 1, riga.size(), stderr);
}

// ---- tokens -----------------------------------------------------------------

void StreamingNemotronMultilingualAsrManager::recordToken(std::int64_t tokenId, std::int64_t frameIndex,
                                                          const NemotronMultilingualTokenizer* tok) {
  // The bias sees every recorded token, language tags included, so this comes before the early
  // return. Tags get no timing entry, which sets a rule that other methods rely on: the i-th
  // timing belongs to the i-th id that is not a tag, not to the i-th id.
  if (vocabularyBias) vocabularyBias->observe(tokenId);
  if (config.langTagTokenIds.count(tokenId)) return;
  TokenTiming t;
  t.token = tok ? tok->tokenText(tokenId).value_or("") : "";
  t.tokenId = static_cast<int>(tokenId);
  // frameIndex counts within the current chunk and the base shifts it into the stream: base 56 and
  // frame 3 give 59 × 0.08 = 4.72 s, and the token ends at 4.80 s.
  t.startTime = static_cast<double>(frameIndex + absoluteFrameBase) * kMultiSecondiFrame;
  t.endTime = t.startTime + kMultiSecondiFrame;
  t.confidence = 1.0f;
  accumulatedTokenTimings.push_back(std::move(t));
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::languageTagText(
    std::int64_t tokenId, const NemotronMultilingualTokenizer* tok) const {
  if (!tok) return std::nullopt;
  const auto d = tok->decode({tokenId});
  if (d.detectedLanguage) return "<" + *d.detectedLanguage + ">";
  if (!d.text.empty()) return d.text;
  return std::nullopt;
}

// Call this for non-blank tokens only. In a transducer the prediction network moves on only when a
// symbol is emitted, so h, c and last change here together; updating one without the others would
// feed the next step a token that does not belong to its state.
void StreamingNemotronMultilingualAsrManager::emitToken(std::int64_t token, std::int64_t frame, const Array& hOut,
                                                        const Array& cOut, Array& h, Array& c, std::int32_t& last,
                                                        std::vector<std::int64_t>& chunkTokens,
                                                        const NemotronMultilingualTokenizer* tok) {
  chunkTokens.push_back(token);
  accumulatedTokenIds.push_back(token);
  recordToken(token, frame, tok);
  last = static_cast<std::int32_t>(token);
  h = hOut;
  c = cOut;
  // The first language found is kept; later tags do not replace it.
  if (config.langTagTokenIds.count(token))
    if (auto testo = languageTagText(token, tok); testo && !firstDetectedLanguage)
      firstDetectedLanguage = NemotronMultilingualTokenizer::languageCode(*testo);
}

// The same buffer is handed out each time, so its content is valid only until the next call. The
// decoders comply by finishing one prediction before they ask for the next input.
StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::tokenInput(std::int32_t token) {
  if (tokenInputBuf) {
    static_cast<std::int32_t*>(tokenInputBuf->data())[0] = token;
    return tokenInputBuf;
  }
  auto a = MA::make({1, 1}, DataType::Int32);
  static_cast<std::int32_t*>(a->data())[0] = token;
  return a;
}

StreamingNemotronMultilingualAsrManager::Array StreamingNemotronMultilingualAsrManager::tokenLengthInput() {
  if (tokenLenBuf) return tokenLenBuf;
  auto a = MA::make({1}, DataType::Int32);
  static_cast<std::int32_t*>(a->data())[0] = 1;
  return a;
}

// ---- speculative window decoding and drain ----------------------------------

void StreamingNemotronMultilingualAsrManager::speculativeDecodeChunk(
    const MA& encoded, const MA& encoderProj, std::int64_t frameCount, const piattaforma::mlcore::Model& dec,
    const piattaforma::mlcore::Model& batchedJoint, Array& h, Array& c, std::int32_t& last,
    std::vector<std::int64_t>& chunkTokens, const NemotronMultilingualTokenizer* tok) {
  // Evaluates up to k frames at once on the guess that they are all blank. Blank frames leave the
  // prediction network unchanged, so the results hold up to and including the first non-blank
  // frame; later rows were computed with outdated state and are discarded. k has to be positive
  // for the loop to advance, and attachSharedModels() stores only such values.
  const auto k = jointNoEncProjBatchedK;
  if (!encProjBatchReusable || encProjBatchReusable->shape().at(1) != k)
    encProjBatchReusable = MA::make({1, k, kMultiLarghezzaProj}, DataType::Float32);
  multiRichiediAssi(encoderProj, 3);
  if (encoderProj.shape()[2] != kMultiLarghezzaProj)
    throw ASRError::processingFailed("Speculative encoder_proj is not 640 wide");
  if (frameCount <= 0) return;
  // The rows are read through raw pointers further down, so a projection with fewer frames than
  // announced has to be refused here.
  if (frameCount > encoderProj.shape()[1]) throw ASRError::processingFailed("Speculative encoder_proj is too short");
  const auto blank = config.blankIdx;
  auto* finestra = static_cast<float*>(encProjBatchReusable->data());
  const auto ps1 = encoderProj.strides()[1], ps2 = encoderProj.strides()[2];
  PredictionOptions vuote;

  std::int64_t inizio = 0;
  while (inizio < frameCount) {
    const auto lunghezza = std::min(frameCount - inizio, k);
    // One prediction-network run serves every frame of the window.
    auto outDec = dec.predict(DictionaryFeatureProvider({{"token", FeatureValue::make(tokenInput(last))},
                                                         {"token_length", FeatureValue::make(tokenLengthInput())},
                                                         {"h_in", FeatureValue::make(h)},
                                                         {"c_in", FeatureValue::make(c)}}),
                              multiOpzioni(decoderPredictionOptions, vuote));
    auto decOut = multiUscita(*outDec, "decoder_out", "Speculative decoder failed");
    auto hOut = multiUscita(*outDec, "h_out", "Speculative decoder failed");
    auto cOut = multiUscita(*outDec, "c_out", "Speculative decoder failed");
    auto passo = makeDecoderStep(*decOut);

    for (std::int64_t i = 0; i < k; ++i) {
      float* riga = finestra + i * kMultiLarghezzaProj;
      // The model takes k rows even for a shorter last window, and the reused buffer still holds
      // the rows of the previous one. The rest is zeroed, and the search below stops at lunghezza,
      // so padding never yields a token.
      if (i >= lunghezza) {
        std::fill(riga, riga + kMultiLarghezzaProj, 0.0f);
        continue;
      }
      const auto base = (inizio + i) * ps1;
      // A row can be copied as one block only when its values are adjacent Float32 elements;
      // otherwise each value is read through its stride and converted.
      if (encoderProj.dataType() == DataType::Float32 && ps2 == 1)
        std::memcpy(riga, static_cast<const float*>(encoderProj.data()) + base, kMultiLarghezzaProj * sizeof(float));
      else
        for (std::int64_t j = 0; j < kMultiLarghezzaProj; ++j) riga[j] = multiLeggi(encoderProj, base + j * ps2);
    }
    auto outJoint = batchedJoint.predict(
        DictionaryFeatureProvider(
            {{"encoder_proj", FeatureValue::make(encProjBatchReusable)}, {"decoder", FeatureValue::make(passo)}}),
        multiOpzioni(jointNoEncProjBatchedPredictionOptions, vuote));
    auto logits = multiUscita(*outJoint, "logits", "Speculative joint_noencproj_batched failed");
    if (logits->shape().size() != 4 || logits->shape()[1] < lunghezza)
      throw ASRError::processingFailed("Speculative joint_noencproj_batched failed");
    const auto v = logits->shape()[3];
    const auto ls1 = logits->strides()[1], ls3 = logits->strides()[3];

    std::int64_t colpo = -1, tokenColpo = blank;
    for (std::int64_t i = 0; i < lunghezza && colpo < 0; ++i) {
      // Starting from blank with the lowest finite score means that a row holding only NaN or
      // negative infinity counts as blank.
      std::int64_t scelto = blank;
      float punteggio = -std::numeric_limits<float>::max();
      auto logit = [&](std::int64_t id) { return multiLeggi(*logits, i * ls1 + id * ls3); };
      if (logits->dataType() == DataType::Float32 && ls3 == 1) {
        const float* r = static_cast<const float*>(logits->data()) + i * ls1;
        for (std::int64_t id = 0; id < v; ++id)
          if (r[id] > punteggio) {
            punteggio = r[id];
            scelto = id;
          }
      } else {
        for (std::int64_t id = 0; id < v; ++id)
          if (const float x = logit(id); x > punteggio) {
            punteggio = x;
            scelto = id;
          }
      }
      // The bias can turn a blank frame into a token here, which ends the window early. The
      // candidates stay the same throughout the search, because only emitToken() moves the bias
      // forward.
      if (vocabularyBias) {
        const auto grezzo = scelto;
        for (const auto& cand : vocabularyBias->candidates()) {
          if (cand.tokenId < 0 || cand.tokenId >= v) continue;
          const float x = logit(cand.tokenId) + cand.boost;
          if (x > punteggio) {
            punteggio = x;
            scelto = cand.tokenId;
          }
        }
        if (scelto != grezzo)
          reportBiasFlip(grezzo, scelto, grezzo < v ? logit(grezzo) : -std::numeric_limits<float>::max(),
                         logit(scelto));
      }
      if (scelto != blank) {
        colpo = i;
        tokenColpo = scelto;
      }
    }

    ++specWindowsTotal;
    if (colpo < 0) {
      ++specWindowsAllBlank;
      inizio += lunghezza;
      continue;
    }
    ++specWindowsHitNonBlank;
    const auto frame = inizio + colpo;
    // The frames before this one were blank, so hOut and cOut are exactly the state that follows
    // the previous token and can be taken over as they are.
    emitToken(tokenColpo, frame, hOut, cOut, h, c, last, chunkTokens, tok);
    drainFrame(frame, encoded, encoderProj, dec, h, c, last, chunkTokens, tok);
    // With k = 4, a hit at index 2 of the window starting at frame 0 emits at frame 2, drains that
    // frame and restarts at frame 3; a window of blanks would have moved on to frame 4. Frames
    // after the hit are evaluated again with the new state.
    inizio = frame + 1;
  }
}

void StreamingNemotronMultilingualAsrManager::drainFrame(std::int64_t frame, const MA& encoded, const MA& encoderProj,
                                                         const piattaforma::mlcore::Model& dec, Array& h, Array& c,
                                                         std::int32_t& last, std::vector<std::int64_t>& chunkTokens,
                                                         const NemotronMultilingualTokenizer* tok) {
  // The frame slices are prepared once, ahead of the loop, because repeated steps on one frame
  // differ only in the previous token and the decoder state.
  Array fetta;
  if (encoderStepBuf) {
    copyEncoderFrame(*encoderStepBuf, encoded, frame);
    fetta = encoderStepBuf;
  } else {
    fetta = makeEncoderFrame(encoded, frame);
  }
  Array proiezione;
  if (decoderJointNoEncProj) {
    if (encoderProjStepBuf) {
      copyEncoderProjFrame(*encoderProjStepBuf, encoderProj, frame);
      proiezione = encoderProjStepBuf;
    } else {
      proiezione = makeEncoderProjFrame(encoderProj, frame);
    }
  }
  // Bounds the work on one frame if the model keeps avoiding blank. The speculative search has
  // already emitted one token for this frame, so it can yield ten at the very most.
  for (int simboli = 0; simboli < kMultiSimboliDrain;) {
    std::map<std::string, FeatureValue> in{{"token", FeatureValue::make(tokenInput(last))},
                                           {"token_length", FeatureValue::make(tokenLengthInput())},
                                           {"h_in", FeatureValue::make(h)},
                                           {"c_in", FeatureValue::make(c)}};
    PredictionOptions vuote;
    std::int64_t token = 0;
    Array hOut, cOut;
    // The order of the branches matters. The model fed with projected frames comes first and can
    // be biased. The argmax model is passed over whenever a bias can be applied, as it exposes no
    // logits: with both it and decoderJoint loaded, setting a vocabulary moves decoding to
    // decoderJoint. Separate decoder and joint models come last.
    if (decoderJointNoEncProj && proiezione) {
      in["encoder_proj"] = FeatureValue::make(proiezione);
      auto out = decoderJointNoEncProj->predict(DictionaryFeatureProvider(std::move(in)),
                                                multiOpzioni(decoderJointNoEncProjPredictionOptions, vuote));
      auto logits = multiUscita(*out, "logits", "Drain B3+B1 failed");
      hOut = multiUscita(*out, "h_out", "Drain B3+B1 failed");
      cOut = multiUscita(*out, "c_out", "Drain B3+B1 failed");
      token = biasedArgmax(*logits);
    } else if (decoderJointArgmax && !canApplyVocabularyBias()) {
      in["encoder"] = FeatureValue::make(fetta);
      auto out = decoderJointArgmax->predict(DictionaryFeatureProvider(std::move(in)),
                                             multiOpzioni(decoderJointArgmaxPredictionOptions, vuote));
      auto id = multiUscita(*out, "token_id", "Drain B2 failed");
      hOut = multiUscita(*out, "h_out", "Drain B2 failed");
      cOut = multiUscita(*out, "c_out", "Drain B2 failed");
      token = static_cast<std::int32_t>((*id)[0]);
    } else if (decoderJoint) {
      in["encoder"] = FeatureValue::make(fetta);
      auto out = decoderJoint->predict(DictionaryFeatureProvider(std::move(in)),
                                       multiOpzioni(decoderJointPredictionOptions, vuote));
      auto logits = multiUscita(*out, "logits", "Drain B1 failed");
      hOut = multiUscita(*out, "h_out", "Drain B1 failed");
      cOut = multiUscita(*out, "c_out", "Drain B1 failed");
      token = biasedArgmax(*logits);
    } else {
      if (!joint)
        throw ASRError::processingFailed("No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
      auto out = dec.predict(DictionaryFeatureProvider(std::move(in)));
      auto decOut = multiUscita(*out, "decoder_out", "Drain decoder failed");
      hOut = multiUscita(*out, "h_out", "Drain decoder failed");
      cOut = multiUscita(*out, "c_out", "Drain decoder failed");
      auto passo = makeDecoderStep(*decOut);
      auto outJ = joint->predict(
          DictionaryFeatureProvider({{"encoder", FeatureValue::make(fetta)}, {"decoder", FeatureValue::make(passo)}}));
      auto logits = multiUscita(*outJ, "logits", "Drain joint failed");
      token = biasedArgmax(*logits);
    }
    // On blank the new hOut and cOut are dropped, so the next frame continues from the state after
    // the last real token.
    if (token == config.blankIdx) return;
    emitToken(token, frame, hOut, cOut, h, c, last, chunkTokens, tok);
    ++simboli;
  }
}

// ---- partial transcripts ----------------------------------------------------

std::vector<std::int64_t> StreamingNemotronMultilingualAsrManager::visibleTokenIds(
    const std::vector<std::int64_t>& ids, const std::vector<TokenTiming>& timings, const std::set<std::int64_t>& tags,
    std::int64_t s, std::int64_t e, std::int64_t p, SpanState state, std::int64_t cursor) {
  // Text is held back only while a rescue could still insert words before it. An overflowed span
  // will not be rescued, and an open span that already has words will not be either, so in both
  // cases everything may be shown.
  if (state == SpanState::openOverflowed || (state == SpanState::open && spanHasLexicalContent(timings, s, e)))
    return ids;
  // An open span is cut where its pre-roll begins: start 20 with 3 pre-roll frames gives frame 17,
  // so tokens starting up to 1.36 s remain visible. Without an open span the caller's cursor is
  // used.
  const auto frameTaglio = state == SpanState::open ? s - p : cursor;
  const double taglio = static_cast<double>(std::max<std::int64_t>(frameTaglio, 0)) * kMultiSecondiFrame;
  // Stops at the first later token, so the timings have to be in ascending order of start time.
  std::size_t i = 0;
  while (i < timings.size() && timings[i].startTime <= taglio) ++i;
  // Converts a count of timings into a position among the ids, which also contain tags. For ids
  // tag, a, b, c and two visible timings, the result is tag, a, b: the tag is passed without being
  // counted.
  std::size_t contati = 0;
  for (std::size_t j = 0; j < ids.size(); ++j) {
    if (tags.count(ids[j])) continue;
    if (contati == i) return {ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(j)};
    ++contati;
  }
  return ids;
}

void StreamingNemotronMultilingualAsrManager::publishPartialTranscript(const PartialCallback& f, bool allTokens) {
  // This is a depth rather than a flag because a rescue pass runs inside processChunkWithRescue(),
  // which has already raised it once.
  if (partialPublicationSuppressionDepth != 0) return;
  if (!f || inBlankRescue) return;
  if (!tokenizer) return;
  // Without rescue nothing can be inserted later, so the full text goes out on each call, even
  // when it repeats. The comparison with the last delivered text applies only to the path below.
  if (!rescueActive()) {
    f(tokenizer->decode(accumulatedTokenIds).text);
    return;
  }
  const auto stato = !rescueSpanOpen ? SpanState::none : rescueSpanOverflowed ? SpanState::openOverflowed : SpanState::open;
  // When no span is open, the cutoff lies before the windows still in the pre-roll tail, because a
  // span opening next would claim them as its lead-in and could add words there.
  const auto ids =
      allTokens ? accumulatedTokenIds
                : visibleTokenIds(accumulatedTokenIds, accumulatedTokenTimings, config.langTagTokenIds,
                                  rescueSpanStartFrame, rescueSpanLastSpeechFrame, rescueSpanPreRollFrames, stato,
                                  rescueFrameCursor - static_cast<std::int64_t>(rescuePreRollTail.size()) /
                                                          kMultiCampioniFinestra);
  auto testo = tokenizer->decode(ids).text;
  if (lastDeliveredPartialText && *lastDeliveredPartialText == testo) return;
  // Stored before the callback runs, so a publication triggered from inside it already compares
  // against this text.
  lastDeliveredPartialText = testo;
  f(testo);
}

// ---- blank-span rescue ------------------------------------------------------

bool StreamingNemotronMultilingualAsrManager::rescueActive() const {
  // A zero, negative or NaN threshold switches rescue off even when the feature is enabled.
  const auto t = tuning();
  return t.blankRescueEnabled && t.rescueRmsThreshold > 0;
}

void StreamingNemotronMultilingualAsrManager::processChunkWithRescue(const std::vector<float>& chunk,
                                                                     const std::vector<float>* next) {
  if (!processChunk) throw ASRError::notInitialized();
  if (!rescueActive() || inBlankRescue) {
    processChunk(chunk, next);
    return;
  }
  const auto b = rescueFrameCursor;
  // Partials are held until the windows of this chunk are tracked, since the span state decides
  // which tokens may be shown. The catch block lowers the depth again; a missed decrement would
  // silence partials for good.
  ++partialPublicationSuppressionDepth;
  try {
    // Decoding has to come before tracking: closeRescueSpan() looks for tokens emitted over the
    // span, and it would judge a span empty if this chunk had not been decoded yet.
    processChunk(chunk, next);
    rescueFrameCursor += static_cast<std::int64_t>(chunk.size()) / kMultiCampioniFinestra;
    trackRescueWindows(chunk, b);
  } catch (...) {
    --partialPublicationSuppressionDepth;
    throw;
  }
  --partialPublicationSuppressionDepth;
  publishPartialTranscript(partialCallback, false);
}

void StreamingNemotronMultilingualAsrManager::trackRescueWindows(const std::vector<float>& chunk,
                                                                 std::int64_t firstFrame) {
  const float soglia = tuning().rescueRmsThreshold;
  // Only whole windows are measured: a chunk of 2000 samples counts as one window. The frame
  // cursor uses the same division, so both stay in step.
  const auto finestre = static_cast<std::int64_t>(chunk.size()) / kMultiCampioniFinestra;
  for (std::int64_t w = 0; w < finestre; ++w) {
    const float* x = chunk.data() + w * kMultiCampioniFinestra;
    const float r = piattaforma::calcolo::vec::rms(x, kMultiCampioniFinestra);
    const auto f = firstFrame + w;
    const bool quieta = r < soglia;
    // For the windows quiet, loud, loud, quiet, quiet starting at frame 0, the span opens at frame
    // 1, its last speech frame is 2, and it closes on frame 4 with two speech windows. Its audio
    // holds one pre-roll window and the four windows from 1 to 4.
    if (rescueSpanOpen) {
      if (quieta) {
        ++rescueSilentWindowRun;
      } else {
        rescueSilentWindowRun = 0;
        rescueSpanLastSpeechFrame = f;
        ++rescueSpanSpeechWindows;
      }
    } else if (!quieta) {
      rescueSpanOpen = true;
      rescueSpanStartFrame = rescueSpanLastSpeechFrame = f;
      rescueSpanSpeechWindows = 1;
      rescueSilentWindowRun = 0;
      // The quiet windows just before the speech are copied in front of it, so a soft onset below
      // the threshold is decoded too. Their number is kept so that the start of the audio can be
      // placed on the time line.
      rescueSpanAudio = rescuePreRollTail;
      rescueSpanPreRollFrames = static_cast<std::int64_t>(rescuePreRollTail.size()) / kMultiCampioniFinestra;
      rescueSpanOverflowed = false;
    }
    if (rescueSpanOpen) {
      if (!rescueSpanOverflowed) {
        rescueSpanAudio.insert(rescueSpanAudio.end(), x, x + kMultiCampioniFinestra);
        // An overlong span frees its audio but stays open until silence, so that its remainder is
        // not taken for a new span.
        if (rescueSpanAudio.size() > kMultiAudioSpanMax) {
          rescueSpanOverflowed = true;
          rescueSpanAudio.clear();
        }
      }
      // A single quiet window inside speech is bridged; two in a row, 0.16 s, end the span.
      if (rescueSilentWindowRun >= 2) closeRescueSpan();
    } else {
      // Collects windows only while no span is open, and drops the oldest samples to keep the
      // newest three windows.
      rescuePreRollTail.insert(rescuePreRollTail.end(), x, x + kMultiCampioniFinestra);
      if (rescuePreRollTail.size() > kMultiCodaPreRoll)
        rescuePreRollTail.erase(rescuePreRollTail.begin(),
                                rescuePreRollTail.begin() +
                                    static_cast<std::ptrdiff_t>(rescuePreRollTail.size() - kMultiCodaPreRoll));
    }
  }
}

void StreamingNemotronMultilingualAsrManager::closeRescueSpan() {
  // The values are taken out and the span is closed before the rescue runs, so an exception in it
  // cannot leave a half-open span behind. The pre-roll tail has to be emptied as well: it still
  // holds the windows copied when this span opened, which no longer lie just before the next one.
  auto audio = std::move(rescueSpanAudio);
  const auto s = rescueSpanStartFrame, e = rescueSpanLastSpeechFrame, p = rescueSpanPreRollFrames;
  const auto voce = rescueSpanSpeechWindows;
  const bool traboccato = rescueSpanOverflowed;
  rescueSpanOpen = false;
  rescueSpanAudio.clear();
  rescuePreRollTail.clear();
  rescueSpanSpeechWindows = 0;
  rescueSilentWindowRun = 0;
  rescueSpanOverflowed = false;
  // A span with a single loud window is not retried. The frames handed on are half-open: start 20,
  // pre-roll 3 and last speech frame 30 become 17 and 31.
  if (!traboccato && voce >= 2 && !spanHasLexicalContent(accumulatedTokenTimings, s, e)) {
    ++detectedBlankSpanCount;
    rescueBlankSpan(audio, s - p, e + 1);
  }
}

bool StreamingNemotronMultilingualAsrManager::spanHasLexicalContent(const std::vector<TokenTiming>& timings,
                                                                    std::int64_t s, std::int64_t e) {
  // The margins allow for tokens stamped slightly early or several frames late: a span from frame
  // 20 to 30 accepts start times from 1.52 s to 2.80 s. Tokens without a letter or digit do not
  // count as content.
  const double da = static_cast<double>(s - 1) * kMultiSecondiFrame;
  const double a = static_cast<double>(e + 5) * kMultiSecondiFrame;
  for (const auto& t : timings)
    if (t.startTime >= da && t.startTime <= a && containsAlphanumeric(t.token)) return true;
  return false;
}

void StreamingNemotronMultilingualAsrManager::rescueBlankSpan(const std::vector<float>& audio, std::int64_t g,
                                                              std::int64_t h) {
  // One chunk in samples, at 160 per mel frame: 112 mel frames give 17920.
  const auto k = config.chunkMelFrames * 160;
  if (!encoder || k <= 0 || !tokenizer) return;
  // Holds references to the live stream's arrays, not copies of their contents. That is enough
  // because resetDecoderStateForRescue() installs new arrays, so the pass does not start out on
  // the saved ones.
  struct Salvato {
    Array cacheChannel, cacheTime, cacheLen;
    std::shared_ptr<piattaforma::mlcore::State> encoderState;
    Array melCache, hState, cState;
    std::int32_t lastToken;
    Array prefetchedMel, prefetchedEncoded, prefetchedEncoderProj, prefetchedCacheChannel, prefetchedCacheTime,
        prefetchedCacheLen;
    std::int64_t absoluteFrameBase, chunkCount, processedChunks, vadConsecutiveLowChunks;
  };
  const Salvato salvato{cacheChannel,         cacheTime,         cacheLen,
                        encoderState,         melCache,          hState,
                        cState,               lastToken,         prefetchedMel,
                        prefetchedEncoded,    prefetchedEncoderProj, prefetchedCacheChannel,
                        prefetchedCacheTime,  prefetchedCacheLen, absoluteFrameBase,
                        chunkCount,           processedChunks,   vadConsecutiveLowChunks};
  // Has to run exactly once on each way out after the depth is raised below, because besides
  // restoring the saved state it lowers that depth and clears the guard flag.
  auto ripristina = [&] {
    cacheChannel = salvato.cacheChannel;
    cacheTime = salvato.cacheTime;
    cacheLen = salvato.cacheLen;
    encoderState = salvato.encoderState;
    melCache = salvato.melCache;
    hState = salvato.hState;
    cState = salvato.cState;
    lastToken = salvato.lastToken;
    prefetchedMel = salvato.prefetchedMel;
    prefetchedEncoded = salvato.prefetchedEncoded;
    prefetchedEncoderProj = salvato.prefetchedEncoderProj;
    prefetchedCacheChannel = salvato.prefetchedCacheChannel;
    prefetchedCacheTime = salvato.prefetchedCacheTime;
    prefetchedCacheLen = salvato.prefetchedCacheLen;
    absoluteFrameBase = salvato.absoluteFrameBase;
    chunkCount = salvato.chunkCount;
    processedChunks = salvato.processedChunks;
    vadConsecutiveLowChunks = salvato.vadConsecutiveLowChunks;
    --partialPublicationSuppressionDepth;
    inBlankRescue = false;
  };
  ++partialPublicationSuppressionDepth;
  inBlankRescue = true;
  // These sizes mark where the pass starts appending, so its tokens can be separated from the live
  // history afterwards.
  const auto n0 = accumulatedTokenIds.size();
  const auto m0 = accumulatedTokenTimings.size();
  try {
    // The forced prefix is seeded after the reset, which would otherwise wipe it. The frame base
    // then moves to the start of the span, so new tokens receive times within the original stream.
    resetDecoderStateForRescue();
    if (seedForcedPrefix) seedForcedPrefix();
    absoluteFrameBase = std::max<std::int64_t>(g, 0);
    std::vector<float> lavoro = audio;
    const auto ku = static_cast<std::size_t>(k);
    // Pads to whole chunks and adds one silent chunk after them. With 17920 samples per chunk,
    // 20480 samples grow to 35840 and then to 53760, which makes three calls.
    if (lavoro.size() % ku != 0) lavoro.resize((lavoro.size() / ku + 1) * ku, 0.0f);
    lavoro.resize(lavoro.size() + ku, 0.0f);
    for (std::size_t o = 0; o < lavoro.size(); o += ku)
      processChunk(std::vector<float>(lavoro.begin() + static_cast<std::ptrdiff_t>(o),
                                      lavoro.begin() + static_cast<std::ptrdiff_t>(o + ku)),
                   nullptr);
  } catch (...) {
    ripristina();
    throw;
  }
  std::vector<std::int64_t> nuovi(accumulatedTokenIds.begin() + static_cast<std::ptrdiff_t>(n0),
                                  accumulatedTokenIds.end());
  // Language tags found by the pass are left out, so the ids to be inserted match the new timings
  // one to one.
  std::vector<std::int64_t> lessicali;
  for (auto id : nuovi)
    if (!config.langTagTokenIds.count(id)) lessicali.push_back(id);
  const double fineTempo = static_cast<double>(h) * kMultiSecondiFrame;
  std::vector<TokenTiming> tempi(accumulatedTokenTimings.begin() + static_cast<std::ptrdiff_t>(m0),
                                 accumulatedTokenTimings.end());
  // Tokens emitted during the padding would fall after the span. They are pulled back to its end:
  // with h = 31 they start at 2.48 s and end at 2.56 s.
  for (auto& t : tempi)
    if (!(t.startTime <= fineTempo)) {
      t.startTime = fineTempo;
      t.endTime = fineTempo + kMultiSecondiFrame;
    }
  // The pass appended to the end of the live history. Both lists are cut back first, so a result
  // without lexical content leaves no trace, and a useful one can be inserted at its proper time
  // instead.
  accumulatedTokenIds.resize(n0);
  accumulatedTokenTimings.resize(m0);
  bool lessicale = false;
  for (auto id : lessicali)
    if (containsAlphanumeric(tokenizer->tokenText(id).value_or(""))) lessicale = true;
  char secondi[32];
  std::snprintf(secondi, sizeof secondi, "%.2f", static_cast<double>(audio.size()) / 16000.0);
  if (lessicale) {
    // The whole result goes in as one block, placed by the start time of its first token and after
    // existing tokens with the same or an earlier start.
    const double ancora =
        tempi.empty() ? static_cast<double>(std::max<std::int64_t>(g, 0)) * kMultiSecondiFrame : tempi.front().startTime;
    std::size_t i = 0;
    while (i < accumulatedTokenTimings.size() && accumulatedTokenTimings[i].startTime <= ancora) ++i;
    // The two lists need different positions, as the ids include tags. For ids tag, a, b with a at
    // 1.0 s and b at 3.0 s, a rescue at 2.0 s is inserted at timing index 1 and id index 2, giving
    // tag, a, rescued, b.
    std::size_t j = accumulatedTokenIds.size(), contati = 0;
    for (std::size_t q = 0; q < accumulatedTokenIds.size(); ++q) {
      if (config.langTagTokenIds.count(accumulatedTokenIds[q])) continue;
      if (contati == i) {
        j = q;
        break;
      }
      ++contati;
    }
    // Both insertions belong together; doing only one would break the match between timings and
    // non-tag ids that visibleTokenIds() and later rescues count on.
    accumulatedTokenIds.insert(accumulatedTokenIds.begin() + static_cast<std::ptrdiff_t>(j), lessicali.begin(),
                               lessicali.end());
    accumulatedTokenTimings.insert(accumulatedTokenTimings.begin() + static_cast<std::ptrdiff_t>(i), tempi.begin(),
                                   tempi.end());
    ++blankRescueCount;
    logger.info("Blank-span rescue recovered " + std::to_string(lessicali.size()) + " token(s) from a " + secondi +
                "s span at frame " + std::to_string(g));
  } else {
    logger.info("Blank-span rescue found no lexical content in a " + std::string(secondi) + "s span at frame " +
                std::to_string(g));
  }
  // The live decoder resumes from its saved state, so rescued tokens change the transcript but not
  // the prediction network's state for the next chunk.
  ripristina();
}

}  // namespace sonetrakit
