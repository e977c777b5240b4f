// The multilingual recogniser's lifecycle, encoder stage with next-chunk
// prefetch, the chunk step and its four decode paths.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <string_view>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Piattaforma/Calcolo/Vec.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"

namespace sonetrakit {

namespace {

using PassoMA = piattaforma::mlcore::MultiArray;
using piattaforma::mlcore::DataType;
using piattaforma::mlcore::DictionaryFeatureProvider;
using piattaforma::mlcore::FeatureValue;
using piattaforma::mlcore::PredictionOptions;

// Taken from the steady clock, so differences stay right when the wall clock is set. Only
// differences between two readings are used here.
std::uint64_t passoAdesso() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// For outputs a step cannot do without: a missing output, or one that is not an array, throws with
// the caller's message. `passoFacoltativa` returns null in the same cases.
std::shared_ptr<PassoMA> passoUscita(const piattaforma::mlcore::FeatureProvider& out, const char* nome,
                                     const char* errore) {
  auto v = out.featureValue(nome);
  if (!v || !v->multiArray()) throw ASRError::processingFailed(errore);
  return v->multiArray();
}

std::shared_ptr<PassoMA> passoFacoltativa(const piattaforma::mlcore::FeatureProvider& out, const char* nome) {
  auto v = out.featureValue(nome);
  return v ? v->multiArray() : nullptr;
}

std::shared_ptr<PassoMA> passoIntero(std::int64_t valore) {
  auto a = PassoMA::make({1}, DataType::Int32);
  static_cast<std::int32_t*>(a->data())[0] = static_cast<std::int32_t>(valore);
  return a;
}

// Returns a reference, not a copy. `vuote` therefore has to be a variable of the caller that lives
// until the prediction returns.
const PredictionOptions& passoOpzioni(const StreamingNemotronMultilingualAsrManager::Options& o,
                                      PredictionOptions& vuote) {
  return o ? *o : vuote;
}

const char* const kPassoNessunPercorso = "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint";

}  // namespace

// ---- shared models and lifecycle --------------------------------------------

SharedNemotronMultilingualModels StreamingNemotronMultilingualAsrManager::preloadShared(
    const std::filesystem::path&, std::optional<piattaforma::mlcore::ModelConfiguration>) {
  AppLogger log{"NemotronMultilingualStreaming"};
  (void)log;
  // Both this function and `loadModels` throw whatever they are given, so a manager gets its
  // models through `loadFromShared`.
  throw ASRError::unsupportedPlatform("Nemotron multilingual int8 streaming models require Apple Silicon (ANE).");
}

void StreamingNemotronMultilingualAsrManager::loadModels(const std::filesystem::path&) {
  throw ASRError::unsupportedPlatform(
      "Nemotron multilingual int8 streaming models require Apple Silicon (ANE). Intel Macs are not supported.");
}

// Outputs that are fed back as inputs of the next call. They get no reusable buffer in
// `makePredictionOptions`, because a model would then write its new state into the very array it
// is reading the old state from.
const std::set<std::string>& StreamingNemotronMultilingualAsrManager::recurrentOutputNames() {
  static const std::set<std::string> nomi{"h_out",          "c_out",         "cache_channel_out",
                                          "cache_time_out", "cache_len_out", "mel_cache_out"};
  return nomi;
}

// Prepares one array for each fixed-shape output so that repeated predictions need not allocate it
// again. Such an output is overwritten by the next call made with the same options, so its
// contents must be used before then. Returns none when no output qualifies.
StreamingNemotronMultilingualAsrManager::Options StreamingNemotronMultilingualAsrManager::makePredictionOptions(
    const ModelRef& model) {
  if (!model) return std::nullopt;
  PredictionOptions o;
  for (const auto& uscita : model->description().outputs) {
    if (recurrentOutputNames().count(uscita.name)) continue;
    if (uscita.shape.empty()) continue;
    bool valida = true;
    // A dimension of 0 or less is not a size that can be allocated, so that output is left to the
    // model.
    for (auto d : uscita.shape)
      if (d <= 0) valida = false;
    if (!valida) continue;
    // A failed allocation costs only the reuse of this one output; the others are still prepared.
    try {
      o.outputBackings[uscita.name] = PassoMA::make(uscita.shape, uscita.dataType);
    } catch (const std::exception&) {
    }
  }
  if (o.outputBackings.empty()) return std::nullopt;
  return o;
}

// Takes over models loaded elsewhere and builds what belongs to this manager alone: extractors,
// encoder state, prediction options and step buffers. The configuration is copied first because
// the blank id, the prompt id, the extractors and the buffer sizes are read from it.
void StreamingNemotronMultilingualAsrManager::loadFromShared(const SharedNemotronMultilingualModels& s) {
  mlConfiguration = s.mlConfiguration;
  config = s.config;
  lastToken = static_cast<std::int32_t>(config.blankIdx);
  currentPromptId = static_cast<std::int32_t>(config.defaultPromptId);
  melExtractor = NemotronMelExtractor::multilingual(static_cast<int>(config.melFeatures));
  // A second extractor, because the prefetch runs on another thread while the manager keeps
  // `melExtractor` for its own use.
  prefetchMelExtractor =
      std::make_shared<const NemotronMelExtractor>(NemotronMelExtractor::multilingual(static_cast<int>(config.melFeatures)));
  encoder = s.encoder;
  decoder = s.decoder;
  joint = s.joint;
  decoderJoint = s.decoderJoint;
  decoderJointArgmax = s.decoderJointArgmax;
  decoderJointNoEncProj = s.decoderJointNoEncProj;
  jointNoEncProjBatched = s.jointNoEncProjBatched;
  tokenizer = s.tokenizer;
  if (jointNoEncProjBatched) {
    // The batch width is the second dimension of the `encoder_proj` input: a shape of {1, 4, 640}
    // gives 4. For an input with listed shapes the first one counts, and for one with ranges the
    // lower bound of each dimension.
    if (const auto* d = jointNoEncProjBatched->description().input("encoder_proj")) {
      std::vector<std::int64_t> forma = d->shape;
      const auto& vincolo = d->constraint;
      if (vincolo.type == piattaforma::mlcore::ShapeConstraint::Type::enumerated && !vincolo.enumeratedShapes.empty())
        forma = vincolo.enumeratedShapes.front();
      else if (vincolo.type == piattaforma::mlcore::ShapeConstraint::Type::range) {
        forma.clear();
        for (const auto& [inizio, lunghezza] : vincolo.sizeRanges) forma.push_back(inizio);
      }
      // With too few dimensions or a size that is not positive, the earlier width stays in force.
      if (forma.size() >= 2 && forma[1] > 0) jointNoEncProjBatchedK = forma[1];
    }
  }
  // Only a stateful encoder gets a state object. Its presence later decides whether the channel
  // and time caches are passed in and out as arrays.
  if (s.encoderIsStateful && encoder) encoderState = encoder->makeState();
  resetModelStates();
  encoderPredictionOptions = makePredictionOptions(encoder);
  decoderPredictionOptions = makePredictionOptions(decoder);
  jointPredictionOptions = makePredictionOptions(joint);
  decoderJointPredictionOptions = makePredictionOptions(decoderJoint);
  decoderJointArgmaxPredictionOptions = makePredictionOptions(decoderJointArgmax);
  decoderJointNoEncProjPredictionOptions = makePredictionOptions(decoderJointNoEncProj);
  jointNoEncProjBatchedPredictionOptions = makePredictionOptions(jointNoEncProjBatched);
  // Turns a failed allocation into null, since the buffers only save work: the chunk step makes a
  // new array wherever one is missing.
  auto crea = [](std::vector<std::int64_t> forma, DataType tipo) -> Array {
    try {
      return EncoderCacheManager::makeZeroArray(forma, tipo);
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  encoderStepBuf = crea({1, config.encoderDim, 1}, DataType::Float32);
  encoderProjStepBuf = crea({1, 1, 640}, DataType::Float32);
  if (auto a = crea({1, 1}, DataType::Int32)) tokenInputBuf = a;
  if (auto a = crea({1}, DataType::Int32)) {
    // The decoder is fed one token at a time, so the length is written once here and the buffer is
    // then reused as it is.
    static_cast<std::int32_t*>(a->data())[0] = 1;
    tokenLenBuf = a;
  }
  logger.info("Nemotron multilingual manager initialized from shared models (" + std::to_string(config.chunkMs) +
              "ms chunks).");
}

// The two bare models count only as a pair. `jointNoEncProjBatched` is not considered, as it
// serves the speculative path, which needs the bare decoder as well.
bool StreamingNemotronMultilingualAsrManager::hasDecodePath() const {
  return decoderJoint || decoderJointNoEncProj || decoderJointArgmax || (decoder && joint);
}

void StreamingNemotronMultilingualAsrManager::checkCancelled() {
  // The exchange clears the flag as it reads it, so one request stops one run and the next call
  // starts normally.
  if (cancelled.exchange(false)) throw fondamenta::Annullato();
}

std::vector<float> StreamingNemotronMultilingualAsrManager::convertedSamples(const PCMBuffer& buffer) const {
  if (audioConverter.matchesTargetFormat(buffer.format)) return AudioConverter::extractFloatSamples(buffer);
  return audioConverter.convertBuffer(buffer, audioConverter.targetFormat(), AudioConverter::kMaximumChunk);
}

void StreamingNemotronMultilingualAsrManager::appendAudio(const PCMBuffer& buffer) {
  const auto campioni = convertedSamples(buffer);
  audioBuffer.insert(audioBuffer.end(), campioni.begin(), campioni.end());
}

std::string StreamingNemotronMultilingualAsrManager::process(const PCMBuffer& buffer) {
  return process(convertedSamples(buffer));
}

// Cuts the buffered audio into chunks of `k` samples and decodes every complete one. With `k` = 8
// and 20 samples, two chunks are processed and 4 samples wait for the next call or for `finish`.
std::string StreamingNemotronMultilingualAsrManager::process(const std::vector<float>& samples) {
  if (!melExtractor || !encoder || !hasDecodePath()) throw ASRError::notInitialized();
  audioBuffer.insert(audioBuffer.end(), samples.begin(), samples.end());
  const auto k = chunkSamples();
  while (static_cast<std::int64_t>(audioBuffer.size()) - audioBufferOffset >= k) {
    checkCancelled();
    const auto inizio = audioBuffer.begin() + audioBufferOffset;
    const std::vector<float> chunk(inizio, inizio + k);
    std::optional<std::vector<float>> seguente;
    // The following chunk is passed along only when it is complete, so that it can be encoded
    // ahead. With `k` = 8 and 20 samples, the first round sees 20 − 0 − 8 = 12 and passes samples
    // 8 to 15; the second sees 4 and passes none.
    if (static_cast<std::int64_t>(audioBuffer.size()) - audioBufferOffset - k >= k)
      seguente.emplace(inizio + k, inizio + 2 * k);
    processChunkWithRescue(chunk, seguente ? &*seguente : nullptr);
    // Moved on only after the chunk succeeded: if the step throws, the same samples are still
    // pending.
    audioBufferOffset += k;
    // Erasing from the front shifts all remaining samples, so consumed audio is dropped only after
    // more than 16 chunks have gone by, not after each one.
    if (audioBufferOffset > 16 * k) {
      audioBuffer.erase(audioBuffer.begin(), audioBuffer.begin() + audioBufferOffset);
      audioBufferOffset = 0;
    }
  }
  // The text does not come back from here; it arrives through the partial callback,
  // `getPartialTranscript` or `finish`.
  return "";
}

// Starts a new utterance. The chosen language, its prompt id and the forced-prefix setting are
// kept.
void StreamingNemotronMultilingualAsrManager::reset() {
  lastDeliveredPartialText.reset();
  audioBuffer.clear();
  accumulatedTokenIds.clear();
  accumulatedTokenTimings.clear();
  lastFinishTokenTimings.clear();
  processedChunks = absoluteFrameBase = audioBufferOffset = 0;
  firstDetectedLanguage.reset();
  if (vocabularyBias) vocabularyBias->reset();
  try {
    resetModelStates();
  } catch (const std::exception& e) {
    logger.error(std::string("Failed to reset states: ") + e.what());
  }
  // Has to follow the state reset, since seeding runs the decoder from `hState` and `cState` and
  // replaces them.
  if (useForcedPrefix) seedLogged();
}

// ---- language prompt and forced prefix --------------------------------------

void StreamingNemotronMultilingualAsrManager::seedLogged() {
  try {
    // The hook may be unset. A failure in it is logged and not passed on, so changing the language
    // or resetting goes through without the prefix.
    if (seedForcedPrefix) seedForcedPrefix();
  } catch (const std::exception& e) {
    logger.error(std::string("Forced prefix seeding failed: ") + e.what());
  }
}

// The prompt id is read at each encoder call, so the change applies from the next chunk that is
// encoded. Without a code the configuration picks the id, and no prefix is seeded.
void StreamingNemotronMultilingualAsrManager::setLanguage(const std::optional<std::string>& code) {
  const auto id = config.promptIdForLanguage(code);
  currentPromptId = static_cast<std::int32_t>(id);
  currentLanguageCode = code;
  logger.info("Prompt id set to " + std::to_string(id) + " for language " + (code ? *code : std::string("auto")));
  if (useForcedPrefix) seedLogged();
}

// Switching it off only prevents later seeding; a decoder state that was already seeded stays as
// it is.
void StreamingNemotronMultilingualAsrManager::setForcedPrefix(bool enabled) {
  useForcedPrefix = enabled;
  logger.info(std::string("Forced prefix ") + (enabled ? "enabled" : "disabled"));
  if (enabled) seedLogged();
}

// Runs the decoder once on the language-tag token, so that decoding goes on as if the model had
// just emitted that tag. It needs the separate `decoder` model, a chosen language and existing
// states, and does nothing without them.
void StreamingNemotronMultilingualAsrManager::runForcedPrefixSeed() {
  if (!useForcedPrefix || !currentLanguageCode || !tokenizer || !decoder || !hState || !cState) return;
  const auto& code = *currentLanguageCode;
  const auto tag = tokenizer->languageTagTokenId(code);
  if (!tag) {
    logger.info("Forced prefix: no lang-tag token for " + code + "; skipping seed");
    return;
  }
  auto token = PassoMA::make({1, 1}, DataType::Int32);
  static_cast<std::int32_t*>(token->data())[0] = static_cast<std::int32_t>(*tag);
  auto out = decoder->predict(DictionaryFeatureProvider({{"token", FeatureValue::make(token)},
                                                         {"token_length", FeatureValue::make(passoIntero(1))},
                                                         {"h_in", FeatureValue::make(hState)},
                                                         {"c_in", FeatureValue::make(cState)}}));
  auto h = passoFacoltativa(*out, "h_out");
  // `c_out` is looked up only when `h_out` is there: both states are replaced together or neither
  // is, since a pair from different steps would not match.
  auto c = h ? passoFacoltativa(*out, "c_out") : nullptr;
  if (!h || !c) {
    logger.warning("Forced prefix: decoder did not return h_out/c_out; skipping");
    return;
  }
  hState = h;
  cState = c;
  lastToken = static_cast<std::int32_t>(*tag);
  // A language that is already recorded is not overwritten.
  if (!firstDetectedLanguage) firstDetectedLanguage = code;
  logger.info("Forced prefix: seeded decoder with lang-tag token id " + std::to_string(*tag) + " for " + code);
}

void StreamingNemotronMultilingualAsrManager::cleanup() {
  // Comes first because, with the forced prefix on, it still uses the decoder, the tokenizer and
  // the states released below. Afterwards `process` and `finish` throw, as the extractor and the
  // encoder are gone.
  reset();
  melExtractor.reset();
  prefetchMelExtractor.reset();
  encoder = decoder = joint = nullptr;
  tokenizer.reset();
  cacheChannel = cacheTime = cacheLen = melCache = hState = cState = nullptr;
  logger.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
}

// ---- finishing an utterance -------------------------------------------------

namespace {

// Unicode's whitespace and newlines.
bool passoSpazio(std::string_view c) {
  static const std::set<std::string_view> spazi{
      " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680", "\u2000",
      "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
      "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  return spazi.count(c) > 0;
}

}  // namespace

// Trims the text and adds a closing mark when it has none. For " ok " the scan stops at `i` = 1
// and `j` = 3, leaving "ok" to be completed.
std::string StreamingNemotronMultilingualAsrManager::applyTerminalPunctuation(
    const std::string& text, const std::optional<std::string>& language) {
  const auto c = fondamenta::testo::caratteri(text);
  std::size_t i = 0, j = c.size();
  while (i < j && passoSpazio(c[i])) ++i;
  while (j > i && passoSpazio(c[j - 1])) --j;
  // Empty or all-blank text is returned untouched, so silence does not turn into a lone full stop.
  if (i == j) return text;
  // The characters are views into `text`, so subtracting pointers gives byte offsets, which differ
  // from character counts outside ASCII.
  const auto inizio = static_cast<std::size_t>(c[i].data() - text.data());
  const auto fine = static_cast<std::size_t>(c[j - 1].data() + c[j - 1].size() - text.data());
  const std::string_view ritagliato(text.data() + inizio, fine - inizio);
  const auto r = fondamenta::testo::primaMaiuscola(ritagliato);
  for (const char* chiusura : {".", "!", "?", "\u3002", "\uFF01", "\uFF1F", "\u2026"})
    if (c[j - 1] == chiusura) return r;
  // Tests the beginning of the code, so "zh-CN" counts like "zh" and gets the ideographic full
  // stop.
  const bool cjk = language && (language->rfind("zh", 0) == 0 || language->rfind("ja", 0) == 0);
  return r + (cjk ? "\u3002" : ".");
}

// Decodes what is left in the buffer, records the results in the `lastFinish` fields and clears
// the tokens for the next utterance. The processed-chunk count, the detected language and the
// decoder states are not cleared here; `reset` does that.
std::string StreamingNemotronMultilingualAsrManager::finish() {
  checkCancelled();
  if (!hasDecodePath() || !tokenizer || !melExtractor || !encoder) throw ASRError::notInitialized();
  const auto k = chunkSamples();
  const auto resto = static_cast<std::int64_t>(audioBuffer.size()) - audioBufferOffset;
  if (resto > 0) {
    // The chunk step is given `k` samples, so a short rest is filled with silence: with `k` = 8
    // and 3 samples left, 5 zeros are added.
    if (k - resto > 0) audioBuffer.resize(audioBuffer.size() + static_cast<std::size_t>(k - resto), 0.0f);
    const auto inizio = audioBuffer.begin() + audioBufferOffset;
    processChunkWithRescue(std::vector<float>(inizio, inizio + k), nullptr);
    audioBuffer.clear();
    audioBufferOffset = 0;
  }
  // An open span is closed before the tokens are decoded, so any change this makes to them reaches
  // the final text.
  if (rescueActive()) {
    if (rescueSpanOpen) closeRescueSpan();
    publishPartialTranscript(partialCallback, true);
  }
  const auto decodificato = tokenizer->decode(accumulatedTokenIds);
  if (!firstDetectedLanguage) firstDetectedLanguage = decodificato.detectedLanguage;
  // These copies must be taken before the lists are cleared below; `finishWithTokenTimings` reads
  // the timings from here.
  lastFinishTokenCount = static_cast<std::int64_t>(accumulatedTokenIds.size());
  lastFinishDetectedLanguage = firstDetectedLanguage ? firstDetectedLanguage : decodificato.detectedLanguage;
  lastFinishProcessedChunks = processedChunks;
  lastFinishTokenTimings = accumulatedTokenTimings;
  accumulatedTokenIds.clear();
  accumulatedTokenTimings.clear();
  lastDeliveredPartialText.reset();
  if (vocabularyBias) vocabularyBias->reset();
  return appendTerminalPunctuation ? applyTerminalPunctuation(decodificato.text, lastFinishDetectedLanguage)
                                   : decodificato.text;
}

std::pair<std::string, std::vector<TokenTiming>> StreamingNemotronMultilingualAsrManager::finishWithTokenTimings() {
  auto testo = finish();
  return {std::move(testo), lastFinishTokenTimings};
}

// Decodes all tokens so far without removing them, so it can be called repeatedly. It may also
// record the detected language as a side effect.
std::string StreamingNemotronMultilingualAsrManager::getPartialTranscript() {
  if (!tokenizer) return "";
  const auto d = tokenizer->decode(accumulatedTokenIds);
  if (!firstDetectedLanguage) firstDetectedLanguage = d.detectedLanguage;
  return d.text;
}

// ---- encoder stage and next-chunk prefetch ----------------------------------

StreamingNemotronMultilingualAsrManager::EncoderOutput StreamingNemotronMultilingualAsrManager::runEncoderStage(
    const std::vector<float>& samples) {
  const auto t0 = passoAdesso();
  // The previous step has already encoded this chunk as its `next`, so `samples` is not read. The
  // caches were moved forward when that result was accepted.
  if (prefetchedEncoded) {
    // The exchange empties the members, so a prefetched result is used for one chunk only.
    EncoderOutput r{std::exchange(prefetchedEncoded, nullptr), std::exchange(prefetchedEncoderProj, nullptr)};
    prepNanos += passoAdesso() - t0;
    return r;
  }
  auto mel = melExtractor->extract(samples);
  prepNanos += passoAdesso() - t0;
  const auto t1 = passoAdesso();
  auto ingresso = makeEncoderMelInput(*mel);
  std::map<std::string, FeatureValue> f{{"mel", FeatureValue::make(ingresso)},
                                        {"mel_length", FeatureValue::make(passoIntero(config.totalMelFrames))},
                                        {"cache_len", FeatureValue::make(cacheLen)},
                                        {"prompt_id", FeatureValue::make(passoIntero(currentPromptId))}};
  const bool stateful = encoderState != nullptr;
  // A stateful encoder keeps these two caches inside `encoderState`; only the cache length still
  // travels as an array.
  if (!stateful) {
    f.emplace("cache_channel", FeatureValue::make(cacheChannel));
    f.emplace("cache_time", FeatureValue::make(cacheTime));
  }
  PredictionOptions vuote;
  const auto& opzioni = passoOpzioni(encoderPredictionOptions, vuote);
  auto out = stateful ? encoder->predict(DictionaryFeatureProvider(std::move(f)), *encoderState, opzioni)
                      : encoder->predict(DictionaryFeatureProvider(std::move(f)), opzioni);
  if (!stateful) {
    // Each output becomes the next call's input. When one is missing, the earlier cache stays in
    // place.
    if (auto a = passoFacoltativa(*out, "cache_channel_out")) cacheChannel = a;
    if (auto a = passoFacoltativa(*out, "cache_time_out")) cacheTime = a;
  }
  if (auto a = passoFacoltativa(*out, "cache_len_out")) cacheLen = a;
  auto encoded = passoUscita(*out, "encoded", "Encoder failed to produce output");
  auto proj = passoFacoltativa(*out, "encoder_proj");
  encNanos += passoAdesso() - t1;
  // Replaced only now, because the input above needed the tail of the chunk before; this tail goes
  // to the chunk after.
  melCache = makeMelCacheTail(*mel);
  return {encoded, proj};
}

std::optional<StreamingNemotronMultilingualAsrManager::PrefetchResult>
StreamingNemotronMultilingualAsrManager::prefetchNextChunk(const PrefetchInput& in) {
  // The variable's presence is enough, whatever its value. Each chunk is then encoded in its own
  // step, with no result in advance.
  if (std::getenv("SONETRAKIT_DISABLE_TRIPLE_STAGE")) return std::nullopt;
  // A stateful encoder is ruled out because its state lives in one object that the prediction
  // itself would change, whereas cache arrays can be returned and accepted later.
  if (!in.samples || in.stateful || !in.cacheChannel || !in.cacheTime || !in.cacheLen || !in.melExtractor ||
      !in.encoder)
    return std::nullopt;
  // A quiet chunk may be dropped by the energy gate before the encoder stage. An output made for
  // it in advance would then be left for a later chunk to pick up.
  if (in.vadRmsThreshold > 0 &&
      (in.samples->empty() ||
       piattaforma::calcolo::vec::rms(in.samples->data(), in.samples->size()) < in.vadRmsThreshold))
    return std::nullopt;
  auto mel = in.melExtractor->extract(*in.samples);
  auto ingresso = makeEncoderMelInput(in.melCache, *mel, in.totalMelFrames, in.melFeatures, in.preEncodeCache);
  // Called without the prepared options on purpose to be kept: their buffers may hold the current
  // chunk's output, which the other thread is still decoding.
  auto out = in.encoder->predict(
      DictionaryFeatureProvider({{"mel", FeatureValue::make(ingresso)},
                                 {"mel_length", FeatureValue::make(passoIntero(in.totalMelFrames))},
                                 {"cache_channel", FeatureValue::make(in.cacheChannel)},
                                 {"cache_time", FeatureValue::make(in.cacheTime)},
                                 {"cache_len", FeatureValue::make(in.cacheLen)},
                                 {"prompt_id", FeatureValue::make(passoIntero(in.promptId))}}));
  PrefetchResult r;
  r.encoded = passoFacoltativa(*out, "encoded");
  r.cacheChannel = passoFacoltativa(*out, "cache_channel_out");
  r.cacheTime = passoFacoltativa(*out, "cache_time_out");
  r.cacheLen = passoFacoltativa(*out, "cache_len_out");
  // The encoding and the three caches are accepted as a set. If one is missing the result is
  // discarded, and the next step encodes that chunk itself.
  if (!r.encoded || !r.cacheChannel || !r.cacheTime || !r.cacheLen) return std::nullopt;
  r.encoderProj = passoFacoltativa(*out, "encoder_proj");
  r.melCache = makeMelCacheTail(*mel, in.melFeatures, in.preEncodeCache);
  return r;
}

// ---- the chunk step ---------------------------------------------------------

void StreamingNemotronMultilingualAsrManager::runChunkStep(const std::vector<float>& chunk,
                                                           const std::vector<float>* next) {
  if (!melExtractor || !encoder || !cacheChannel || !cacheTime || !cacheLen || !hState || !cState || !tokenizer)
    throw ASRError::notInitialized();
  // Decoding works on local copies that are written back only at the end, so a failed chunk leaves
  // the token and the decoder states as they were. Tokens already added to `accumulatedTokenIds`
  // are not withdrawn here.
  auto token = lastToken;
  auto h = hState, c = cState;
  const auto tok = tokenizer;
  // Counts chunks dropped by the energy gate too, whereas `processedChunks` grows only after a
  // complete decode.
  ++chunkCount;
  if (energyGateSkips(chunk)) return;
  const auto codifica = runEncoderStage(chunk);
  const bool stateful = encoderState != nullptr;

  // Filled after the encoder stage, since the next chunk has to start from the caches this one
  // produced. The samples are copied and the whole input is moved into the task, which therefore
  // reads no member of the manager.
  PrefetchInput pi;
  if (next) pi.samples = *next;
  pi.stateful = stateful;
  pi.cacheChannel = cacheChannel;
  pi.cacheTime = cacheTime;
  pi.cacheLen = cacheLen;
  pi.melCache = melCache;
  pi.melExtractor = prefetchMelExtractor;
  pi.promptId = currentPromptId;
  pi.totalMelFrames = config.totalMelFrames;
  pi.melFeatures = config.melFeatures;
  pi.preEncodeCache = config.preEncodeCache;
  pi.vadRmsThreshold = tuningOverride ? tuningOverride->vadRmsThreshold : vadRmsThreshold();
  pi.encoder = encoder;
  // Encodes the next chunk on another thread while this one is decoded. Without a next chunk the
  // task returns none at once.
  auto prefetch = std::async(std::launch::async, [pi = std::move(pi)] { return prefetchNextChunk(pi); });

  try {
    const auto d0 = passoAdesso();
    const auto& encoded = *codifica.encoded;
    // Time is the third dimension of the encoder output. A result with fewer dimensions counts as
    // zero frames and yields no tokens.
    const auto T = encoded.shape().size() > 2 ? encoded.shape()[2] : 0;
    std::vector<std::int64_t> nuovi;
    // Chosen only when all its parts are there, including the projected encoder output. It
    // receives the states, the token and the list of new ids so that the code below can go on with
    // them.
    if (smartSpeculativeEnabled() && jointNoEncProjBatched && decoder && codifica.encoderProj) {
      speculativeDecodeChunk(encoded, *codifica.encoderProj, T, *decoder, *jointNoEncProjBatched, h, c, token, nuovi,
                             tok.get());
    } else {
      for (std::int64_t t = 0; t < T; ++t) {
        Array passo, passoProj;
        if (encoderStepBuf) {
          copyEncoderFrame(*encoderStepBuf, encoded, t);
          passo = encoderStepBuf;
        } else {
          passo = makeEncoderFrame(encoded, t);
        }
        // Filled only when the projection and the model that takes it both exist. Otherwise
        // `passoProj` stays null, which steers the choice of path below.
        if (codifica.encoderProj && decoderJointNoEncProj) {
          if (encoderProjStepBuf) {
            copyEncoderProjFrame(*encoderProjStepBuf, *codifica.encoderProj, t);
            passoProj = encoderProjStepBuf;
          } else {
            passoProj = makeEncoderProjFrame(*codifica.encoderProj, t);
          }
        }
        const bool senzaRiuso = std::getenv("SONETRAKIT_DISABLE_TOKEN_PREALLOC") != nullptr;
        // A frame may yield several tokens until the model answers with the blank; the limit of 10
        // ends a frame where no blank comes. A frame that yields 5, 9 and then the blank takes
        // three predictions, the third with 9 as its input token.
        for (int simboli = 0; simboli < 10; ++simboli) {
          Array ingressoToken, lunghezza;
          if (tokenInputBuf && !senzaRiuso) ingressoToken = tokenInputBuf;
          else ingressoToken = PassoMA::make({1, 1}, DataType::Int32);
          static_cast<std::int32_t*>(ingressoToken->data())[0] = token;
          if (tokenLenBuf && !senzaRiuso) lunghezza = tokenLenBuf;
          else lunghezza = passoIntero(1);
          SymbolResult r;
          // The order sets the preference among loaded models. The argmax model returns just a
          // token id, so with a vocabulary bias active it gives way to a path that returns scores,
          // if there is one; without such a path it is still used.
          if (decoderJointNoEncProj && passoProj)
            r = decodeStepNoEncProj(ingressoToken, lunghezza, h, c, passoProj);
          else if (decoderJointArgmax && !(vocabularyBias && (decoderJoint || (decoder && joint))))
            r = decodeStepArgmax(ingressoToken, lunghezza, h, c, passo);
          else if (decoderJoint)
            r = decodeStepDecoderJoint(ingressoToken, lunghezza, h, c, passo);
          else if (decoder && joint)
            r = decodeStepBare(ingressoToken, lunghezza, h, c, passo);
          else
            throw ASRError::processingFailed(kPassoNessunPercorso);
          // On a blank the returned states are dropped and the input token stays the same: the
          // decoder moves on only with real tokens.
          if (r.token == config.blankIdx) break;
          nuovi.push_back(r.token);
          accumulatedTokenIds.push_back(r.token);
          emitToken(r.token, t, tok.get());
          h = r.h;
          c = r.c;
          token = static_cast<std::int32_t>(r.token);
          // The first language tag the model emits sets the detected language; later tags leave it
          // alone.
          if (config.langTagTokenIds.count(r.token))
            if (auto testo = tokenTextOrLanguageTag(r.token, tok.get()); testo && !firstDetectedLanguage)
              firstDetectedLanguage = NemotronMultilingualTokenizer::languageCode(*testo);
        }
      }
    }
    decNanos += passoAdesso() - d0;
    lastToken = token;
    hState = h;
    cState = c;
    // Sent before waiting for the prefetch, so the callback is not delayed by the next chunk's
    // encoding.
    if (!nuovi.empty()) publishPartialTranscript(partialCallback, false);
    // `get` waits for the task and rethrows its exception. The caches accepted here already
    // include the next chunk, so they must be stored together with its encoding; the next step
    // then skips the encoder.
    if (auto r = prefetch.get()) {
      prefetchedEncoded = r->encoded;
      prefetchedEncoderProj = r->encoderProj;
      cacheChannel = r->cacheChannel;
      cacheTime = r->cacheTime;
      cacheLen = r->cacheLen;
      melCache = r->melCache;
    }
    // Advanced after decoding, so the base still points to this chunk's first frame while its
    // tokens are emitted.
    absoluteFrameBase += T;
    ++processedChunks;
  } catch (...) {
    // The task is given time to end before the error leaves. If the error came from `get`, the
    // future is no longer valid and must not be waited on.
    if (prefetch.valid()) prefetch.wait();
    throw;
  }
}

// ---- decode paths -----------------------------------------------------------

namespace {

// One call of a fused decoder-and-joint model: its first output and the next state.
struct PassoFuso {
  // `primo` holds scores or a finished token id, depending on the model that was called.
  std::shared_ptr<PassoMA> primo, h, c;
};

// Common call for the three fused paths, which differ in the encoder input's name, the first
// output's name and the message. All three outputs are required; the same message covers whichever
// is missing.
PassoFuso passoFuso(const piattaforma::mlcore::Model& modello, const StreamingNemotronMultilingualAsrManager::Options& o,
                    const std::shared_ptr<PassoMA>& token, const std::shared_ptr<PassoMA>& len,
                    const std::shared_ptr<PassoMA>& h, const std::shared_ptr<PassoMA>& c, const char* nomeEncoder,
                    const std::shared_ptr<PassoMA>& encoder, const char* primaUscita, const char* errore) {
  PredictionOptions vuote;
  auto out = modello.predict(DictionaryFeatureProvider({{"token", FeatureValue::make(token)},
                                                        {"token_length", FeatureValue::make(len)},
                                                        {"h_in", FeatureValue::make(h)},
                                                        {"c_in", FeatureValue::make(c)},
                                                        {nomeEncoder, FeatureValue::make(encoder)}}),
                             passoOpzioni(o, vuote));
  auto primo = passoUscita(*out, primaUscita, errore);
  auto hOut = passoUscita(*out, "h_out", errore);
  auto cOut = passoUscita(*out, "c_out", errore);
  return {primo, hOut, cOut};
}

}  // namespace

// Takes the projected frame instead of the plain one, and picks the token from the scores with
// `biasedArgmax`.
StreamingNemotronMultilingualAsrManager::SymbolResult StreamingNemotronMultilingualAsrManager::decodeStepNoEncProj(
    const Array& token, const Array& len, const Array& h, const Array& c, const Array& proj) {
  const auto modello = decoderJointNoEncProj;
  const auto r = passoFuso(*modello, decoderJointNoEncProjPredictionOptions, token, len, h, c, "encoder_proj", proj,
                           "logits", "B3+B1 fused decoder_joint_noencproj failed");
  return {biasedArgmax(*r.primo), r.h, r.c};
}

StreamingNemotronMultilingualAsrManager::SymbolResult StreamingNemotronMultilingualAsrManager::decodeStepArgmax(
    const Array& token, const Array& len, const Array& h, const Array& c, const Array& passo) {
  const auto modello = decoderJointArgmax;
  const auto r = passoFuso(*modello, decoderJointArgmaxPredictionOptions, token, len, h, c, "encoder", passo,
                           "token_id", "Triple-fused decoder_joint_argmax failed");
  // The model has already picked the token, so the id is read directly and no bias can be applied.
  return {static_cast<std::int32_t>(r.primo->atOffset(0)), r.h, r.c};
}

StreamingNemotronMultilingualAsrManager::SymbolResult StreamingNemotronMultilingualAsrManager::decodeStepDecoderJoint(
    const Array& token, const Array& len, const Array& h, const Array& c, const Array& passo) {
  const auto modello = decoderJoint;
  const auto r = passoFuso(*modello, decoderJointPredictionOptions, token, len, h, c, "encoder", passo, "logits",
                           "Fused decoder_joint failed");
  return {biasedArgmax(*r.primo), r.h, r.c};
}

// Does in two predictions what the fused models do in one: the decoder turns token and states into
// an output, and the joint combines that with the encoder frame to give scores.
StreamingNemotronMultilingualAsrManager::SymbolResult StreamingNemotronMultilingualAsrManager::decodeStepBare(
    const Array& token, const Array& len, const Array& h, const Array& c, const Array& passo) {
  auto dec = decoder;
  auto jn = joint;
  PredictionOptions vuote;
  auto out = dec->predict(DictionaryFeatureProvider({{"token", FeatureValue::make(token)},
                                                     {"token_length", FeatureValue::make(len)},
                                                     {"h_in", FeatureValue::make(h)},
                                                     {"c_in", FeatureValue::make(c)}}),
                          passoOpzioni(decoderPredictionOptions, vuote));
  auto decOut = passoUscita(*out, "decoder_out", "Decoder failed");
  auto hOut = passoUscita(*out, "h_out", "Decoder failed");
  auto cOut = passoUscita(*out, "c_out", "Decoder failed");
  // The decoder's output is first brought into the form the joint expects as its `decoder` input.
  auto passoDec = makeDecoderStep(*decOut);
  PredictionOptions vuoteJoint;
  auto outJoint = jn->predict(
      DictionaryFeatureProvider({{"encoder", FeatureValue::make(passo)}, {"decoder", FeatureValue::make(passoDec)}}),
      passoOpzioni(jointPredictionOptions, vuoteJoint));
  auto logits = passoUscita(*outJoint, "logits", "Joint failed");
  // The new states come from the decoder; the joint supplies only the scores.
  return {biasedArgmax(*logits), hOut, cOut};
}

}  // namespace sonetrakit
