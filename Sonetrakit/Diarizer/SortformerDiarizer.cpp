/*
 * Diarizes audio as it arrives, or a whole recording at once, with the Sortformer model. Samples
 * become mel frames, mel frames become chunks with left and right context, and each chunk goes
 * through the model together with the speaker cache and FIFO held in state_. The state updater
 * splits the predictions into confirmed and tentative frames, which end up in the timeline. Public
 * calls take lock_, and the private helpers that touch session state expect it to be held already.
 * Models must be initialized before any processing, and after finalizeSession further audio is
 * refused until the session is reset.
 */
#include "Sonetrakit/Diarizer/SortformerDiarizer.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Sonetrakit/Audio/AudioConverter.hpp"

namespace sonetrakit {

namespace {

// Forces the timeline's slot count to the model's speaker count, since predictions are flat rows
// of that many columns.
DiarizerTimelineConfig conSlot(DiarizerTimelineConfig c, int slots) {
  c.numSpeakers = slots;
  return c;
}

std::string chi(const std::optional<std::string>& nome) { return nome ? "named '" + *nome + "'" : "(no name)"; }

}  // namespace

SortformerDiarizer::SortformerDiarizer(SortformerConfig config, DiarizerTimelineConfig timelineConfig)
    : timeline_(std::make_unique<DiarizerTimeline>(conSlot(std::move(timelineConfig), config.numSpeakers))),
      state_(SortformerStreamingState::make(config)),
      config_(config),
      logger_("SortformerDiarizerPipeline"),
      stateUpdater_(config),
      melSpectrogram_(sortformerMelOptions()) {
  resetFrontEnd();
}

void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath,
                                    std::optional<piattaforma::mlcore::ComputeUnits> computeUnits) {
  logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
  // Loading and validation run before lock_ is taken, so other calls are not held up meanwhile,
  // and a load that throws leaves the current models and session as they were.
  auto modelli = SortformerModels::load(config_, mainModelPath, computeUnits);
  validate(modelli);
  const double durata = modelli.compilationDuration();
  {
    std::lock_guard g(lock_);
    models_.emplace(std::move(modelli));
    state_ = SortformerStreamingState::make(config_);
    resetSession(false);
  }
  logger_.info(fmt::format("Sortformer initialized in {:.2f}s", durata));
}

void SortformerDiarizer::initialize(SortformerModels models) {
  validate(models);
  std::lock_guard g(lock_);
  models_.emplace(std::move(models));
  state_ = SortformerStreamingState::make(config_);
  resetSession(false);
  logger_.info("Sortformer initialized with pre-loaded models");
}

// A mismatch is only logged, and initialization goes on. Models that carry no embedded
// configuration pass without a message, as there is nothing to compare.
void SortformerDiarizer::validate(const SortformerModels& models) const {
  auto m = models.embeddedConfig();
  const SortformerModels::EmbeddedConfig nostra{config_.chunkLen, config_.chunkLeftContext, config_.chunkRightContext,
                                                config_.fifoLen, config_.spkcacheLen};
  if (!m || *m == nostra) return;
  auto cinque = [](const SortformerModels::EmbeddedConfig& e) {
    return fmt::format("chunkLen={}, leftCtx={}, rightCtx={}, fifoLen={}, spkcacheLen={}", e.chunkLen,
                       e.chunkLeftContext, e.chunkRightContext, e.fifoLen, e.spkcacheLen);
  };
  logger_.error(
      "Sortformer config mismatch — diarizer config does not match the loaded model. This produces "
      "incorrect and much slower diarization (issue #726). diarizer(" +
      cinque(nostra) + ") vs model(" + cinque(*m) +
      "). Construct SortformerDiarizer with the SortformerConfig matching the model variant.");
}

bool SortformerDiarizer::isAvailable() const {
  std::lock_guard g(lock_);
  return models_.has_value();
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
  std::lock_guard g(lock_);
  return numFramesProcessed_;
}

DiarizerTimeline& SortformerDiarizer::timeline() {
  std::lock_guard g(lock_);
  return *timeline_;
}

SortformerStreamingState SortformerDiarizer::state() const {
  std::lock_guard g(lock_);
  return state_;
}

// No rate means the samples are already at the model's rate; in that case they are merely copied.
std::vector<float> SortformerDiarizer::toModelRate(std::span<const float> samples, std::optional<double> rate) const {
  std::vector<float> v(samples.begin(), samples.end());
  if (!rate || *rate == static_cast<double>(config_.sampleRate)) return v;
  return AudioConverter(static_cast<double>(config_.sampleRate), false).resample(v, *rate);
}

// ---- front end -----------------------------------------------------------

void SortformerDiarizer::resetFrontEnd() {
  featureBuffer_.clear();
  startFeat_ = 0;
  melFramesEmitted_ = 0;
  realSamplesReceived_ = 0;
  lastAudioSample_ = 0;
  melInputExhausted_ = false;
  warnedDroppedAudio_ = false;
  // The buffer starts with 256 zeros ahead of the first sample, so the first frames have something
  // to their left. flushAudio appends as many at the end, and its frame count relies on both
  // paddings.
  audioBuffer_.assign(256, 0.0f);
}

void SortformerDiarizer::appendAudio(std::span<const float> samples) {
  // Once the input is flushed, the end padding is in the buffer, and later samples would land
  // behind it. They are dropped, with one warning until the front end is reset.
  if (melInputExhausted_) {
    if (!warnedDroppedAudio_)
      logger_.warning("Audio added after finalizeSession is ignored; call reset() to start a new session");
    warnedDroppedAudio_ = true;
    return;
  }
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
  realSamplesReceived_ += static_cast<std::int64_t>(samples.size());
  const std::int64_t R = realSamplesReceived_;
  const int mezza = config_.melWindow / 2;
  // Without this return, integer division would round a small negative value to 0 and announce a
  // frame too early: with a window of 400 and a stride of 160, 100 samples give -100 / 160 + 1 =
  // 1.
  if (R < mezza) return;
  // Counts the frames whose right half-window has fully arrived since the session began. With a
  // window of 400 and a stride of 160, 1000 samples give 800 / 160 + 1 = 6 frames; only those not
  // yet emitted are computed.
  const std::int64_t pronti = (R - mezza) / config_.melStride + 1;
  if (pronti > melFramesEmitted_) produceFrames(static_cast<int>(pronti - melFramesEmitted_));
}

void SortformerDiarizer::produceFrames(int n) {
  if (n <= 0) return;
  auto r = melSpectrogram_.computeFlat(audioBuffer_.data(), audioBuffer_.size(), AudioMelPaddingMode::prePadded, n,
                                       lastAudioSample_);
  featureBuffer_.insert(featureBuffer_.end(), r.values.begin(),
                        r.values.begin() + static_cast<std::ptrdiff_t>(n) * config_.melFeatures);
  const auto consumati = static_cast<std::size_t>(n) * static_cast<std::size_t>(config_.melStride);
  // The last sample about to be removed is saved first, because the next call passes it to the
  // spectrogram as the predecessor of the buffer's new first sample. Only n strides are consumed,
  // so the samples shared with the following frames stay buffered.
  lastAudioSample_ = audioBuffer_[consumati - 1];
  audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(consumati));
  melFramesEmitted_ += n;
}

void SortformerDiarizer::flushAudio() {
  melInputExhausted_ = true;
  if (realSamplesReceived_ == 0) return;
  // The 512 is the 256 zeros in front plus the 256 samples appended below. With a window of 400
  // and a stride of 160, 1000 samples give 1112 / 160 + 1 = 7 frames, one more than appendAudio
  // could release.
  const std::int64_t totale = (realSamplesReceived_ + 512 - config_.melWindow) / config_.melStride + 1;
  if (totale <= melFramesEmitted_) return;
  // The pre-emphasised signal falls to zero after the end, as a centred analysis's zero padding does.
  const float ultimo = audioBuffer_.empty() ? 0.0f : audioBuffer_.back();
  const bool decadi = sortformerMelOptions().preemph != 0 && !audioBuffer_.empty();
  float v = ultimo;
  for (int k = 1; k <= 256; ++k) {
    v = decadi ? ultimo * std::pow(0.97f, static_cast<float>(k)) : 0.0f;
    audioBuffer_.push_back(v);
  }
  produceFrames(static_cast<int>(totale - melFramesEmitted_));
}

// Cuts the next core chunk with whatever context is available. startFeat_ marks the first mel
// frame not yet used as core. Without flush the full right context must be present; with flush the
// last core and its right context may be shorter, and running out of new frames ends the caller's
// loop.
std::optional<SortformerDiarizer::Chunk> SortformerDiarizer::nextChunk(bool flush) {
  const int M = config_.melFeatures;
  const int L = config_.chunkLeftContext * config_.subsamplingFactor;
  const int C = config_.chunkLen * config_.subsamplingFactor;
  const int R = config_.chunkRightContext * config_.subsamplingFactor;
  const int f = static_cast<int>(featureBuffer_.size()) / M;
  const int s = startFeat_;
  const int end = std::min(f, s + C);
  if (s >= end) return std::nullopt;
  if (!flush && f < end + R) return std::nullopt;
  // Left context is short only near the start of the session, right context only while flushing.
  // Right-context frames are not consumed: they come back as core frames in a later chunk.
  const int lcA = std::min(s, L);
  const int rcA = std::min(f - end, R);
  Chunk c{std::vector<float>(featureBuffer_.begin() + static_cast<std::ptrdiff_t>(s - lcA) * M,
                             featureBuffer_.begin() + static_cast<std::ptrdiff_t>(end + rcA) * M),
          end + rcA - (s - lcA), lcA, rcA};
  startFeat_ = end;
  // Drops all but the last L frames before the new start, and shifts startFeat_ by the same amount
  // so it still points at the same frame. With L = 8 and C = 48, the first chunk ends at 48, 40
  // frames go, and startFeat_ becomes 8.
  if (end - L > 0) {
    featureBuffer_.erase(featureBuffer_.begin(), featureBuffer_.begin() + static_cast<std::ptrdiff_t>(end - L) * M);
    startFeat_ -= end - L;
  }
  return c;
}

// ---- chunks --------------------------------------------------------------

void SortformerDiarizer::runChunk(const Chunk& c, std::vector<float>& confirmed, std::vector<float>& tentative) {
  auto out = models_->runMainModel(c.features, c.length, state_.spkcache, state_.spkcacheLength, state_.fifo,
                                   state_.fifoLength);
  // Only the first chunkLength rows of the embeddings are valid, so the rest is cut before the
  // updater can take it into the cache. A negative length counts as 0.
  const auto valide = std::min(out.chunkEmbeddings.size(), static_cast<std::size_t>(std::max(out.chunkLength, 0)) *
                                                               static_cast<std::size_t>(config_.preEncoderDims));
  out.chunkEmbeddings.resize(valide);
  const int sf = config_.subsamplingFactor;
  // Converts context from mel frames to output frames, left rounded to nearest and right rounded
  // up. With a factor of 8, 3 mel frames count as 0 on the left but 1 on the right.
  const int sinistra = (c.leftContext + sf / 2) / sf;
  const int destra = (c.rightContext + sf - 1) / sf;
  auto r = stateUpdater_.streamingUpdate(state_, out.chunkEmbeddings, out.predictions, sinistra, destra);
  // Confirmed frames accumulate over the chunks, while the tentative ones are replaced, since each
  // later chunk supersedes the previous guess.
  confirmed.insert(confirmed.end(), r.confirmed.begin(), r.confirmed.end());
  tentative = std::move(r.tentative);
  ++diarizerChunkIndex_;
}

std::optional<DiarizerChunkResult> SortformerDiarizer::step(bool flush) {
  if (!models_) throw SortformerError::notInitialized();
  std::vector<float> confirmed, tentative;
  while (auto c = nextChunk(flush)) runChunk(*c, confirmed, tentative);
  // Too little audio for a chunk is a normal outcome here, not an error.
  if (confirmed.empty()) return std::nullopt;
  const std::int64_t N = config_.numSpeakers;
  const auto fin = static_cast<std::int64_t>(confirmed.size()) / N;
  const auto ten = static_cast<std::int64_t>(tentative.size()) / N;
  // The result starts at numFramesProcessed_ as it stood before these frames; the callers advance
  // the counter afterwards. Both frame counts are taken before the vectors are moved from.
  return DiarizerChunkResult{std::move(confirmed), fin, numFramesProcessed_, std::move(tentative), ten};
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processLocked() {
  auto r = step(false);
  if (!r) return std::nullopt;
  // Only confirmed frames advance the position, because tentative ones will be predicted again.
  numFramesProcessed_ += r->finalizedFrameCount;
  auto t = timeline_->lock();
  return t.applyChunk(*r);
}

// ---- the interface -------------------------------------------------------

void SortformerDiarizer::addAudio(std::span<const float> samples, std::optional<double> rate) {
  std::lock_guard g(lock_);
  auto v = toModelRate(samples, rate);
  appendAudio(v);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process() {
  std::lock_guard g(lock_);
  return processLocked();
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processSamples(std::span<const float> samples,
                                                                         std::optional<double> rate) {
  std::lock_guard g(lock_);
  if (melInputExhausted_) {
    appendAudio(samples);  // refused, with its one warning
    return std::nullopt;
  }
  auto v = toModelRate(samples, rate);
  appendAudio(v);
  return processLocked();
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession() {
  std::lock_guard g(lock_);
  if (!models_) throw SortformerError::notInitialized();
  if (finalized_) return std::nullopt;
  const std::int64_t N = config_.numSpeakers;
  flushAudio();
  std::vector<float> raccolte, tenute;
  bool primo = true, nessuno = true;
  // step(true) drains the remaining chunks, including a short last one, and the counter moves on
  // before the next round reads it.
  while (auto r = step(true)) {
    raccolte.insert(raccolte.end(), r->finalizedPredictions.begin(), r->finalizedPredictions.end());
    numFramesProcessed_ += static_cast<std::int64_t>(r->finalizedPredictions.size()) / N;
    tenute = std::move(r->tentativePredictions);
    if (primo) nessuno = false;
    primo = false;
  }
  // If flushing confirmed nothing new, the tentative frames already in the timeline are the last
  // word on the end of the audio.
  if (nessuno) tenute = timeline_->tentativePredictions();
  // No later audio can revise the tentative tail, so it joins the confirmed frames and is counted
  // with them. With 4 speakers, 28 tentative values add 7 frames.
  raccolte.insert(raccolte.end(), tenute.begin(), tenute.end());
  numFramesProcessed_ += static_cast<std::int64_t>(tenute.size()) / N;
  std::optional<DiarizerTimelineUpdate> u;
  if (!raccolte.empty()) u = timeline_->addChunk(raccolte, {});
  timeline_->lock().finalize();
  finalized_ = true;
  return u;
}

DiarizerTimeline& SortformerDiarizer::processComplete(std::span<const float> samples, std::optional<double> rate,
                                                      std::optional<bool> keeping, bool finalizeOnCompletion,
                                                      ProgressCallback progress) {
  auto audio = toModelRate(samples, rate);
  std::lock_guard g(lock_);
  if (!models_) throw SortformerError::notInitialized();
  // Right after an enrolment the enrolled voices stay, with their cache.
  const bool tieni = keeping ? *keeping : (realSamplesReceived_ == 0 && diarizerChunkIndex_ == 0);
  // By default the speakers are kept when no audio and no chunk has been counted, which is how
  // enrollSpeaker leaves the counters. Otherwise the cache and FIFO start afresh, so voices from
  // an earlier session do not carry over.
  if (!tieni) state_ = SortformerStreamingState::make(config_);
  resetSession(tieni);
  SortformerFeatureLoader loader(config_, audio);
  std::vector<float> raccolte, tentative;
  const auto totale = static_cast<std::int64_t>(audio.size());
  while (auto c = loader.nextChunk()) {
    runChunk({std::move(c->features), c->length, c->leftContext, c->rightContext}, raccolte, tentative);
    // The callback runs with lock_ held. Its position assumes full chunks and is capped at the
    // total: 3 chunks of 6 output frames, with factor 8 and stride 160, make 23040 samples,
    // reported as 20000 for a recording of that length.
    if (progress)
      progress(std::min<std::int64_t>(
                   totale, diarizerChunkIndex_ * config_.subsamplingFactor * config_.chunkLen * config_.melStride),
               totale, diarizerChunkIndex_);
  }
  const auto valori = static_cast<std::int64_t>(raccolte.size() + tentative.size());
  numFramesProcessed_ = valori / config_.numSpeakers;
  if (config_.debugMode) {
    std::printf("[DEBUG] Phase 2 complete: diarizerChunks=%lld, totalProbs=%lld, totalFrames=%lld\n",
                static_cast<long long>(diarizerChunkIndex_), static_cast<long long>(valori),
                static_cast<long long>(numFramesProcessed_));
    std::fflush(stdout);
  }
  timeline_->rebuild(raccolte, tentative, tieni, finalizeOnCompletion);
  return *timeline_;
}

DiarizerTimeline& SortformerDiarizer::processCompleteFile(const std::filesystem::path& file,
                                                          std::optional<bool> keeping, bool finalizeOnCompletion,
                                                          ProgressCallback progress) {
  auto audio = AudioConverter(static_cast<double>(config_.sampleRate), false).resampleAudioFile(file);
  // The file is already at the model's rate, so no rate is passed and it is not resampled again.
  return processComplete(audio, std::nullopt, keeping, finalizeOnCompletion, std::move(progress));
}

// Leaves state_ alone on purpose: callers that want a fresh speaker cache replace it themselves,
// and processComplete can keep the enrolled one.
void SortformerDiarizer::resetSession(bool keepingSpeakers) {
  resetFrontEnd();
  diarizerChunkIndex_ = 0;
  numFramesProcessed_ = 0;
  finalized_ = false;
  timeline_->lock().reset(keepingSpeakers);
  featureBuffer_.reserve(static_cast<std::size_t>(config_.chunkMelFrames() + config_.coreChunkMelFrames()) *
                         static_cast<std::size_t>(config_.melFeatures));
}

void SortformerDiarizer::reset() {
  std::lock_guard g(lock_);
  state_ = SortformerStreamingState::make(config_);
  resetSession(false);
  logger_.debug("Sortformer state reset");
}

void SortformerDiarizer::cleanup() {
  std::lock_guard g(lock_);
  models_.reset();
  state_.clear();
  resetSession(false);
  logger_.info("Sortformer resources cleaned up");
}

// Runs a voice sample through the streaming path and names the slot that spoke most. The cache and
// FIFO in state_ keep what they learned, which lets later audio match the voice to the same slot.
std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(std::span<const float> samples,
                                                                   std::optional<double> rate,
                                                                   std::optional<std::string> named, bool overwriting) {
  const auto chiNome = chi(named);
  if (samples.empty()) {
    logger_.warning("Failed to enroll speaker " + chiNome + " because no speech detected");
    return nullptr;
  }
  auto audio = toModelRate(samples, rate);
  std::lock_guard g(lock_);
  if (!models_) throw SortformerError::notInitialized();
  if (timeline_->hasSegments())
    logger_.warning("Trying to enroll a speaker while timeline has segments; timeline will be reset");
  std::set<std::int64_t> ricordati;
  {
    // The reset comes first, so the set holds just the speakers that survive it. Slots that appear
    // during the pass can then be told apart and removed.
    auto t = timeline_->lock();
    t.reset(true);
    for (const auto& [slot, sp] : t.speakers()) ricordati.insert(slot);
  }
  auto tieniRicordati = [&] {
    timeline_->resetKeeping([&](const DiarizerSpeaker& s) { return ricordati.count(s.index) > 0; });
  };
  std::shared_ptr<DiarizerSpeaker> risultato;
  // The destructor runs on every exit, exceptions included, and while lock_ is still held. It
  // discards the enrolment audio, reopens the input that flushAudio closed, and zeroes the
  // counters that processComplete checks.
  struct Pulizia {
    SortformerDiarizer& d;
    ~Pulizia() {
      d.resetFrontEnd();
      d.diarizerChunkIndex_ = 0;
      d.numFramesProcessed_ = 0;
    }
  } pulizia{*this};
  resetFrontEnd();
  diarizerChunkIndex_ = 0;
  // The samples bypass appendAudio, so the count must be set by hand: flushAudio derives the
  // number of frames from it and then produces them all in one go.
  realSamplesReceived_ = static_cast<std::int64_t>(audio.size());
  audioBuffer_.insert(audioBuffer_.end(), audio.begin(), audio.end());
  flushAudio();
  // Frames each slot spoke during the pass; the enrolled voice is the slot that spoke most.
  std::map<std::int64_t, std::int64_t> totali;
  std::optional<DiarizerTimelineUpdate> ultimo;
  bool qualcuno = false;
  while (auto u = processLocked()) {
    qualcuno = true;
    for (const auto& s : u->finalizedSegments) totali[s.speakerIndex] += s.endFrame - s.startFrame;
    ultimo = std::move(u);
  }
  if (!qualcuno) {
    logger_.warning(fmt::format(
        "Failed to enroll speaker {}: not enough audio was provided. Please provide at least {:.2f} seconds of speech.",
        chiNome, static_cast<float>(config_.chunkLen + config_.chunkRightContext) * config_.frameDurationSeconds()));
    return nullptr;
  }
  // Only the last update's tentative segments count; earlier ones were superseded and would be
  // added twice.
  for (const auto& s : ultimo->tentativeSegments) totali[s.speakerIndex] += s.endFrame - s.startFrame;
  // Equal totals: the lowest slot (the map is ordered by slot).
  std::optional<std::pair<std::int64_t, std::int64_t>> scelto;
  for (const auto& [slot, frames] : totali)
    if (!scelto || frames > scelto->second) scelto = {slot, frames};
  if (!scelto || scelto->second < 1) {
    logger_.warning("Failed to enroll speaker " + chiNome + " because no speech detected");
  } else {
    const auto indice = scelto->first;
    auto tabella = timeline_->speakers();
    auto esistente = tabella.find(indice);
    std::optional<std::string> vecchio;
    if (esistente != tabella.end()) vecchio = esistente->second->snapshot().name;
    // A slot that already has a name is taken over only when overwriting is allowed; a speaker
    // without a name does not block the enrolment.
    if (vecchio && !overwriting) {
      logger_.warning(
          fmt::format("Failed to enroll speaker {}: diarizer matched existing speaker '{}' at index {} "
                      "and overwritingAssignedSpeakerName=false",
                      chiNome, *vecchio, indice));
      tieniRicordati();
      return nullptr;
    }
    if (vecchio)
      logger_.warning(fmt::format("Newly-enrolled speaker {} will overwrite the old one named {} at index {}", chiNome,
                                  *vecchio, indice));
    if (auto sp = timeline_->nameSpeaker(named, indice)) {
      // The slot must join the set before tieniRicordati runs below, or the speaker just enrolled
      // would be removed with the other slots the pass created.
      ricordati.insert(indice);
      risultato = sp;
    }
  }
  tieniRicordati();
  logger_.info(fmt::format("Enrolled speaker {} with {} samples ({:.1f}s), spkcache={}, fifo={}", chiNome, audio.size(),
                           static_cast<double>(audio.size()) / config_.sampleRate, state_.spkcacheLength,
                           state_.fifoLength));
  return risultato;
}

}  // namespace sonetrakit
