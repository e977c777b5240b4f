/*
 * Turns a live audio stream into text that grows window by window. Appended samples collect in a
 * buffer; run asks the windower for ready windows, and each goes through the mel front end, the
 * encoder and the transducer decoder, after which audio no longer needed is trimmed. Positions are
 * kept in samples, frames or seconds of the whole stream, and samplesGlobalStart_ and
 * vocabAudioGlobalStart_ map them onto the trimmed buffers. With a boosting session, decoded
 * tokens wait with their audio until a segment can be rescored. The free functions at the top load
 * models and run the encoder for the offline manager too. Models must be loaded before audio is
 * processed, and reset separates one recording from the next.
 */
#include "Sonetrakit/Unified/StreamingUnifiedAsrManager.hpp"

#include <algorithm>
#include <future>
#include <utility>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {
std::string descrizione(const std::exception& e) { return e.what(); }
}  // namespace

// The decoder and joint run on the CPU whatever the caller's configuration says; the compute units
// chosen there affect just the encoder.
void loadUnifiedModels(UnifiedLoadedModels& m, const fs::path& folder, const std::string& encoderFile,
                       const UnifiedConfig& config, UnifiedEncoderPrecision precision,
                       const ml::ModelConfiguration& mlConfiguration, const AppLogger& logger) {
  ml::ModelConfiguration cpu = mlConfiguration;
  cpu.computeUnits = ml::ComputeUnits::cpuOnly;
  ml::ModelConfiguration perEncoder = mlConfiguration;
  // An int8 encoder with the unrestricted setting is narrowed to CPU and Neural Engine, which
  // leaves out the GPU. A narrower choice by the caller is kept, and so is the setting for other
  // precisions.
  if (precision == UnifiedEncoderPrecision::int8 && mlConfiguration.computeUnits == ml::ComputeUnits::all)
    perEncoder.computeUnits = ml::ComputeUnits::cpuAndNeuralEngine;
  try {
    m.encoder = ml::Model::load(folder / encoderFile, perEncoder);
  } catch (const std::exception& e) {
    if (precision == UnifiedEncoderPrecision::int8)
      logger.error(
          "int8 unified encoder failed to load. On some A-series chips (A16 verified) it cannot build an execution "
          "plan on any compute unit even from an intact download \u2014 retry with encoderPrecision: .fp16 (issue "
          "#828). Underlying error: " +
          descrizione(e));
    // Rethrows the same exception object, so callers still see its original type; the log line
    // merely adds the hint.
    throw;
  }
  m.decoder = ml::Model::load(folder / config.decoderFile(), cpu);
  m.jointDecision = ml::Model::load(folder / config.jointFile(), cpu);
  m.tokenizer = std::make_shared<const Tokenizer>(folder / UnifiedConfig::vocabularyFile);
  // Cleared first, so that reloading into the same struct with a family that has no prompt id does
  // not keep the previous family's array.
  m.promptIdArray = nullptr;
  if (auto p = config.family.promptId()) {
    m.promptIdArray = ml::MultiArray::make({1}, ml::DataType::Int32);
    m.promptIdArray->setLinear(0, *p);
  }
}

fs::path unifiedDefaultModelsDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory(); }

ml::ModelConfiguration unifiedDefaultModelConfiguration() {
  ml::ModelConfiguration c;
  c.allowLowPrecisionAccumulationOnGPU = true;
  c.computeUnits = ml::ComputeUnits::cpuAndNeuralEngine;
  return c;
}

// Blocks the calling thread until the background task has finished, then rethrows its error, if
// there was one, on the calling thread.
void runUnifiedLoadBlocking(std::function<fondamenta::Compito<>(ModelCacheAccess&)> load) {
  // The error travels beside the promise, not in it: a promise's shared state can
  // be freed last on the loading thread, and the error object with it while the
  // caller may still be reading it. Handed over this way, the caller holds the
  // error's last reference.
  struct Esito {
    std::promise<void> fatto;
    std::exception_ptr errore;
  };
  auto esito = std::make_shared<Esito>();
  auto futuro = esito->fatto.get_future();
  fondamenta::avvia(
      fondamenta::sfondo(),
      [load = std::move(load), esito]() -> fondamenta::Compito<> {
        HubModelCacheAccess access(DownloadConfig::defaults());
        std::exception_ptr errore;
        try {
          co_await load(access);
        } catch (...) {
          errore = std::current_exception();
        }
        // The error is stored before the promise is fulfilled. The waiting thread reads it after
        // get returns, so this order is what makes the unlocked access correct.
        esito->errore = std::move(errore);
        esito->fatto.set_value();
      },
      "unified-load");
  futuro.get();
  if (auto errore = std::exchange(esito->errore, nullptr)) std::rethrow_exception(errore);
}

// Config, file name and callback are taken by value because a coroutine can outlive its caller's
// arguments; they live in its frame. The access object is a reference and must stay alive until
// the task completes. The callback receives the repository folder under the base directory, not
// the base itself.
fondamenta::Compito<> downloadAndLoadUnified(ModelCacheAccess& access, std::optional<fs::path> to,
                                            UnifiedConfig config, std::string encoderFile,
                                            UnifiedEncoderPrecision precision,
                                            std::function<void(const fs::path&)> load) {
  const fs::path base = to.value_or(unifiedDefaultModelsDirectory());
  const Repo repo = config.family.repo();
  NameSet richiesti{std::move(encoderFile), config.decoderFile(), config.jointFile(), UnifiedConfig::vocabularyFile};
  std::optional<std::string> variante;
  if (precision == UnifiedEncoderPrecision::fp16) variante = "fp16";
  const fs::path cartella = base / folderName(repo);
  co_await ModelHub::loadWithRecovery<void>(access, repo, base, richiesti, variante,
                                            [load, cartella]() -> fondamenta::Compito<> {
                                              load(cartella);
                                              co_return;
                                            });
}

std::shared_ptr<const VocabularyBoostingSession> makeUnifiedBoosting(
    const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
    std::optional<VocabularyRescorer::Config> rescorerConfig, const VocabularyBoostingSession::Thresholds& thresholds,
    const AppLogger& logger) {
  auto sessione = std::make_shared<const VocabularyBoostingSession>(VocabularyBoostingSession::make(
      vocabulary, ctcModels, std::move(rescorerConfig), thresholds));
  logger.info("Vocabulary boosting configured with " + std::to_string(vocabulary.terms.size()) + " terms");
  return sessione;
}

// The window must already be padded to the size the extractor was built for; validi tells how many
// leading samples are real audio. Passing primo selects the extraction that continues from the
// previous window of the same stream.
std::pair<UnifiedArray, std::int64_t> runUnifiedEncoder(UnifiedMelExtractor& hostMel, const UnifiedModelRef& encoder,
                                                        const UnifiedArray& promptId, const std::vector<float>& finestra,
                                                        std::int64_t validi, std::optional<std::int64_t> primo) {
  auto [mel, lunghezza] = primo ? hostMel.extractFollowing(finestra, validi, *primo) : hostMel.extract(finestra, validi);
  auto out = encoder->predict(UnifiedEncoderFeatureProvider(mel, lunghezza, promptId));
  auto enc = out->featureValue("encoder");
  auto encLen = out->featureValue("encoder_length");
  // Checked before use because an absent output or one of another rank would make the shape and
  // length reads below invalid.
  if (!enc || !enc->multiArray() || !encLen || !encLen->multiArray() || enc->multiArray()->shape().size() != 3)
    throw ASRError::processingFailed("Unified encoder failed to produce output");
  const auto& e = enc->multiArray();
  // The third dimension is time. With 188 frames on that axis and a reported length of 150,
  // callers get 150 and leave the padded tail undecoded.
  return {e, std::min<std::int64_t>(e->shape()[2], static_cast<std::int64_t>((*encLen->multiArray())[0]))};
}

std::vector<float> unifiedSamplesOf(const AudioConverter& c, const PCMBuffer& buffer) {
  if (c.matchesTargetFormat(buffer.format)) return AudioConverter::extractFloatSamples(buffer);
  return c.convertBuffer(buffer, c.targetFormat(), AudioConverter::kMaximumChunk);
}

// The config parameter has been moved from, so the windower is built from the member config_. That
// works because config_ is declared before windower_ in the class.
StreamingUnifiedAsrManager::StreamingUnifiedAsrManager(std::optional<ml::ModelConfiguration> configuration,
                                                       UnifiedConfig config, UnifiedEncoderPrecision precision)
    : config_(std::move(config)), encoderPrecision_(precision), windower_(config_),
      mlConfiguration_(configuration.value_or(unifiedDefaultModelConfiguration())) {}

std::string StreamingUnifiedAsrManager::displayName() const { return config_.streamingDisplayName(); }

// The decoder and front end are created after the models have loaded. If a first load throws,
// hostMel_ stays empty and run reports that the manager is not initialized. Buffered audio and
// text are not touched here.
void StreamingUnifiedAsrManager::loadModelsFrom(const fs::path& folder) {
  logger_.info("Loading " + config_.family.displayName() + " CoreML models from " + folder.string() + "...");
  loadUnifiedModels(models_, folder, config_.streamingEncoderFile(encoderPrecision_), config_, encoderPrecision_,
                    mlConfiguration_, logger_);
  rnntDecoder_.emplace(models_.decoder, models_.jointDecision, config_);
  hostMel_.emplace(config_.melFeatures, config_.windowSamples());
  logger_.info(config_.family.displayName() + " models loaded (latency " + std::to_string(config_.latencyMs()) +
               "ms).");
}

fondamenta::Compito<> StreamingUnifiedAsrManager::downloadAndLoadModels(ModelCacheAccess& access,
                                                                        std::optional<fs::path> to,
                                                                        std::optional<ml::ModelConfiguration> c) {
  // A given configuration replaces the stored one for later loads as well, even if this download
  // fails.
  if (c) mlConfiguration_ = *c;
  // The callback captures this, so the manager has to outlive the task.
  co_await downloadAndLoadUnified(access, std::move(to), config_, config_.streamingEncoderFile(encoderPrecision_),
                                  encoderPrecision_, [this](const fs::path& f) { loadModelsFrom(f); });
}

void StreamingUnifiedAsrManager::loadModels() {
  runUnifiedLoadBlocking([this](ModelCacheAccess& a) { return downloadAndLoadModels(a, std::nullopt, std::nullopt); });
}

void StreamingUnifiedAsrManager::configureVocabularyBoosting(const CustomVocabularyContext& vocabulary,
                                                             const CtcModels& ctcModels,
                                                             std::optional<VocabularyRescorer::Config> rescorerConfig,
                                                             const VocabularyBoostingSession::Thresholds& thresholds) {
  // Built into a local first: if this throws, the current session, text and audio stay as they
  // were.
  auto sessione = makeUnifiedBoosting(vocabulary, ctcModels, std::move(rescorerConfig), thresholds, logger_);
  vocabularyBoosting_ = std::move(sessione);
  // Boosting covers the audio from now on; the text so far is final as it is.
  vocabAudio_.clear();
  // The held audio starts at the end of what has been received. With samplesGlobalStart_ at 32000
  // and 16000 samples retained, it starts at 48000, which is 3 s at 16 kHz. Audio received but not
  // yet decoded lies before that point, so its tokens later pass through without rescoring.
  vocabAudioGlobalStart_ = samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size());
  rescoredTranscript_ += std::exchange(transcriptCache_, {});
}

void StreamingUnifiedAsrManager::appendAudio(const PCMBuffer& buffer) {
  appendSamples(unifiedSamplesOf(audioConverter_, buffer));
}

// The two buffers are trimmed on different schedules: samples_ follows the windower, while
// vocabAudio_ is held until its segment has been rescored.
void StreamingUnifiedAsrManager::appendSamples(const std::vector<float>& s) {
  samples_.insert(samples_.end(), s.begin(), s.end());
  if (vocabularyBoosting_) vocabAudio_.insert(vocabAudio_.end(), s.begin(), s.end());
}

void StreamingUnifiedAsrManager::processBufferedAudio() { run(false); }

// Flushes the remaining audio and any held vocabulary segment. The state is left in place, so
// reset has to come before the next recording.
std::string StreamingUnifiedAsrManager::finish() {
  run(true);
  return partialTranscript();
}

void StreamingUnifiedAsrManager::run(bool isFinal) {
  // The tokenizer is required just for the flush. Without it, earlier passes still collect token
  // ids but produce no text.
  if (!hostMel_ || !models_.encoder || !models_.decoder || !models_.jointDecision ||
      (isFinal && !models_.tokenizer))
    throw ASRError::notInitialized();
  // The argument is the total number of samples received. Trimming inside the loop moves samples
  // from the buffer size to the global start, so the sum stays the same.
  while (auto w = windower_.nextWindow(samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size()), isFinal)) {
    processWindow(*w);
    trimRetained();
  }
  rescoreVocabulary(isFinal);
}

void StreamingUnifiedAsrManager::processWindow(const UnifiedStreamingWindower::Window& w) {
  if (!hostMel_ || !models_.encoder) throw ASRError::notInitialized();
  // Window bounds are stream positions; subtracting the global start gives buffer indices. A
  // negative index would mean that trimRetained dropped audio this window still needs.
  const std::int64_t a = w.start - samplesGlobalStart_, b = w.end - samplesGlobalStart_;
  if (a < 0 || b > static_cast<std::int64_t>(samples_.size()))
    throw ASRError::processingFailed("Streaming window out of range (trimmed too aggressively)");
  // The encoder input has a fixed size, so a short window is followed by zeros, and b - a is
  // passed on as the real length.
  std::vector<float> finestra(static_cast<std::size_t>(config_.windowSamples()), 0.0f);
  std::copy(samples_.begin() + a, samples_.begin() + b, finestra.begin());
  auto [enc, validi] = runUnifiedEncoder(*hostMel_, models_.encoder, models_.promptIdArray, finestra, b - a, w.start);
  const auto& e = *enc;
  // Decoding resumes where the previous window stopped and ends before the look-ahead. For a
  // window starting at frame 100, with 125 frames decoded, 70 valid and 13 of right context, da is
  // 25 and a2 is 57: 32 frames are decoded and decodedFrames becomes 157. If nothing new is final,
  // the window still counts as processed.
  const std::int64_t da = windower_.decodedFrames - w.startFrame;
  const std::int64_t a2 = validi - w.rightContextFrames;
  if (da >= 0 && da < a2) {
    windower_.decodedFrames = w.startFrame + a2;
    auto emissioni = rnntDecoder_->decode(e, da, a2, w.startFrame);
    const double durata = static_cast<double>(config_.frameSamples) / static_cast<double>(config_.sampleRate);
    for (const auto& em : emissioni) {
      accumulatedTokenIds_.push_back(em.token);
      if (!models_.tokenizer) continue;
      const auto& tabella = models_.tokenizer->idToToken();
      auto it = tabella.find(em.token);
      // An id without a vocabulary entry stays in accumulatedTokenIds_ but yields neither text nor
      // timing.
      if (it == tabella.end()) continue;
      const std::string testo = Tokenizer::replaceWordMarks(it->second);
      const double inizio = static_cast<double>(em.frame * config_.frameSamples) / static_cast<double>(config_.sampleRate);
      // A timing ends no later than the next one starts.
      const auto aggiungi = [&](std::vector<TokenTiming>& tempi) {
        // Two tokens can share a frame. If both start at 0.80 s and last 0.08 s, the first one's
        // end is cut from 0.88 to 0.80. The inner maximum keeps an end from falling before its own
        // start.
        if (!tempi.empty() && tempi.back().endTime > inizio) tempi.back().endTime = std::max(inizio, tempi.back().startTime);
        tempi.push_back({testo, static_cast<int>(em.token), inizio, inizio + durata, em.prob});
      };
      aggiungi(pendingTokenTimings_);
      // The text goes to one place only: held tokens while boosting is on, the cache otherwise.
      // Storing it in both would repeat it once the segment is committed.
      if (vocabularyBoosting_)
        aggiungi(vocabTimings_);
      else
        transcriptCache_ += testo;
    }
    ++processedChunks_;
    if (!emissioni.empty() && partialCallback_) partialCallback_(partialTranscript());
  } else {
    ++processedChunks_;
  }
}

// Keeps one full window of audio behind the consumed position, because overlapping windows reach
// back. With 200000 samples consumed and a window of 100000, the buffer then starts at 100000.
// Buffer and global start must move together.
void StreamingUnifiedAsrManager::trimRetained() {
  const std::int64_t keepFrom = windower_.consumedSamples - config_.windowSamples();
  const std::int64_t togli = keepFrom - samplesGlobalStart_;
  if (samplesGlobalStart_ < keepFrom && static_cast<std::int64_t>(samples_.size()) >= togli) {
    samples_.erase(samples_.begin(), samples_.begin() + togli);
    samplesGlobalStart_ = keepFrom;
  }
}

// With boosting on, this is the committed text followed by the held tokens as decoded, so the tail
// may still change when its segment is rescored.
std::string StreamingUnifiedAsrManager::partialTranscript() const {
  if (!vocabularyBoosting_) return Tokenizer::trimSpaces(transcriptCache_);
  std::string t = rescoredTranscript_;
  for (const auto& x : vocabTimings_) t += x.token;
  return Tokenizer::trimSpaces(t);
}

// A negative count drops nothing and one too large empties the buffer. The start advances by what
// was really removed, which keeps token times aligned with the audio.
void StreamingUnifiedAsrManager::dropVocabAudio(std::int64_t n) {
  n = std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(vocabAudio_.size()));
  vocabAudio_.erase(vocabAudio_.begin(), vocabAudio_.begin() + n);
  vocabAudioGlobalStart_ += n;
}

void StreamingUnifiedAsrManager::rescoreVocabulary(bool isFinal) {
  // The local copy keeps the session alive for the whole call.
  const auto sessione = vocabularyBoosting_;
  if (!sessione) return;
  const double sr = static_cast<double>(config_.sampleRate);
  if (vocabTimings_.empty()) {
    // With no tokens waiting, the last window of audio is still kept, since a token decoded later
    // may start in it.
    dropVocabAudio(static_cast<std::int64_t>(vocabAudio_.size()) - config_.windowSamples());
    return;
  }
  // At 16 kHz, 15 s means waiting for 240000 held samples. The flush does not wait.
  if (!isFinal && static_cast<double>(vocabAudio_.size()) < vocabSegmentSeconds_ * sr) return;
  // Up to the last word start, so the last word, perhaps unfinished, waits.
  std::size_t n = vocabTimings_.size();
  if (!isFinal) {
    n = 0;
    // Searches backwards for a token that begins a word, and skips index 0 because nothing would
    // precede it. For the tokens " hel", "lo", " wor", "ld", n becomes 2 and " hello" is
    // committed. If no such token is found, the segment keeps growing.
    for (std::size_t i = vocabTimings_.size(); i-- > 1;)
      if (vocabTimings_[i].token.starts_with(" ")) {
        n = i;
        break;
      }
    if (n == 0) return;
  }
  std::string T;
  for (std::size_t i = 0; i < n; ++i) T += vocabTimings_[i].token;
  const double offset = static_cast<double>(vocabAudioGlobalStart_) / sr;
  std::vector<TokenTiming> ribasati;
  for (std::size_t i = 0; i < n; ++i) {
    auto x = vocabTimings_[i];
    // A token older than the held audio is left out, which makes the sizes differ below, so the
    // whole segment is committed as decoded.
    if (x.startTime < offset) continue;
    // Converts stream time to time within the held audio: with an offset of 30 s, a start of 31.2
    // s becomes 1.2 s.
    x.startTime -= offset;
    x.endTime = std::max(0.0, x.endTime - offset);
    ribasati.push_back(std::move(x));
  }
  std::string nuovo = T;
  // Only when every committed token's audio is still held.
  if (ribasati.size() == n) {
    if (auto esito = sessione->rescore(T, ribasati, vocabAudio_)) {
      // Puts back the leading space, because the segment is appended directly to the committed
      // text and its first word would otherwise join the previous one.
      if (esito->wasModified) nuovo = (T.starts_with(" ") ? " " : "") + esito->text;
      const auto applicate = appliedReplacements(*esito);
      pendingVocabReplacements_.insert(pendingVocabReplacements_.end(), applicate.begin(), applicate.end());
    }
  }
  rescoredTranscript_ += nuovo;
  vocabTimings_.erase(vocabTimings_.begin(), vocabTimings_.begin() + static_cast<std::ptrdiff_t>(n));
  if (vocabTimings_.empty()) {
    dropVocabAudio(static_cast<std::int64_t>(vocabAudio_.size()));
  } else {
    // Audio is kept from a little before the first waiting token. If it starts at 42 s, a pre-roll
    // of 1 s gives sample 656000 at 16 kHz. The start never moves backwards.
    const auto keepFrom = static_cast<std::int64_t>((vocabTimings_.front().startTime - vocabPreRollSeconds_) * sr);
    if (vocabAudioGlobalStart_ < keepFrom) dropVocabAudio(keepFrom - vocabAudioGlobalStart_);
  }
  // Reports only a changed segment; unchanged text was already part of the partial transcript when
  // its tokens were decoded.
  if (nuovo != T && partialCallback_) partialCallback_(partialTranscript());
}

std::vector<RescoringResult> StreamingUnifiedAsrManager::takePendingVocabularyReplacements() {
  return std::exchange(pendingVocabReplacements_, {});
}

std::vector<TokenTiming> StreamingUnifiedAsrManager::takePendingTokenTimings() {
  return std::exchange(pendingTokenTimings_, {});
}

// Drains the same queue as takePendingTokenTimings, so timings taken through one are not returned
// by the other.
std::vector<WordTiming> StreamingUnifiedAsrManager::takePendingWordTimings() {
  return WordTiming::fromTokenTimings(takePendingTokenTimings());
}

// Clears what belongs to one recording, including the state the decoder and front end carry
// between windows. Models, the boosting session and the callback remain.
void StreamingUnifiedAsrManager::reset() {
  samples_.clear();
  samplesGlobalStart_ = 0;
  windower_.reset();
  accumulatedTokenIds_.clear();
  transcriptCache_.clear();
  pendingTokenTimings_.clear();
  processedChunks_ = 0;
  rescoredTranscript_.clear();
  vocabTimings_.clear();
  vocabAudio_.clear();
  vocabAudioGlobalStart_ = 0;
  pendingVocabReplacements_.clear();
  if (rnntDecoder_) rnntDecoder_->reset();
  if (hostMel_) hostMel_->forgetPreviousWindow();
}

// An exception from reset is swallowed so that the models are still released. Afterwards,
// processing throws until models are loaded again; the boosting session is kept.
void StreamingUnifiedAsrManager::cleanup() {
  try {
    reset();
  } catch (...) {
  }
  models_ = {};
  rnntDecoder_.reset();
  hostMel_.reset();
  logger_.info("StreamingUnifiedAsrManager resources cleaned up");
}

}  // namespace sonetrakit
