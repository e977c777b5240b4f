/*
 * Runs the whole path from audio to text. Samples collect in one buffer, windowLoop() cuts
 * overlapping windows from it, and processChunk() turns each into mel features, encoder output and
 * tokens. The encoder caches, the decoder state and the chunk counter link one window to the next,
 * so windows must be processed in order. Models have to be loaded first. finish() handles the
 * remaining audio and returns the text, and reset() prepares for a new stream.
 */
#include "Sonetrakit/Streaming/StreamingEouAsrManager.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"

namespace sonetrakit {

namespace {

using piattaforma::mlcore::DataType;
using piattaforma::mlcore::DictionaryFeatureProvider;
using piattaforma::mlcore::FeatureValue;
using piattaforma::mlcore::MultiArray;

std::shared_ptr<MultiArray> eouUscita(const piattaforma::mlcore::FeatureProvider& out, const char* nome) {
  return EncoderCacheManager::outputArray(out, nome);
}

}  // namespace

StreamingEouAsrManager::StreamingEouAsrManager(piattaforma::mlcore::ModelConfiguration configuration,
                                               StreamingChunkSize chunkSize, std::int64_t eouDebounceMs,
                                               bool debugFeatures)
    : chunkSize_(chunkSize), eouDebounceMs_(eouDebounceMs), configuration_(std::move(configuration)),
      debugFeatures_(debugFeatures) {
  // The 128 mel bands must agree with the second dimension of audio_signal in processChunk() and
  // of the pre-cache in resetEncoderCaches().
  melProcessor_ = std::make_unique<AudioMelSpectrogram>(NemotronMelExtractor::frontEndOptions(128));
  logger_.info("Initialized with chunk size: " + std::to_string(StreamingChunkSizes::windowMs(chunkSize_)) +
               "ms, EOU debounce: " + std::to_string(eouDebounceMs_) + "ms");
}

std::string StreamingEouAsrManager::displayName() const {
  return "Parakeet EOU 120M (" + std::to_string(StreamingChunkSizes::windowMs(chunkSize_)) + "ms)";
}

void StreamingEouAsrManager::loadModelsFromFolder(const std::filesystem::path& folder) {
  logger_.info("Loading CoreML models from " + folder.string() + "...");
  streamingEncoder_ = piattaforma::mlcore::Model::load(folder / "streaming_encoder.mlmodelc", configuration_);
  decoder_ = piattaforma::mlcore::Model::load(folder / "decoder.mlmodelc", configuration_);
  joint_ = piattaforma::mlcore::Model::load(folder / "joint_decision.mlmodelc", configuration_);
  tokenizer_ = std::make_shared<const Tokenizer>(folder / "vocab.json");
  std::shared_ptr<const piattaforma::mlcore::Model> fuso;
  const char* f = std::getenv("SONETRA_EOU_FUSED");
  // Only the exact value "1" enables the fused model. The separate decoder and joint are loaded in
  // either case, so a missing fused file leaves a working path.
  if (f && std::string_view(f) == "1") {
    const std::string nome = "decoder_joint_decision_fused.mlmodelc";
    // The error_code overload makes a failed file query count as "not found" instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(folder / nome, ec)) {
      fuso = piattaforma::mlcore::Model::load(folder / nome, configuration_);
      logger_.info("SONETRA_EOU_FUSED=1: using fused decoder+joint_decision (1 dispatch per RNNT step)");
    } else {
      logger_.warning("SONETRA_EOU_FUSED=1 set but " + nome + " not found in " + folder.string() +
                      "; using reference decoder+joint path");
    }
  }
  usesFused_ = fuso != nullptr;
  // A null fuso makes the decoder use the two separate models.
  rnntDecoder_ = std::make_unique<RnntDecoder>(decoder_, joint_, fuso);
  resetEncoderCaches();
  audioBuffer_.clear();
  logger_.info("Models loaded successfully.");
}

std::filesystem::path StreamingEouAsrManager::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory() / "parakeet-eou-streaming";
}

std::filesystem::path StreamingEouAsrManager::modelFolder(const std::filesystem::path& root) const {
  return root / folderName(StreamingChunkSizes::repo(chunkSize_));
}

void StreamingEouAsrManager::loadModels() { loadModelsFromFolder(modelFolder(defaultModelsDirectory())); }

void StreamingEouAsrManager::resetEncoderCaches() {
  auto pre = EncoderCacheManager::makeZeroArray({1, 128, StreamingChunkSizes::preCacheFrames(chunkSize_)},
                                                DataType::Float32);
  preCache_ = pre;
  // The shapes are fixed by the encoder model's cache inputs, so a model with other dimensions
  // needs them changed here. Only the pre-cache length depends on the chunk size.
  auto [canale, tempo, lunghezza] =
      EncoderCacheManager::makeInitialCaches({{17, 1, 70, 512}, {17, 1, 512, 8}, {1}});
  cacheLastChannel_ = canale;
  cacheLastTime_ = tempo;
  cacheLastChannelLen_ = lunghezza;
}

void StreamingEouAsrManager::appendAudio(const PCMBuffer& buffer) {
  // Audio already in the target format skips the converter and is read directly; either way the
  // samples end up in the same buffer.
  if (audioConverter_.matchesTargetFormat(buffer.format))
    appendSamples(AudioConverter::extractFloatSamples(buffer));
  else
    appendSamples(audioConverter_.convertBuffer(buffer, audioConverter_.targetFormat(), AudioConverter::kMaximumChunk));
}

void StreamingEouAsrManager::appendSamples(const std::vector<float>& samples) {
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

void StreamingEouAsrManager::appendSilence(double seconds) {
  // Rejects NaN, infinity, zero and negative durations before the cast to an unsigned size. Half a
  // second adds 8000 zeros at 16 kHz.
  if (!std::isfinite(seconds) || seconds <= 0) return;
  audioBuffer_.resize(audioBuffer_.size() + static_cast<std::size_t>(seconds * 16000.0), 0.0f);
}

void StreamingEouAsrManager::checkCancelled() {
  // Reading the flag also clears it, so one cancel() interrupts one operation and the next call
  // can proceed.
  if (cancelled_.exchange(false)) throw fondamenta::Annullato();
}

void StreamingEouAsrManager::windowLoop() {
  const auto finestra = static_cast<std::size_t>(StreamingChunkSizes::windowSamples(chunkSize_));
  const auto passo = static_cast<std::size_t>(StreamingChunkSizes::shiftSamples(chunkSize_));
  while (audioBuffer_.size() >= finestra) {
    // Checked before each window, so cancelling leaves that window and everything after it in the
    // buffer.
    checkCancelled();
    processChunk(std::vector<float>(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(finestra)));
    // Advances by the shift, not the window, so the samples after the shift are seen again in the
    // next window. This comes after processChunk(), so a window whose processing throws stays
    // buffered. The min keeps the range valid if a callback has emptied the buffer through
    // reset().
    audioBuffer_.erase(audioBuffer_.begin(),
                       audioBuffer_.begin() + static_cast<std::ptrdiff_t>(std::min(audioBuffer_.size(), passo)));
  }
}

void StreamingEouAsrManager::processBufferedAudio() { windowLoop(); }

std::string StreamingEouAsrManager::processBuffer(const PCMBuffer& buffer) {
  appendAudio(buffer);
  checkCancelled();
  windowLoop();
  // The text is never returned here; it arrives through the callbacks, partialTranscript() or
  // finish().
  return "";
}

void StreamingEouAsrManager::processChunk(const std::vector<float>& samples) {
  // Holds until the models are loaded, and again after cleanup().
  if (!streamingEncoder_ || !preCache_ || !cacheLastChannel_ || !cacheLastTime_ || !cacheLastChannelLen_ ||
      !rnntDecoder_)
    throw ASRError::notInitialized();
  const auto mel = melProcessor_->computeFlatMelMajor(samples);
  // The array is as wide as the padded frame count, while audio_length carries mel.frames, so the
  // encoder is told how many frames are real.
  const std::int64_t t = mel.paddedFrames;
  auto segnale = MultiArray::make({1, 128, t}, DataType::Float32);
  // Copies the flat values as they are, which relies on their mel-major order matching [1, 128,
  // t]. The min bounds the copy by the smaller of the two sizes.
  std::memcpy(segnale->data(), mel.values.data(), std::min(segnale->storageBytes(), mel.values.size() * sizeof(float)));
  auto lunghezza = MultiArray::make({1}, DataType::Int32);
  static_cast<std::int32_t*>(lunghezza->data())[0] = mel.frames;
  if (debugFeatures_) debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), mel.values.begin(), mel.values.end());
  auto out = streamingEncoder_->predict(DictionaryFeatureProvider({{"audio_signal", FeatureValue::make(segnale)},
                                                                   {"audio_length", FeatureValue::make(lunghezza)},
                                                                   {"pre_cache", FeatureValue::make(preCache_)},
                                                                   {"cache_last_channel", FeatureValue::make(cacheLastChannel_)},
                                                                   {"cache_last_time", FeatureValue::make(cacheLastTime_)},
                                                                   {"cache_last_channel_len",
                                                                    FeatureValue::make(cacheLastChannelLen_)}}));
  // Each cache becomes the next window's input. An output that is absent leaves the previous array
  // in place.
  if (auto a = eouUscita(*out, "new_pre_cache")) preCache_ = a;
  if (auto a = eouUscita(*out, "new_cache_last_channel")) cacheLastChannel_ = a;
  if (auto a = eouUscita(*out, "new_cache_last_time")) cacheLastTime_ = a;
  if (auto a = eouUscita(*out, "new_cache_last_channel_len")) cacheLastChannelLen_ = a;
  auto encoded = eouUscita(*out, "encoded_output");
  if (!encoded) throw ASRError::processingFailed("Missing encoder output");
  // Limits decoding to the frames counted for one chunk, the same number the timestamps below
  // multiply by. Decoding further would give tokens times that overlap the next chunk's.
  const auto r = rnntDecoder_->decode(*encoded, 0, StreamingChunkSizes::encoderFrames(chunkSize_));
  accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), r.tokenIds.begin(), r.tokenIds.end());
  if (tokenizer_)
    for (auto id : r.tokenIds)
      accumulatedRawTokenStrings_.push_back(tokenizer_->tokenText(id).value_or("<id:" + std::to_string(id) + ">"));
  // Turns a frame within this chunk into stream time. If a chunk had 2 frames of 80 ms, frame 1 of
  // chunk 3 would be stamped (3 * 2 + 1) * 80 = 560 ms.
  for (auto f : r.tokenFrames)
    accumulatedTokenTimestampsMs_.push_back((processedChunks_ * StreamingChunkSizes::encoderFrames(chunkSize_) + f) *
                                            StreamingChunkSizes::msPerEncoderFrame(chunkSize_));
  if (partialCallback_ && tokenizer_ && !r.tokenIds.empty()) partialCallback_(partialTranscript());
  // Must precede the debounce, which measures time at the end of this chunk's shift.
  totalSamplesProcessed_ += StreamingChunkSizes::shiftSamples(chunkSize_);

  const auto ora = totalSamplesProcessed_;
  // New tokens mean speech went on, so they cancel a pending end, even when the same chunk also
  // reported the end token.
  if (!r.tokenIds.empty()) {
    // Once the timer has started, later chunks without tokens keep it running whether or not they
    // report the end token again.
    eouFirstDetectedAt_.reset();
  } else if (eouFirstDetectedAt_ || r.eouDetected) {
    const auto inizio = eouFirstDetectedAt_.value_or(ora);
    eouFirstDetectedAt_ = inizio;
    // Confirms once until reset() clears the flag. With a debounce of 1280 ms, 20480 samples must
    // pass after the first detection, as 20480 * 1000 / 16000 = 1280; a debounce of 0 confirms in
    // the detecting chunk.
    if (!eouDetected_ && (ora - inizio) * 1000 / 16000 >= eouDebounceMs_) {
      eouDetected_ = true;
      const auto punto = ora * 1000 / 16000;
      logger_.info("EOU confirmed at chunk " + std::to_string(processedChunks_) + " (" + std::to_string(punto) +
                   "ms)");
      accumulatedEouTimestampsMs_.push_back(punto);
      if (eouCallback_ && tokenizer_) eouCallback_(partialTranscript());
    }
  }
  // Comes last because the timestamps and the log message above use the zero-based index of the
  // current chunk.
  ++processedChunks_;
}

std::string StreamingEouAsrManager::finish() {
  checkCancelled();
  // Expects processBufferedAudio() to have run, which leaves less than a window. That rest is
  // padded with zeros, and a single window is processed.
  if (!audioBuffer_.empty()) {
    const auto finestra = static_cast<std::size_t>(StreamingChunkSizes::windowSamples(chunkSize_));
    if (audioBuffer_.size() < finestra) audioBuffer_.resize(finestra, 0.0f);
    processChunk(std::vector<float>(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(finestra)));
    audioBuffer_.clear();
  }
  if (!tokenizer_) return "";
  // Built before the lists are cleared, since it decodes accumulatedTokenIds_. The counters,
  // caches and decoder state are left for reset().
  auto testo = partialTranscript();
  accumulatedTokenIds_.clear();
  accumulatedTokenTimestampsMs_.clear();
  accumulatedRawTokenStrings_.clear();
  accumulatedEouTimestampsMs_.clear();
  return testo;
}

void StreamingEouAsrManager::reset() {
  audioBuffer_.clear();
  accumulatedTokenIds_.clear();
  processedChunks_ = 0;
  accumulatedTokenTimestampsMs_.clear();
  accumulatedRawTokenStrings_.clear();
  accumulatedEouTimestampsMs_.clear();
  debugFeatureBuffer_.clear();
  eouDetected_ = false;
  eouFirstDetectedAt_.reset();
  totalSamplesProcessed_ = 0;
  try {
    resetEncoderCaches();
  } catch (const std::exception&) {
  }
  // The decoder's state has to restart with the encoder caches, or the first tokens of the new
  // stream would depend on the last ones of the old. Models and callbacks are kept.
  if (rnntDecoder_) rnntDecoder_->reset();
}

void StreamingEouAsrManager::cleanup() {
  // Runs first because it allocates new caches, which the lines below then release. Models must be
  // loaded again before further processing.
  reset();
  streamingEncoder_ = decoder_ = joint_ = nullptr;
  rnntDecoder_.reset();
  tokenizer_ = nullptr;
  preCache_ = cacheLastChannel_ = cacheLastTime_ = cacheLastChannelLen_ = nullptr;
  logger_.info("StreamingEouAsrManager resources cleaned up");
}

std::string StreamingEouAsrManager::partialTranscript() const {
  // Decodes the complete token list on every call, so a partial result is the full text so far,
  // not just the new part.
  return tokenizer_ ? tokenizer_->decode(accumulatedTokenIds_) : "";
}

void StreamingEouAsrManager::dumpDebugFeatures(const std::filesystem::path& file) const {
  nlohmann::json j;
  // Empty unless the manager was constructed with debugFeatures set.
  j["mel_features"] = debugFeatureBuffer_;
  j["count"] = debugFeatureBuffer_.size();
  fondamenta::FileInScrittura out(file);
  if (!out) throw fondamenta::Errore("The file “" + file.string() + "” couldn’t be saved.");
  out << j.dump(2);
  // Buffered output may fail only when it is written out, so the flush is checked as well as the
  // opening.
  if (!out.flush()) throw fondamenta::Errore("The file “" + file.string() + "” couldn’t be saved.");
  logger_.info("Dumped " + std::to_string(debugFeatureBuffer_.size()) + " features to " + file.string());
}

}  // namespace sonetrakit
