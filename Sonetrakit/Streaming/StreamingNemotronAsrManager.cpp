/*
 * Audio collects in audioBuffer_, is cut into chunks of chunkSamples() samples, and each chunk
 * passes through mel extraction, the encoder and a greedy token loop. The encoder caches, mel
 * tail, decoder state and last token are kept in members, which is how a chunk continues the one
 * before it, so chunks must be processed in order. attachModels has to come first, since
 * processing throws notInitialized without models. Append and process calls follow, then finish
 * for the remainder, and reset before an unrelated recording.
 */
#include "Sonetrakit/Streaming/StreamingNemotronAsrManager.hpp"

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

namespace sonetrakit {

namespace {

using MA = piattaforma::mlcore::MultiArray;
using piattaforma::mlcore::DataType;
using piattaforma::mlcore::DictionaryFeatureProvider;
using piattaforma::mlcore::FeatureValue;

// Writes element 0 only, so forma has to describe a single element, as {1} and {1, 1} do.
std::shared_ptr<MA> nemotronIntero(std::int32_t v, std::vector<std::int64_t> forma) {
  auto a = MA::make(std::move(forma), DataType::Int32);
  static_cast<std::int32_t*>(a->data())[0] = v;
  return a;
}

std::shared_ptr<MA> nemotronUscita(const piattaforma::mlcore::FeatureProvider& out, const char* nome) {
  return EncoderCacheManager::outputArray(out, nome);
}

}  // namespace

// chunkSize only selects the folder in modelFolder; the chunk length used for decoding comes from
// config_, which attachModels can replace.
StreamingNemotronAsrManager::StreamingNemotronAsrManager(
    std::optional<piattaforma::mlcore::ModelConfiguration> configuration, std::optional<NemotronChunkSize> chunkSize)
    : requestedChunkSize_(chunkSize) {
  if (configuration) {
    mlConfiguration_ = *configuration;
  } else {
    mlConfiguration_.allowLowPrecisionAccumulationOnGPU = true;
    mlConfiguration_.computeUnits = piattaforma::mlcore::ComputeUnits::cpuAndNeuralEngine;
  }
  lastToken_ = static_cast<std::int32_t>(config_.blankIdx);
}

std::string StreamingNemotronAsrManager::displayName() const {
  return "Nemotron 0.6B (" + std::to_string(config_.chunkMs) + "ms)";
}

// With no requested size both comparisons are false, which makes the 2240 ms repository the
// default.
std::filesystem::path StreamingNemotronAsrManager::modelFolder(const std::filesystem::path& root) const {
  Repo repo = Repo::nemotronStreaming2240;
  if (requestedChunkSize_ == NemotronChunkSize::ms1120) repo = Repo::nemotronStreaming1120;
  if (requestedChunkSize_ == NemotronChunkSize::ms560) repo = Repo::nemotronStreaming560;
  return root / folderName(repo);
}

void StreamingNemotronAsrManager::loadModelsFromFolder(const std::filesystem::path&) {
  throw ASRError::unsupportedPlatform(refusalText);
}

// The load step refuses whatever the cache holds, so nothing is fetched first:
// gigabytes of bundles this platform cannot run would only be deleted again.
void StreamingNemotronAsrManager::loadModels() {
  loadModelsFromFolder(modelFolder(MLModelConfigurationUtils::defaultModelsDirectory()));
}

// The configuration is taken first because the mel extractor and the state shapes are sized from
// it. Buffered audio, collected tokens and counters stay as they are; reset clears those. A
// missing encoder, decoder or joint is not reported here but as notInitialized when audio is
// processed.
void StreamingNemotronAsrManager::attachModels(LoadedModels m) {
  if (m.config) config_ = *m.config;
  encoder_ = std::move(m.encoder);
  decoder_ = std::move(m.decoder);
  joint_ = std::move(m.joint);
  decoderJoint_ = std::move(m.decoderJoint);
  tokenizer_ = std::move(m.tokenizer);
  melExtractor_ = NemotronMelExtractor::multilingual(static_cast<int>(config_.melFeatures));
  resetModelStates();
}

void StreamingNemotronAsrManager::appendAudio(const PCMBuffer& buffer) {
  if (audioConverter_.matchesTargetFormat(buffer.format)) {
    appendSamples(AudioConverter::extractFloatSamples(buffer));
  } else {
    appendSamples(audioConverter_.convertBuffer(buffer, audioConverter_.targetFormat(), AudioConverter::kMaximumChunk));
  }
}

void StreamingNemotronAsrManager::appendSamples(const std::vector<float>& samples) {
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

// exchange reads and lowers the flag in one step, so one cancel() stops one call and a later call
// can carry on with the audio still buffered.
void StreamingNemotronAsrManager::checkCancelled() {
  if (cancelled_.exchange(false)) throw fondamenta::Annullato();
}

void StreamingNemotronAsrManager::processBufferedAudio() {
  if (!melExtractor_ || !encoder_ || !decoder_ || !joint_) throw ASRError::notInitialized();
  const auto n = chunkSamples();
  // Takes whole chunks and leaves the rest: with chunks of 8960 and 20000 samples buffered, two
  // chunks run and 2080 samples stay. Without the n > 0 test a zero length would loop forever.
  while (n > 0 && audioBuffer_.size() >= n) {
    checkCancelled();
    std::vector<float> chunk(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(n));
    processChunk(chunk);
    // Erasing after processChunk keeps a chunk in the buffer when its processing throws. The
    // length is clamped because the partial callback runs inside processChunk and may call reset,
    // which empties the buffer.
    audioBuffer_.erase(audioBuffer_.begin(),
                       audioBuffer_.begin() + static_cast<std::ptrdiff_t>(std::min(audioBuffer_.size(), n)));
  }
}

void StreamingNemotronAsrManager::processBuffer(const PCMBuffer& buffer) {
  if (!melExtractor_ || !encoder_ || !decoder_ || !joint_) throw ASRError::notInitialized();
  appendAudio(buffer);
  processBufferedAudio();
}

// Runs at most one chunk, zero-padded to full length: 2080 leftover samples get 6880 zeros when a
// chunk is 8960. Call processBufferedAudio beforehand, since samples past that one chunk are
// dropped by clear(). Model states and the frame base are kept, so token times continue from here
// until reset.
std::string StreamingNemotronAsrManager::finish() {
  checkCancelled();
  if (!tokenizer_ || !melExtractor_ || !encoder_ || !decoder_ || !joint_) throw ASRError::notInitialized();
  if (!audioBuffer_.empty()) {
    const auto n = chunkSamples();
    if (audioBuffer_.size() < n) audioBuffer_.resize(n, 0.0f);
    processChunk(std::vector<float>(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(n)));
    audioBuffer_.clear();
  }
  auto testo = currentTranscript();
  lastFinishTokenTimings_ = accumulatedTokenTimings_;
  accumulatedTokenIds_.clear();
  accumulatedTokenTimings_.clear();
  return testo;
}

std::pair<std::string, std::vector<TokenTiming>> StreamingNemotronAsrManager::finishWithTimings() {
  // finish fills lastFinishTokenTimings_, so it has to run before the pair is built.
  auto testo = finish();
  return {std::move(testo), lastFinishTokenTimings_};
}

// Keeps the models, so a new recording can follow directly. An exception while renewing the states
// is logged and not passed on.
void StreamingNemotronAsrManager::reset() {
  audioBuffer_.clear();
  accumulatedTokenIds_.clear();
  accumulatedTokenTimings_.clear();
  lastFinishTokenTimings_.clear();
  processedChunks_ = 0;
  absoluteFrameBase_ = 0;
  try {
    resetModelStates();
  } catch (const std::exception& e) {
    logger_.error(std::string("Failed to reset states: ") + e.what());
  }
}

// reset allocates new state arrays, so they are released after it. With states and models null,
// processing throws notInitialized until attachModels runs again.
void StreamingNemotronAsrManager::cleanup() {
  reset();
  melExtractor_.reset();
  encoder_ = decoder_ = joint_ = decoderJoint_ = nullptr;
  tokenizer_ = nullptr;
  cacheChannel_ = cacheTime_ = cacheLen_ = melCache_ = hState_ = cState_ = nullptr;
  logger_.info("StreamingNemotronAsrManager resources cleaned up");
}

void StreamingNemotronAsrManager::resetModelStates() {
  auto [canale, tempo, lunghezza] =
      EncoderCacheManager::makeInitialCaches({config_.cacheChannelShape, config_.cacheTimeShape, {1}});
  cacheChannel_ = canale;
  cacheTime_ = tempo;
  cacheLen_ = lunghezza;
  cacheLen_->setLinear(0, 1);
  // There is no tail before the first chunk, and prepareEncoderMel passes the null on.
  melCache_ = nullptr;
  hState_ = EncoderCacheManager::makeZeroArray({config_.decoderLayers, 1, config_.decoderHidden}, DataType::Float32);
  cState_ = EncoderCacheManager::makeZeroArray({config_.decoderLayers, 1, config_.decoderHidden}, DataType::Float32);
  lastToken_ = static_cast<std::int32_t>(config_.blankIdx);
}

// Decodes the full id list each time, because word marks and trimming depend on the joined text;
// the cost grows with the recording.
std::string StreamingNemotronAsrManager::currentTranscript() const {
  if (!tokenizer_) return "";
  return tokenizer_->decode(accumulatedTokenIds_);
}

StreamingNemotronAsrManager::Array StreamingNemotronAsrManager::prepareEncoderMel(const MA& mel) const {
  return StreamingNemotronMultilingualAsrManager::makeEncoderMelInput(melCache_, mel, config_.totalMelFrames,
                                                                      config_.melFeatures, config_.preEncodeCache);
}

StreamingNemotronAsrManager::Array StreamingNemotronAsrManager::melCacheTail(const MA& mel) const {
  return StreamingNemotronMultilingualAsrManager::makeMelCacheTail(mel, config_.melFeatures, config_.preEncodeCache);
}

StreamingNemotronAsrManager::Array StreamingNemotronAsrManager::encoderFrame(const MA& encoded, std::int64_t t) {
  return StreamingNemotronMultilingualAsrManager::makeEncoderFrame(encoded, t);
}

StreamingNemotronAsrManager::Array StreamingNemotronAsrManager::decoderFrame(const MA& decoderOut) {
  return StreamingNemotronMultilingualAsrManager::makeDecoderStep(decoderOut);
}

void StreamingNemotronAsrManager::processChunk(const std::vector<float>& samples) {
  if (!melExtractor_ || !encoder_ || !decoder_ || !joint_ || !cacheChannel_ || !cacheTime_ || !cacheLen_ ||
      !hState_ || !cState_)
    throw ASRError::notInitialized();
  auto mel = melExtractor_->extract(samples);
  auto ingresso = prepareEncoderMel(*mel);
  auto lunghezza = nemotronIntero(static_cast<std::int32_t>(config_.totalMelFrames), {1});
  auto enc = encoder_->predict(DictionaryFeatureProvider({{"mel", FeatureValue::make(ingresso)},
                                                          {"mel_length", FeatureValue::make(lunghezza)},
                                                          {"cache_channel", FeatureValue::make(cacheChannel_)},
                                                          {"cache_time", FeatureValue::make(cacheTime_)},
                                                          {"cache_len", FeatureValue::make(cacheLen_)}}));
  // Each returned cache replaces the one just fed in; if an output is absent, the old array stays.
  if (auto a = nemotronUscita(*enc, "cache_channel_out")) cacheChannel_ = a;
  if (auto a = nemotronUscita(*enc, "cache_time_out")) cacheTime_ = a;
  if (auto a = nemotronUscita(*enc, "cache_len_out")) cacheLen_ = a;
  auto encoded = nemotronUscita(*enc, "encoded");
  if (!encoded) throw ASRError::processingFailed("Encoder failed to produce output");
  // Replaced only after the encoder input was built from the old tail. Done earlier, this chunk
  // would be preceded by its own last frames.
  melCache_ = melCacheTail(*mel);
  if (encoded->shape().size() != 3) throw ASRError::processingFailed("Encoder failed to produce output");
  const auto t = encoded->shape()[2];

  // Working copies, written back after the last frame, so a throw in the token loop leaves these
  // members at the previous chunk's values.
  std::int32_t token = lastToken_;
  auto h = hState_, c = cState_;
  std::size_t emessiChunk = 0;
  for (std::int64_t f = 0; f < t; ++f) {
    auto frame = encoderFrame(*encoded, f);
    // The counter moves only on an emitted token, and a blank leaves the loop. The limit of ten
    // stops a model that keeps choosing tokens from holding one frame forever.
    for (int sulFrame = 0; sulFrame < 10;) {
      std::map<std::string, FeatureValue> in{{"token", FeatureValue::make(nemotronIntero(token, {1, 1}))},
                                             {"token_length", FeatureValue::make(nemotronIntero(1, {1}))},
                                             {"h_in", FeatureValue::make(h)},
                                             {"c_in", FeatureValue::make(c)}};
      std::shared_ptr<MA> logits, hOut, cOut;
      // The fused model takes frame and token together and returns logits directly. Otherwise the
      // decoder runs first and the joint combines its output with the frame. Both paths fill the
      // same three arrays.
      if (decoderJoint_) {
        in["encoder"] = FeatureValue::make(frame);
        auto out = decoderJoint_->predict(DictionaryFeatureProvider(std::move(in)));
        logits = nemotronUscita(*out, "logits");
        hOut = nemotronUscita(*out, "h_out");
        cOut = nemotronUscita(*out, "c_out");
        if (!logits || !hOut || !cOut) throw ASRError::processingFailed("Fused decoder_joint failed");
      } else {
        auto out = decoder_->predict(DictionaryFeatureProvider(std::move(in)));
        auto decOut = nemotronUscita(*out, "decoder_out");
        hOut = nemotronUscita(*out, "h_out");
        cOut = nemotronUscita(*out, "c_out");
        if (!decOut || !hOut || !cOut) throw ASRError::processingFailed("Decoder failed");
        auto outJ = joint_->predict(DictionaryFeatureProvider(
            {{"encoder", FeatureValue::make(frame)}, {"decoder", FeatureValue::make(decoderFrame(*decOut))}}));
        logits = nemotronUscita(*outJ, "logits");
        if (!logits) throw ASRError::processingFailed("Joint failed");
      }
      // The first largest value in storage order.
      std::int64_t k = 0;
      float migliore = 0;
      bool visto = false;
      const auto n = static_cast<std::int64_t>(logits->storageBytes() / sizeof(float));
      for (std::int64_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(logits->atOffset(i));
        // NaN is passed over, as it neither starts the search nor compares greater. For {NaN, 2,
        // 5, 5} k ends at 2, because an equal value does not replace the first. If all are NaN, k
        // stays 0.
        if (!visto ? !std::isnan(x) : x > migliore) {
          migliore = x;
          k = i;
          visto = true;
        }
      }
      // A blank ends the frame and its hOut and cOut are discarded, so the next frame continues
      // from the state of the last emitted token.
      if (k == config_.blankIdx) break;
      accumulatedTokenIds_.push_back(k);
      TokenTiming tt;
      tt.token = tokenizer_ ? tokenizer_->tokenText(k).value_or("") : "";
      tt.tokenId = static_cast<int>(k);
      // A frame counts as 0.08 s. With 28 frames from earlier chunks and f = 3, the token starts
      // at 31 x 0.08 = 2.48 s and ends at 2.56 s; tokens of one frame share these times.
      tt.startTime = static_cast<double>(absoluteFrameBase_ + f) * 0.08;
      tt.endTime = tt.startTime + 0.08;
      tt.confidence = 1.0f;
      accumulatedTokenTimings_.push_back(std::move(tt));
      ++emessiChunk;
      token = static_cast<std::int32_t>(k);
      h = hOut;
      c = cOut;
      ++sulFrame;
    }
  }
  absoluteFrameBase_ += t;
  lastToken_ = token;
  hState_ = h;
  cState_ = c;
  // Runs after the states are stored, so a callback that reads the manager sees this chunk's
  // tokens and state; processedChunks_ rises just afterwards.
  if (emessiChunk > 0 && partialCallback_ && tokenizer_) partialCallback_(currentTranscript());
  ++processedChunks_;
}

}  // namespace sonetrakit
