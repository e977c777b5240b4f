/*
 * Transcribes a complete recording by cutting it into overlapping 15 s windows, decoding each from
 * a fresh decoder state and merging the token runs at their seams. The merged run is the common
 * source for text, timings and confidence; a boosting session, if configured, may then replace the
 * text but not the timings. Audio can be passed in whole or collected with appendAudio and
 * transcribed by finish. Models have to be loaded first.
 */
#include "Sonetrakit/Unified/UnifiedAsrManager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>


namespace sonetrakit {

namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

// A further window is added only if audio remains beyond the overlap the previous window already
// covers. With a 15 s window, 2 s overlap and 13 s stride at 16 kHz, 240000 samples need one
// window, while 240001 add a second at 208000. An empty recording gives no windows.
std::vector<std::int64_t> UnifiedBatchLayout::windowStarts(std::int64_t n) const {
  std::vector<std::int64_t> inizi;
  if (n < 1) return inizi;
  inizi.push_back(0);
  for (std::int64_t s = stride(); s < n && s + overlapSamples() < n; s += stride()) inizi.push_back(s);
  return inizi;
}

// The layout reads the member config_, since the parameter has been moved from; config_ must
// therefore be initialized before layout_.
UnifiedAsrManager::UnifiedAsrManager(std::optional<ml::ModelConfiguration> configuration, UnifiedConfig config,
                                     UnifiedEncoderPrecision precision)
    : config_(std::move(config)), encoderPrecision_(precision), layout_{config_},
      mlConfiguration_(configuration.value_or(unifiedDefaultModelConfiguration())) {}

std::string UnifiedAsrManager::displayName() const { return config_.offlineDisplayName(); }

void UnifiedAsrManager::loadModelsFrom(const fs::path& folder) {
  logger_.info("Loading " + config_.family.displayName() + " offline CoreML models from " + folder.string() + "...");
  loadUnifiedModels(models_, folder, config_.offlineEncoderFile(encoderPrecision_), config_, encoderPrecision_,
                    mlConfiguration_, logger_);
  rnntDecoder_.emplace(models_.decoder, models_.jointDecision, config_);
  // The front end is sized for the same 15 s buffer that transcribeWindow fills, so the two
  // lengths must change together.
  hostMel_.emplace(config_.melFeatures, 15 * config_.sampleRate);
  logger_.info(config_.family.displayName() + " offline models loaded (15 s window, 2 s overlap).");
}

fondamenta::Compito<> UnifiedAsrManager::downloadAndLoadModels(ModelCacheAccess& access, std::optional<fs::path> to,
                                                               std::optional<ml::ModelConfiguration> c) {
  if (c) mlConfiguration_ = *c;
  co_await downloadAndLoadUnified(access, std::move(to), config_, config_.offlineEncoderFile(encoderPrecision_),
                                  encoderPrecision_, [this](const fs::path& f) { loadModelsFrom(f); });
}

void UnifiedAsrManager::configureVocabularyBoosting(const CustomVocabularyContext& vocabulary,
                                                    const CtcModels& ctcModels,
                                                    std::optional<VocabularyRescorer::Config> rescorerConfig,
                                                    const VocabularyBoostingSession::Thresholds& thresholds) {
  vocabularyBoosting_ = makeUnifiedBoosting(vocabulary, ctcModels, std::move(rescorerConfig), thresholds, logger_);
}

// Returns nothing when no session or tokenizer is present, and callers then keep the decoded text.
// The samples must be the ones the tokens were decoded from, because the timings index into them.
std::optional<VocabularyRescorer::RescoreOutput> UnifiedAsrManager::boost(const std::string& text,
                                                                          const TokenRun& tuples,
                                                                          const std::vector<float>& samples) const {
  if (!vocabularyBoosting_ || !models_.tokenizer) return std::nullopt;
  return vocabularyBoosting_->rescore(text, timingsOf(tuples, samples.size()), samples);
}

void UnifiedAsrManager::loadModels() {
  runUnifiedLoadBlocking([this](ModelCacheAccess& a) { return downloadAndLoadModels(a, std::nullopt, std::nullopt); });
}

std::vector<float> UnifiedAsrManager::convert(const PCMBuffer& buffer) {
  return unifiedSamplesOf(audioConverter_, buffer);
}

void UnifiedAsrManager::appendAudio(const PCMBuffer& buffer) {
  auto s = convert(buffer);
  bufferedSamples_.insert(bufferedSamples_.end(), s.begin(), s.end());
}

// Copies the id table into the map type the seam merging uses; without a tokenizer the map is
// empty.
Vocabulary UnifiedAsrManager::vocabulary() const {
  Vocabulary v;
  if (models_.tokenizer)
    for (const auto& [id, testo] : models_.tokenizer->idToToken()) v[static_cast<int>(id)] = testo;
  return v;
}

// Decodes samples from s up to but not including e, which may span at most 15 s, and returns
// tokens with frames counted from the start of the recording.
TokenRun UnifiedAsrManager::transcribeWindow(const std::vector<float>& samples, std::int64_t s, std::int64_t e) {
  if (!hostMel_ || !models_.encoder || !rnntDecoder_) throw ASRError::notInitialized();
  std::vector<float> finestra(static_cast<std::size_t>(15 * config_.sampleRate), 0.0f);
  std::copy(samples.begin() + s, samples.begin() + e, finestra.begin());
  // No start position is passed, so each window's mel frames are computed on their own, without
  // reuse from the previous window.
  auto [a, validi] = runUnifiedEncoder(*hostMel_, models_.encoder, models_.promptIdArray, finestra, e - s);
  // Windows overlap and are merged later, so decoder state from the previous one must not carry
  // into this one.
  rnntDecoder_->reset();
  TokenRun r;
  // The last argument shifts frames to the recording's time. A window at sample 208000 with 1280
  // samples per frame would start at frame 162, as the division rounds down.
  for (const auto& em : rnntDecoder_->decode(*a, 0, std::max<std::int64_t>(0, validi), s / config_.frameSamples))
    r.push_back({static_cast<int>(em.token), static_cast<int>(em.frame), em.prob, 0});
  return r;
}

// Folds the windows from left to right: the run merged so far is joined with the next window's
// tokens. An empty recording passes through with an empty run.
TokenRun UnifiedAsrManager::decodeRecording(const std::vector<float>& samples) {
  const auto n = static_cast<std::int64_t>(samples.size());
  ChunkProcessor cp;
  cp.sampleSource = std::make_shared<ArrayAudioSampleSource>(samples);
  cp.totalSamples = n;
  cp.overlapSeconds = 2.0;
  cp.melContextSamples = 1280;
  cp.noMelWarmupPrefixFrames = 0;
  const auto vocab = vocabulary();
  const auto confini = ChunkProcessor::wordBoundaryTokenIds(vocab);
  const auto casi = ChunkProcessor::caseVariantTokenMap(vocab);
  TokenRun unite;
  bool primo = true;
  std::int64_t inizioPrec = 0, finePrec = 0;
  for (auto s : layout_.windowStarts(n)) {
    const std::int64_t e = std::min(n, s + layout_.windowSamples());
    auto finestra = transcribeWindow(samples, s, e);
    const std::int64_t fs0 = s / config_.frameSamples, fe = e / config_.frameSamples;
    // The first window has no left neighbour, so its tokens are taken as they are.
    if (primo) {
      unite = std::move(finestra);
    } else {
      ChunkProcessor::SeamFrames cucitura;
      // The frame ranges of both neighbouring windows are given to the merge only when the
      // configuration asks for realignment; otherwise the value stays empty.
      if (config_.seamTimingRealignment)
        cucitura = std::pair{ChunkProcessor::WindowFrames{inizioPrec, finePrec}, ChunkProcessor::WindowFrames{fs0, fe}};
      unite = cp.mergeSeam(unite, finestra, confini, casi, cucitura);
    }
    primo = false;
    // Remembers the range of this window alone, not of the merged run, because the next seam lies
    // between these two windows.
    inizioPrec = fs0;
    finePrec = fe;
  }
  ChunkProcessor::sortedByTimestamp(unite);
  return cp.removeRepeatedWords(unite, vocab);
}

std::string UnifiedAsrManager::textOf(const TokenRun& tuples) const {
  std::string t;
  if (!models_.tokenizer) return t;
  const auto& tabella = models_.tokenizer->idToToken();
  for (const auto& x : tuples)
    if (auto it = tabella.find(x.token); it != tabella.end()) t += it->second;
  // Word marks are replaced after joining, so the trim also removes the space left by the first
  // word's mark.
  return Tokenizer::trimSpaces(Tokenizer::replaceWordMarks(t));
}

// Ids missing from the vocabulary are skipped, as in textOf, so text and timings cover the same
// tokens. Each token lasts one frame, cut short if the next starts earlier.
std::vector<TokenTiming> UnifiedAsrManager::timingsOf(const TokenRun& tuples, std::size_t sampleCount) const {
  std::vector<TokenTiming> r;
  if (!models_.tokenizer) return r;
  const auto& tabella = models_.tokenizer->idToToken();
  const double d = static_cast<double>(config_.frameSamples) / static_cast<double>(config_.sampleRate);
  const double totale = static_cast<double>(sampleCount) / static_cast<double>(config_.sampleRate);
  for (const auto& x : tuples) {
    auto it = tabella.find(x.token);
    if (it == tabella.end()) continue;
    const double inizio = static_cast<double>(x.timestamp) * d;
    if (!r.empty() && r.back().endTime > inizio) r.back().endTime = std::max(inizio, r.back().startTime);
    r.push_back({Tokenizer::replaceWordMarks(it->second), x.token, inizio, inizio + d, x.confidence});
  }
  // The last frame can reach past the audio. In a recording of 1.0 s, a token from 0.96 to 1.04 s
  // is made to end at 1.0 s.
  if (!r.empty() && r.back().endTime > totale) r.back().endTime = std::max(totale, r.back().startTime);
  return r;
}

std::string UnifiedAsrManager::transcribeText(const std::vector<float>& samples) {
  // Checked up front, because without a tokenizer the windows would be decoded and yield empty
  // text.
  if (!models_.tokenizer) throw ASRError::notInitialized();
  const auto t = decodeRecording(samples);
  auto testo = textOf(t);
  if (auto esito = boost(testo, t, samples)) return esito->text;
  return testo;
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::transcribeWithTimings(const std::vector<float>& samples) {
  if (!models_.tokenizer) throw ASRError::notInitialized();
  auto t = decodeRecording(samples);
  TranscriptionWithTimings r{textOf(t), timingsOf(t, samples.size())};
  // The timings stay those of the decoded tokens.
  if (auto esito = boost(r.text, t, samples)) r.text = esito->text;
  return r;
}

ASRResult UnifiedAsrManager::transcribeResult(const std::vector<float>& samples) {
  // A steady clock is used, so a change of the system time cannot distort the measured duration.
  const auto inizio = std::chrono::steady_clock::now();
  if (!models_.tokenizer) throw ASRError::notInitialized();
  auto t = decodeRecording(samples);
  ASRResult r;
  r.text = textOf(t);
  const auto esito = boost(r.text, t, samples);
  if (esito) r.text = esito->text;
  // Trimmed of whitespace and line breaks at both ends.
  while (!r.text.empty() && std::isspace(static_cast<unsigned char>(r.text.back()))) r.text.pop_back();
  while (!r.text.empty() && std::isspace(static_cast<unsigned char>(r.text.front()))) r.text.erase(r.text.begin());
  // Empty text gets the floor value even if tokens were decoded. Text without tokens gets a middle
  // value; this order also keeps the division below from meeting an empty run.
  if (r.text.empty()) {
    r.confidence = 0.1f;
  } else if (t.empty()) {
    r.confidence = 0.5f;
  } else {
    double somma = 0;
    for (const auto& x : t) somma += x.confidence;
    // The mean of the token confidences, held between 0.1 and 1: tokens with 0.9 and 0.7 give 0.8.
    r.confidence = std::clamp(static_cast<float>(somma / static_cast<double>(t.size())), 0.1f, 1.0f);
  }
  r.duration = static_cast<double>(samples.size()) / static_cast<double>(config_.sampleRate);
  r.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
  // Built from the decoded tokens, so after a replacement these pieces may differ from the text.
  r.tokenTimings = timingsOf(t, samples.size());
  if (esito) {
    r.ctcDetectedTerms = esito->detectedTerms;
    auto applicate = appliedReplacements(*esito);
    // The words are read before applicate is moved into the result below. Both fields are left
    // unset when nothing was replaced.
    if (auto termini = replacementWords(applicate); !termini.empty()) r.ctcAppliedTerms = std::move(termini);
    if (!applicate.empty()) r.ctcReplacements = std::move(applicate);
  }
  return r;
}

std::string UnifiedAsrManager::transcribeBuffer(const PCMBuffer& buffer) { return transcribeText(convert(buffer)); }

std::string UnifiedAsrManager::finish() {
  auto testo = transcribeText(bufferedSamples_);
  // Cleared only after transcription succeeded; if it throws, the audio is still there for another
  // attempt.
  bufferedSamples_.clear();
  lastTranscript_ = testo;
  if (partialCallback_) partialCallback_(testo);
  return testo;
}

// Drops the collected audio and the last transcript but keeps the models and the boosting session.
void UnifiedAsrManager::reset() {
  bufferedSamples_.clear();
  lastTranscript_.clear();
  if (rnntDecoder_) rnntDecoder_->reset();
}

// A failure in reset must not stop the models from being released. After this, transcription
// throws until models are loaded again.
void UnifiedAsrManager::cleanup() {
  try {
    reset();
  } catch (...) {
  }
  models_ = {};
  rnntDecoder_.reset();
  hostMel_.reset();
  logger_.info("UnifiedAsrManager resources cleaned up");
}

}  // namespace sonetrakit
