/*
 * Transcribes a stream of audio buffers in overlapping windows, keeping a running text and, for
 * one subscriber, a checked stream of token revisions. streamAudio queues buffers; start launches
 * the single reader task, which converts them, gathers the samples and decodes a window once its
 * centre and right context have arrived. Decoder state and accumulated tokens pass from window to
 * window. Models have to be attached before start, and tokenUpdates called before the first
 * buffer. finish ends the input, waits while the reader flushes the rest, and returns the text.
 */
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "Fondamenta/Asincrono/PerProprietario.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;
using TSE = SlidingWindowTokenStreamError;

namespace {
std::chrono::system_clock::time_point adesso() { return fondamenta::orologioParete().adesso(); }

// A null array stays null; otherwise shape and data type are kept and the values are copied one by
// one into new storage.
std::shared_ptr<ml::MultiArray> copiaArray(const std::shared_ptr<ml::MultiArray>& a) {
  if (!a) return nullptr;
  auto c = ml::MultiArray::make(a->shape(), a->dataType());
  for (std::int64_t i = 0; i < a->count(); ++i) c->setLinear(i, (*a)[i]);
  return c;
}

// Every array its own, the predictor output included: a decode of the copy
// leaves the carried state untouched.
TdtDecoderState copiaProfonda(const TdtDecoderState& s) {
  TdtDecoderState c = s;
  c.hiddenState = copiaArray(s.hiddenState);
  c.cellState = copiaArray(s.cellState);
  c.predictorOutput = copiaArray(s.predictorOutput);
  return c;
}

std::exception_ptr annullamento() { return std::make_exception_ptr(fondamenta::Annullato()); }

namespace testo = fondamenta::testo;

// Trimmed at both ends of every scalar in either set, then lower-cased in full.
std::string ripulita(std::string_view s, testo::Insieme a, testo::Insieme b) {
  // Repeats until neither trim shortens the text, since one set can hide the other. With
  // punctuation and whitespace, "Word. " loses its space in the first pass and its full stop in
  // the second; the third changes nothing and lower-cases it.
  for (;;) {
    const auto t = testo::rifila(testo::rifila(s, a), b);
    if (t.size() == s.size()) return testo::minuscolo(t);
    s = t;
  }
}

// A word as the merge compares it: lower-cased, no punctuation or symbols at its ends.
std::string senzaSegni(std::string_view s) {
  return ripulita(s, testo::Insieme::punteggiatura, testo::Insieme::simboli);
}

// A word as the rendered-last-word look-up compares it: lower-cased, no
// punctuation or whitespace at its ends.
std::string senzaPunteggiatura(std::string_view s) {
  return ripulita(s, testo::Insieme::punteggiatura, testo::Insieme::spaziEACapo);
}

// Splits at the plain space only, and runs of spaces give no empty words: "a  b " gives a and b.
std::vector<std::string> parole(const std::string& t) {
  std::vector<std::string> r;
  std::string p;
  for (char c : t) {
    if (c == ' ') {
      if (!p.empty()) r.push_back(std::exchange(p, {}));
    } else {
      p += c;
    }
  }
  if (!p.empty()) r.push_back(p);
  return r;
}
}  // namespace

// The object has to be owned by a shared_ptr from the start, because start and both streams take
// shared or weak pointers to it from within.
std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrManager::make(SlidingWindowAsrConfig config,
                                                                       fondamenta::Esecutore& executor) {
  return std::shared_ptr<SlidingWindowAsrManager>(new SlidingWindowAsrManager(std::move(config), executor));
}

SlidingWindowAsrManager::SlidingWindowAsrManager(SlidingWindowAsrConfig config, fondamenta::Esecutore& executor)
    : executor_(executor), config_(std::move(config)) {
  // The queue exists from construction and has no limit, so buffers sent before start wait for the
  // reader.
  auto [f, u] = fondamenta::creaFlusso<Input>(fondamenta::Politica::illimitata());
  inputSequence_ = std::move(f);
  inputBuilder_ = std::move(u);
  logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" + decimalText(config_.chunkSeconds) +
               "s left=" + decimalText(config_.leftContextSeconds) + "s right=" +
               decimalText(config_.rightContextSeconds) + "s");
}

void SlidingWindowAsrManager::attachAsrManager(std::shared_ptr<AsrManager> m) {
  logger_.info("Loading SlidingWindowAsrManager with provided models");
  asrManager_ = std::move(m);
  logger_.info("SlidingWindowAsrManager loaded successfully");
}

void SlidingWindowAsrManager::configureVocabularyBoosting(const CustomVocabularyContext& vocabulary,
                                                          const CtcModels& ctcModels,
                                                          std::optional<VocabularyRescorer::Config> rescorerConfig,
                                                          VocabularyBoostingSession::Thresholds thresholds) {
  // The session is built completely before it replaces the old one; if make throws, the previous
  // boosting stays in force.
  auto sessione = std::make_shared<const VocabularyBoostingSession>(
      VocabularyBoostingSession::make(vocabulary, ctcModels, std::move(rescorerConfig), thresholds));
  vocabularyBoosting_ = std::move(sessione);
  const auto n = vocabulary.terms.size();
  logger_.info("Vocabulary boosting configured with " + std::to_string(n) +
               " terms (isLargeVocab: " + (n > 10 ? "true" : "false") + ")");
}

void SlidingWindowAsrManager::loadModels(const AsrModels& models) {
  attachAsrManager(std::make_shared<AsrManager>(config_.asrConfig(), models));
}

fondamenta::Compito<> SlidingWindowAsrManager::loadModels(ModelCacheAccess& access,
                                                          std::optional<std::filesystem::path> to) {
  logger_.info("Loading ASR models...");
  ml::ModelConfiguration c;
  c.computeUnits = ml::ComputeUnits::cpuAndNeuralEngine;
  c.allowLowPrecisionAccumulationOnGPU = true;
  auto modelli = co_await AsrModels::downloadAndLoad(access, std::move(to), c, AsrModelVersion::v3,
                                                     ParakeetEncoderPrecision::int8, std::nullopt);
  loadModels(modelli);
}

// Marks the subscription closed even without a subscriber, so a later tokenUpdates is refused.
// Clearing the continuation makes a repeated call do nothing more, and the first error given is
// the one the subscriber sees.
void SlidingWindowAsrManager::finishTokenStream(std::exception_ptr error) {
  tokenSubscriptionClosed_ = true;
  if (tokenContinuation_) {
    tokenContinuation_.fine(std::move(error));
    tokenContinuation_ = {};
  }
}

fondamenta::Compito<> SlidingWindowAsrManager::start(AudioSource source) {
  // Both checks come before any state is touched, so a refused start leaves a running session as
  // it was.
  config_.validate();
  if (!asrManager_) throw ASRError::notInitialized();
  logger_.info("Starting sliding-window ASR engine for source: " + audioSourceName(source) + "...");
  // One token stream covers one run: the cursor restarts below, and its revisions could not
  // continue the earlier ones.
  if (hasStartedStreaming_) finishTokenStream(std::make_exception_ptr(TSE(TSE::Kind::unavailableJob)));
  hasStartedStreaming_ = true;
  audioSource_ = source;
  // Never two readers of the input: an earlier task still reading stops at a
  // marker meant for it, and is awaited.
  if (recognizerTask_ && !recognizerTask_.finito()) {
    // The generation has to move before the marker is sent, or the old reader would take the
    // marker for a stale one and read on.
    ++taskGeneration_;
    inputBuilder_.invia(Input{std::nullopt});
    co_await recognizerTask_.fine();
  }
  // Only decoding state is renewed here. The gathered samples, the window position and both
  // transcripts carry over from an earlier run; reset clears those.
  decoderState_ = asrManager_->freshDecoderState();
  tokenCursor_ = SlidingWindowTokenCursor{};
  publishedStableTokenCount_ = segmentIndex_ = lastProcessedFrame_ = failedWindowCount_ = 0;
  accumulatedTokens_.clear();
  accumulatedTokenTimestamps_.clear();
  lastWindowRenderedLastWord_.reset();
  lastWindowError_.reset();
  startTime_ = adesso();
  const auto generazione = ++taskGeneration_;
  // The task holds a shared_ptr, so the manager lives at least until the loop ends. The generation
  // is passed by value and stays the reader's own while the member moves on.
  recognizerTask_ = fondamenta::avvia(
      executor_,
      [io = shared_from_this(), generazione]() -> fondamenta::Compito<> { co_await io->runRecognitionLoop(generazione); },
      "sliding-window");
  logger_.info("Sliding-window ASR engine started successfully");
}

void SlidingWindowAsrManager::streamAudio(PCMBuffer buffer) {
  // Set for good with the first buffer: from here on tokenUpdates refuses, so a token stream
  // cannot begin halfway through the audio.
  hasAcceptedAudio_ = true;
  inputBuilder_.invia(Input{std::move(buffer)});
}

fondamenta::Compito<> SlidingWindowAsrManager::runRecognitionLoop(std::uint64_t generazione) {
  logger_.info("Recognition task started, waiting for audio...");
  while (true) {
    auto voce = co_await inputSequence_.prossimo();
    if (!voce) {
      // The end of the input decodes what is left, except after a cancel, when the remaining
      // samples are dropped.
      if (!fondamenta::annullato()) {
        flushRemainingAudio();
        logger_.info("Recognition task completed");
      }
      co_return;
    }
    if (fondamenta::annullato()) co_return;
    // The marker a later start sends: this reader is superseded and stops, the
    // buffers before it being its own.
    if (!voce->buffer) {
      // A marker can outlive the reader it was meant for. If reader 1 ended by itself before
      // reading it, the next reader, of generation 3, finds its own number still current and skips
      // the marker.
      if (generazione != taskGeneration_) co_return;
      continue;
    }
    std::vector<float> campioni;
    try {
      const auto& b = *voce->buffer;
      // Samples already in the target format are only extracted; the rest go through conversion.
      campioni = audioConverter_.matchesTargetFormat(b.format)
                     ? AudioConverter::extractFloatSamples(b)
                     : audioConverter_.convertBuffer(b, audioConverter_.targetFormat(), AudioConverter::kMaximumChunk);
    } catch (const fondamenta::Annullato&) {
      finishTokenStream(annullamento());
      co_return;
    } catch (const std::exception& e) {
      if (fondamenta::annullato()) {
        finishTokenStream(annullamento());
        co_return;
      }
      // A buffer that cannot be converted ends the token stream, whose revisions would otherwise
      // span a gap, but not the recognition: the buffer is skipped and the loop takes the next
      // one.
      tokenSubscriptionClosed_ = true;
      if (tokenContinuation_) {
        tokenContinuation_.fine(std::current_exception());
        tokenContinuation_ = {};
      }
      const auto avvolto = SlidingWindowAsrError::audioBufferProcessingFailed(e.what());
      logger_.error(std::string("Audio buffer processing error: ") + avvolto.what());
      attemptErrorRecovery(avvolto);
      continue;
    }
    appendSamplesAndProcess(campioni);
  }
}

// Drops samples that no later window can reach. Beyond the left context a whole chunk is kept,
// because the last window of the flush may start as far back as one chunk plus the left context
// before the end.
void SlidingWindowAsrManager::trim() {
  const std::int64_t keepFrom =
      std::max<std::int64_t>(0, nextWindowCenterStart_ - config_.leftContextSamples() - config_.chunkSamples());
  const std::int64_t togli = keepFrom - bufferStartIndex_;
  if (togli > 0 && static_cast<std::int64_t>(sampleBuffer_.size()) >= togli) {
    sampleBuffer_.erase(sampleBuffer_.begin(), sampleBuffer_.begin() + togli);
    // Has to move by exactly the number of samples erased: an absolute sample index is
    // bufferStartIndex_ plus the position in the buffer.
    bufferStartIndex_ += togli;
  }
}

// Decodes as many windows as the new samples complete, which may be none or several. With C = 10,
// L = 2 and R = 2 the windows are [0, 12), [8, 22) and [18, 32): the centres adjoin, and only the
// contexts overlap.
void SlidingWindowAsrManager::appendSamplesAndProcess(const std::vector<float>& s) {
  sampleBuffer_.insert(sampleBuffer_.end(), s.begin(), s.end());
  const auto C = config_.chunkSamples(), L = config_.leftContextSamples(), R = config_.rightContextSamples();
  auto totale = [&] { return bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size()); };
  while (totale() >= nextWindowCenterStart_ + C + R && !fondamenta::annullato()) {
    const auto centro = nextWindowCenterStart_;
    const auto inizio = std::max<std::int64_t>(0, centro - L), fine = centro + C + R;
    // Turns the absolute bounds into positions in the trimmed buffer.
    const auto a = std::max<std::int64_t>(0, inizio - bufferStartIndex_), b = fine - bufferStartIndex_;
    if (static_cast<std::int64_t>(sampleBuffer_.size()) < b || a >= b) break;
    processWindow(std::vector<float>(sampleBuffer_.begin() + a, sampleBuffer_.begin() + b), inizio, false);
    // Advances after a failed window too, since processWindow handles its own errors; that stretch
    // is passed over, not retried.
    nextWindowCenterStart_ += C;
    trim();
  }
}

// Decodes the samples that never got their full right context, in centres of at most one chunk and
// without any right context. Only the window that reaches the end is marked as the last.
void SlidingWindowAsrManager::flushRemainingAudio() {
  const auto C = config_.chunkSamples(), L = config_.leftContextSamples();
  auto totale = [&] { return bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size()); };
  while (nextWindowCenterStart_ < totale() && !fondamenta::annullato()) {
    const auto n = totale();
    const auto centro = nextWindowCenterStart_;
    const auto lunghezza = std::min(n - centro, C);
    const auto fineCentro = centro + lunghezza;
    const bool ultima = fineCentro >= n;
    // The last window is stretched backwards so that a short tail does not stand alone. With C =
    // 10, L = 2, a centre at 20 and 23 samples in all, it starts at min(11, 18) = 11 and covers
    // [11, 23).
    const auto inizio = ultima ? std::min(std::max<std::int64_t>(0, fineCentro - C - L), std::max<std::int64_t>(0, centro - L))
                               : std::max<std::int64_t>(0, centro - L);
    const auto a = std::max<std::int64_t>(0, inizio - bufferStartIndex_), b = fineCentro - bufferStartIndex_;
    if (a >= b || static_cast<std::int64_t>(sampleBuffer_.size()) < b) break;
    processWindow(std::vector<float>(sampleBuffer_.begin() + a, sampleBuffer_.begin() + b), inizio, ultima);
    // At least one sample, because the loop condition puts the centre before the end; this is what
    // brings the loop to its end.
    nextWindowCenterStart_ += lunghezza;
    trim();
  }
}

// Counts trimmed samples as well, through bufferStartIndex_, at 16000 samples to the second.
double SlidingWindowAsrManager::receivedSeconds() const {
  return static_cast<double>(bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size())) / 16000.0;
}

// Removes the candidate from the end of one text, trying the volatile one first. It has to be the
// whole text or follow a space, so "cat" turns "the cat" into "the" but leaves "concat" alone.
// Returns whether anything was removed.
bool SlidingWindowAsrManager::retractFrom(std::string& volatileText, std::string& confirmedText,
                                          const std::string& candidato) {
  auto togli = [&](std::string& t) {
    if (t == candidato) {
      t.clear();
      return true;
    }
    if (fondamenta::testo::finisceCon(t, " " + candidato)) {
      t.resize(t.size() - candidato.size() - 1);
      return true;
    }
    return false;
  };
  return togli(volatileText) || togli(confirmedText);
}

// Finds how the window's last raw word reads in the rendered text, for the next window to retract
// if its tokens are dropped. If "foks" was replaced by "Red Fox", the whole replacement is
// returned, where the window's own last word would be just "Fox".
std::optional<std::string> SlidingWindowAsrManager::renderedLastWord(const std::string& grezzo,
                                                                    const std::string& finestra,
                                                                    const std::vector<RescoringResult>& sostituzioni) {
  const auto p = parole(grezzo);
  if (p.empty()) return std::nullopt;
  const auto ultima = senzaPunteggiatura(p.back());
  // Searched from the back, so that of several replacements of the same word the last one counts.
  for (auto it = sostituzioni.rbegin(); it != sostituzioni.rend(); ++it) {
    if (!it->shouldReplace || senzaPunteggiatura(it->originalWord) != ultima) continue;
    if (it->replacementWord && !it->replacementWord->empty()) return it->replacementWord;
    // A matching replacement without text ends the search, and the window's own last word is used.
    break;
  }
  const auto q = parole(finestra);
  return q.empty() ? std::nullopt : std::optional<std::string>(q.back());
}

// "  ab  cd ef" gives "ab" and "cd ef"; text of spaces alone gives two empty strings.
std::pair<std::string, std::string> SlidingWindowAsrManager::splitFirstWord(const std::string& t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  std::size_t j = i;
  while (j < t.size() && t[j] != ' ') ++j;
  std::size_t k = j;
  while (k < t.size() && t[k] == ' ') ++k;
  return {t.substr(i, j - i), t.substr(k)};
}

std::string SlidingWindowAsrManager::joinNonEmpty(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

// Joins the first word of a window to the end of the target without a space, for a word cut by the
// window border: "exam" and "ple text" give "example" and the rest "text". When there is nothing
// to join, both texts come back unchanged.
std::pair<std::string, std::string> SlidingWindowAsrManager::mergeContinuingWord(const std::string& bersaglio,
                                                                                 const std::string& finestra,
                                                                                 const std::string& grezzo,
                                                                                 const std::string& ultimaParola) {
  if (bersaglio.empty()) return {bersaglio, finestra};
  const auto [prima, resto] = splitFirstWord(finestra);
  if (prima.empty()) return {bersaglio, finestra};
  // If rescoring changed the first word, it is no longer the fragment that was decoded, so it is
  // not glued on.
  if (splitFirstWord(grezzo).first != prima) return {bersaglio, finestra};
  // The core: the leading characters that are neither punctuation nor symbols.
  std::size_t nucleo = 0;
  // Counted in bytes but advanced by whole characters, so the substr below cannot split one.
  for (std::string_view c : testo::Caratteri(prima)) {
    if (testo::ePunteggiatura(c) || testo::eSimbolo(c)) break;
    nucleo += c.size();
  }
  std::string aggiunta = prima;
  if (nucleo > 0) {
    const auto p = parole(bersaglio);
    const std::string ultima = p.empty() ? "" : p.back();
    // The target's last word is no longer the decoded one, so the fragment's letters would not fit
    // it and only its trailing marks are added: target "Fox", decoded "fo" and a fragment "x."
    // give "Fox.".
    if (senzaSegni(ultima) != senzaSegni(ultimaParola)) aggiunta = prima.substr(nucleo);
  }
  return {bersaglio + aggiunta, resto};
}

std::string SlidingWindowAsrManager::attachContinuingWord(const std::string& finestra, const std::string& grezzo,
                                                          const std::string& ultimaParola) {
  // The last word shown sits in the volatile text, or in the confirmed one when that is empty;
  // confirmed text can therefore still grow by the end of a word.
  std::string& bersaglio = volatileTranscript_.empty() ? confirmedTranscript_ : volatileTranscript_;
  auto [nuovo, resto] = mergeContinuingWord(bersaglio, finestra, grezzo, ultimaParola);
  bersaglio = std::move(nuovo);
  return resto;
}

// A confirmed window confirms the text before it, not its own. With "a" confirmed and "b"
// volatile, a confirmed "c" leaves "a b" confirmed and "c" volatile; an unconfirmed one leaves "a"
// and "b c".
void SlidingWindowAsrManager::updateTranscriptState(float confidenza, const std::string& testo, bool confermata) {
  const double ricevuti = receivedSeconds();
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", ricevuti);
  if (confermata) {
    if (!volatileTranscript_.empty()) confirmedTranscript_ = joinNonEmpty(confirmedTranscript_, volatileTranscript_);
    volatileTranscript_ = testo;
    logger_.debug("CONFIRMED (" + decimalText(confidenza) + ", " + s + "s context): promoted to confirmed; new volatile '" +
                  testo + "'");
  } else {
    volatileTranscript_ = joinNonEmpty(volatileTranscript_, testo);
    const std::string motivo = ricevuti >= config_.minContextForConfirmation
                                   ? std::string("low confidence")
                                   : std::string("insufficient context (") + s + "s)";
    logger_.debug("VOLATILE (" + decimalText(confidenza) + "): " + motivo + " - updated volatile '" + testo + "'");
  }
}

// Decodes one window and brings tokens, transcripts and both streams up to date. inizio is the
// absolute index of its first sample. Errors are dealt with inside, so the reader goes on with the
// next window.
void SlidingWindowAsrManager::processWindow(const std::vector<float>& campioni, std::int64_t inizio, bool ultima) {
  const auto avvio = std::chrono::steady_clock::now();
  // Taken before any token is dropped; publishRevision compares it with the count the subscriber
  // last saw.
  const auto contoPrecedente = static_cast<std::int64_t>(accumulatedTokens_.size());
  if (!decoderState_) {
    finishTokenStream(std::make_exception_ptr(TSE(TSE::Kind::invalidNativeUpdate)));
    logger_.error("Decoder state not initialized");
    return;
  }
  if (!asrManager_) {
    finishTokenStream(std::make_exception_ptr(TSE(TSE::Kind::invalidNativeUpdate)));
    return;
  }
  try {
    // The decode works on a copy with arrays of its own, which replaces the
    // carried state only when the decode succeeds.
    auto stato = copiaProfonda(*decoderState_);
    // The window start in encoder frames of 1280 samples, added below to the window's own frame
    // numbers: sample 128000 is frame 100.
    const int offset = static_cast<int>(inizio / 1280);
    // Tokens published as stable must not be withdrawn, so their number goes to the decoder.
    // Without a subscriber none are protected.
    const int protetti = tokenContinuation_ ? static_cast<int>(publishedStableTokenCount_) : 0;
    auto r = asrManager_->transcribeStreamingChunk(campioni, stato, accumulatedTokens_, accumulatedTokenTimestamps_,
                                                   offset, protetti, ultima, config_.language);
    decoderState_ = std::move(stato);
    const auto& m = *asrManager_;
    // The decoder may take back the last tokens of earlier windows. Their text has to leave the
    // transcripts as well, or the word would appear twice.
    if (r.droppedPreviousCount > 0 && r.droppedPreviousCount < static_cast<int>(accumulatedTokens_.size())) {
      const auto d = static_cast<std::size_t>(r.droppedPreviousCount);
      const std::vector<int> tolti(accumulatedTokens_.end() - static_cast<std::ptrdiff_t>(d), accumulatedTokens_.end());
      const auto testoTolto = m.convertTokensToText(tolti);
      accumulatedTokens_.resize(accumulatedTokens_.size() - d);
      accumulatedTokenTimestamps_.resize(accumulatedTokenTimestamps_.size() - std::min(d, accumulatedTokenTimestamps_.size()));
      // After rescoring, the decoded text may not be in the transcript; then the word as it was
      // rendered is removed instead.
      if (!testoTolto.empty() && !retractFrom(volatileTranscript_, confirmedTranscript_, testoTolto) &&
          lastWindowRenderedLastWord_)
        retractFrom(volatileTranscript_, confirmedTranscript_, *lastWindowRenderedLastWord_);
    }
    // The earlier tokens that survive the drop; this window's tokens follow from this index on.
    const auto trattenuti = static_cast<std::int64_t>(accumulatedTokens_.size());
    // Frames counted from the start of the recording. r.timestamps stays relative to the window
    // because the rescorer needs it that way.
    std::vector<int> assoluti = r.timestamps;
    if (offset != 0)
      for (auto& f : assoluti) f += offset;
    const auto elaborazione = std::chrono::duration<double>(std::chrono::steady_clock::now() - avvio).count();
    AsrManager::TokenLists liste{r.tokens, assoluti, r.confidences, {}};
    // Unknown tokens are left out of text, timings and confidence, but the accumulated lists below
    // take r.tokens in full, so that the token counts match the published revisions.
    const auto tenuti = m.removeUnknownTokens(liste);
    const std::string grezzo = m.convertTokensToText(tenuti.tokenIds);
    const auto tempi = m.createTokenTimings(tenuti);
    // Trimmed only to tell the confidence whether there is any text; the transcript gets the
    // untrimmed form.
    std::string ritagliato = grezzo;
    while (!ritagliato.empty() && std::isspace(static_cast<unsigned char>(ritagliato.back()))) ritagliato.pop_back();
    const float confidenza =
        m.calculateConfidence(static_cast<int>(tenuti.tokenIds.size()), ritagliato.empty(), tenuti.confidences);
    accumulatedTokens_.insert(accumulatedTokens_.end(), r.tokens.begin(), r.tokens.end());
    // A missing timestamp becomes -1, so that each appended token gets an entry and the two lists
    // stay parallel.
    for (std::size_t i = 0; i < r.tokens.size(); ++i)
      accumulatedTokenTimestamps_.push_back(i < assoluti.size() ? assoluti[i] : -1);
    int massimo = 0;
    for (int f : assoluti) massimo = std::max(massimo, f);
    lastProcessedFrame_ = std::max<std::int64_t>(lastProcessedFrame_, massimo);
    ++segmentIndex_;
    ++processedChunks_;
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", elaborazione);
    logger_.debug("Chunk " + std::to_string(processedChunks_) + ": '" + grezzo + "', time: " + t + "s)");
    // Both are required: enough confidence in this window, and enough audio received since the
    // last reset.
    const bool confermata = config_.confirmationThreshold <= static_cast<double>(confidenza) &&
                            config_.minContextForConfirmation <= receivedSeconds();
    std::string testoFinestra = grezzo;
    std::vector<RescoringResult> sostituzioni;
    std::optional<std::vector<std::string>> rilevati, applicati;
    std::optional<std::vector<RescoringResult>> ctcSostituzioni;
    auto tempiAggiornamento = tempi;
    // A reference of its own keeps the session alive through this window even if another one is
    // configured meanwhile.
    if (const auto sessione = vocabularyBoosting_) {
      // The rescorer reads the window's own audio, so the timings it gets count
      // from the window start.
      tempiAggiornamento = m.createTokenTimings(m.removeUnknownTokens({r.tokens, r.timestamps, r.confidences, {}}));
      // An empty list says that boosting ran and found nothing; without boosting the field stays
      // unset.
      rilevati.emplace();
      if (auto esito = sessione->rescore(grezzo, tempiAggiornamento, campioni)) {
        testoFinestra = esito->text;
        sostituzioni = appliedReplacements(*esito);
        if (!sostituzioni.empty()) ctcSostituzioni = sostituzioni;
        if (auto scritte = replacementWords(sostituzioni); !scritte.empty()) applicati = std::move(scritte);
        rilevati = esito->detectedTerms;
      }
    }
    std::string daAggiungere = testoFinestra;
    if (trattenuti > 0) {
      std::optional<std::string> primo;
      // Takes the first token with a usable piece, since unknown or empty ones cannot show whether
      // a word begins.
      for (int id : r.tokens) {
        auto it = m.vocabulary.find(id);
        if (it != m.vocabulary.end() && !it->second.empty() && it->second != "<unk>") {
          primo = it->second;
          break;
        }
      }
      // A piece that starts with neither the word mark nor a space continues the previous window's
      // last word.
      if (primo && primo->rfind("\u2581", 0) != 0 && primo->rfind(" ", 0) != 0) {
        const std::vector<int> precedenti(accumulatedTokens_.begin(), accumulatedTokens_.begin() + trattenuti);
        // The previous word as the decoder had it, from its first token on; the merge compares it
        // with the word now in the transcript.
        const int da = m.lastWordStartTokenIndex(precedenti);
        const std::vector<int> coda(precedenti.begin() + da, precedenti.end());
        daAggiungere = attachContinuingWord(testoFinestra, grezzo, m.convertTokensToText(coda));
      }
    }
    updateTranscriptState(confidenza, daAggiungere, confermata);
    // Kept for the next window, which may have to retract this word.
    lastWindowRenderedLastWord_ = renderedLastWord(grezzo, testoFinestra, sostituzioni);
    SlidingWindowTranscriptionUpdate u{testoFinestra, confermata,           confidenza,
                                       adesso(),      r.tokens,             std::move(tempiAggiornamento),
                                       std::move(rilevati), std::move(applicati), std::move(ctcSostituzioni)};
    // Comes before the text update: a rejected revision throws into the handler below, and that
    // window's text update is not sent.
    if (tokenContinuation_)
      publishRevision(contoPrecedente, trattenuti, r.tokens, assoluti, r.confidences, inizio,
                      static_cast<std::int64_t>(campioni.size()), confermata);
    if (updateContinuation_) updateContinuation_.invia(std::move(u));
  } catch (...) {
    const auto e = std::current_exception();
    bool annullata = fondamenta::annullato();
    // Rethrown just to tell a cancellation by its type; a cancelled window does not count as
    // failed and starts no recovery.
    try {
      std::rethrow_exception(e);
    } catch (const fondamenta::Annullato&) {
      annullata = true;
    } catch (...) {
    }
    if (annullata) {
      finishTokenStream(annullamento());
      return;
    }
    // The token stream ends with the original error, while the wrapped one is kept for finish,
    // which throws it if no window succeeded.
    finishTokenStream(e);
    ++failedWindowCount_;
    std::string descrizione;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      descrizione = x.what();
    } catch (...) {
      descrizione = "unknown error";
    }
    lastWindowError_ = SlidingWindowAsrError::modelProcessingFailed(descrizione);
    logger_.error("Model processing error (window failure #" + std::to_string(failedWindowCount_) +
                  "): " + lastWindowError_->what());
    attemptErrorRecovery(*lastWindowError_);
  }
}

// Checks that this window's tokens continue the published ones without a break, moves the cursor
// and sends the revision. Anything inconsistent throws, and processWindow treats it as a failed
// window.
void SlidingWindowAsrManager::publishRevision(std::int64_t precedente, std::int64_t trattenuti,
                                              const std::vector<int>& token, const std::vector<int>& frame,
                                              const std::vector<float>& confidenze, std::int64_t inizio,
                                              std::int64_t conto, bool confermata) {
  if (!asrManager_) throw TSE(TSE::Kind::invalidNativeUpdate);
  const auto& m = *asrManager_;
  std::vector<int> f(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), token.size())));
  const auto tempi = m.createTokenTimings({token, f, confidenze, {}});
  // Exactly one timing per token, with the same ids in the same order, is required before anything
  // is sent.
  if (tempi.size() != token.size()) throw TSE(TSE::Kind::invalidNativeUpdate);
  for (std::size_t i = 0; i < token.size(); ++i)
    if (tempi[i].tokenId != token[i]) throw TSE(TSE::Kind::invalidNativeUpdate);
  std::vector<std::string> pezzi;
  for (int id : accumulatedTokens_) {
    auto it = m.vocabulary.find(id);
    // An unknown id still takes a place, so that an index into pezzi is also an index into the
    // tokens.
    pezzi.push_back(it == m.vocabulary.end() ? std::string() : it->second);
  }
  // Tokens before the last word are stable, since that word may still change with the next window.
  // Of 10 tokens with the last word starting at 8, 8 are stable; had 9 been published already, the
  // maximum keeps 9.
  const auto candidato = static_cast<std::int64_t>(AsrManager::lastWordStartIndex(pezzi).value_or(0));
  const auto stabile = std::max(candidato, publishedStableTokenCount_);
  const SampleRange finestra{inizio, inizio + conto};
  // The end is capped by the window, so the short last centre of a flush does not claim audio that
  // never came.
  const SampleRange centro{nextWindowCenterStart_,
                           std::min(nextWindowCenterStart_ + config_.chunkSamples(), finestra.upperBound)};
  if (tokenContinuation_) {
    const auto nuovo = trattenuti + static_cast<std::int64_t>(token.size());
    auto& c = tokenCursor_;
    // The count before this window has to be the one last published, no stable token may be
    // withdrawn, and the centre may not move backwards. With 10 published, 2 dropped and 5 new,
    // precedente is 10, trattenuti 8 and nuovo 13.
    bool ok = !c.isTerminal && c.ordinal < std::numeric_limits<std::int64_t>::max() && precedente == c.count &&
              centro.lowerBound >= finestra.lowerBound && finestra.lowerBound >= 0 && nuovo >= stabile &&
              precedente >= trattenuti && trattenuti >= c.stable && stabile >= c.stable &&
              centro.lowerBound >= c.center.lowerBound && centro.upperBound >= c.center.upperBound;
    // Start times may repeat but not decrease, and each confidence has to lie between 0 and 1.
    double ultimoInizio = 0;
    for (const auto& t : tempi) {
      ok = ok && std::isfinite(t.startTime) && std::isfinite(t.endTime) && t.startTime >= 0 && t.startTime <= t.endTime &&
           std::isfinite(t.confidence) && t.confidence >= 0 && t.confidence <= 1 && t.startTime >= ultimoInizio;
      ultimoInizio = t.startTime;
    }
    if (!ok) {
      finishTokenStream(std::make_exception_ptr(TSE(TSE::Kind::invalidLineage)));
      throw TSE(TSE::Kind::invalidLineage);
    }
    SlidingWindowTokenRevision rev{c.jobID, c.ordinal + 1, precedente, trattenuti, stabile, finestra, centro, false};
    // The cursor moves only once every check has passed, so it describes the last revision sent,
    // and the terminal update in finish builds on it.
    c.ordinal += 1;
    c.count = nuovo;
    c.stable = stabile;
    c.window = finestra;
    c.center = centro;
    c.isTerminal = false;
    tokenContinuation_.invia(SlidingWindowTokenUpdate{tempi, rev, confermata});
  }
  publishedStableTokenCount_ = stabile;
}

// Only a model failure changes any state here; the other kinds are just logged.
void SlidingWindowAsrManager::attemptErrorRecovery(const SlidingWindowAsrError& e) {
  logger_.warning(std::string("Attempting error recovery for: ") + e.what());
  using K = SlidingWindowAsrError::Kind;
  switch (e.kind()) {
    case K::audioBufferProcessingFailed: logger_.info("Recovering from audio buffer error"); break;
    case K::audioConversionFailed: logger_.info("Recovering from audio conversion error"); break;
    case K::modelProcessingFailed:
      logger_.info("Recovering from model processing error - resetting decoder state");
      resetDecoderStateForRecovery();
      break;
    case K::invalidConfiguration: logger_.error("Configuration error cannot be recovered automatically"); break;
    case K::bufferOverflow: logger_.info("Buffer overflow handled automatically"); break;
    case K::modelsNotLoaded: logger_.error("Models not loaded - cannot recover automatically"); break;
    case K::streamAlreadyExists: logger_.error("Stream already exists - cannot recover automatically"); break;
  }
}

void SlidingWindowAsrManager::resetDecoderStateForRecovery() {
  if (!asrManager_) return;
  // The next window decodes without the failed one's context; tokens and transcripts gathered so
  // far are kept.
  decoderState_ = asrManager_->freshDecoderState();
  logger_.info("Successfully reset decoder state during error recovery");
}

fondamenta::Flusso<SlidingWindowTranscriptionUpdate> SlidingWindowAsrManager::transcriptionUpdates() {
  auto [f, u] = fondamenta::creaFlusso<SlidingWindowTranscriptionUpdate>(fondamenta::Politica::illimitata());
  const auto id = ++updateStreamId_;
  // A new call takes over, and the earlier stream gets no more updates. If stream 1 ends after
  // stream 2 was opened, its id no longer matches and stream 2 stays connected.
  updateContinuation_ = u;
  // The stream that ends clears the subscriber only when it is still the current one.
  u.allaTerminazione([debole = weak_from_this(), id, &e = executor_](fondamenta::Terminazione) {
    fondamenta::avviaPer(e, debole, [id](SlidingWindowAsrManager& io) {
      if (io.updateStreamId_ == id) io.updateContinuation_ = {};
    });
  });
  return std::move(f);
}

// Allows one subscriber, and only before the first audio. A refusal does not throw here: the
// caller gets a stream that has already ended with the error.
fondamenta::Flusso<SlidingWindowTokenUpdate> SlidingWindowAsrManager::tokenUpdates() {
  auto [f, u] = fondamenta::creaFlusso<SlidingWindowTokenUpdate>(fondamenta::Politica::illimitata());
  if (tokenSubscriberID_) {
    u.fine(std::make_exception_ptr(TSE(TSE::Kind::multipleSubscribers)));
  } else if (tokenSubscriptionClosed_ || hasAcceptedAudio_) {
    u.fine(std::make_exception_ptr(TSE(TSE::Kind::unavailableJob)));
  } else {
    const auto id = fondamenta::Uuid::casuale();
    // Not cleared when the stream ends, so a second call is refused even then.
    tokenSubscriberID_ = id;
    tokenContinuation_ = u;
    u.allaTerminazione([debole = weak_from_this(), id, &e = executor_](fondamenta::Terminazione) {
      fondamenta::avviaPer(e, debole, [id](SlidingWindowAsrManager& io) {
        if (io.tokenSubscriberID_ == id) {
          io.tokenContinuation_ = {};
          // A subscriber that leaves also closes the subscription; recognition and the text
          // updates go on.
          io.tokenSubscriptionClosed_ = true;
        }
      });
    });
  }
  return std::move(f);
}

fondamenta::Compito<std::string> SlidingWindowAsrManager::finish() {
  logger_.info("Finishing sliding-window ASR...");
  // The input has to end before the wait: the reader flushes and returns only when the queue is
  // finished.
  inputBuilder_.fine();
  if (recognizerTask_) co_await recognizerTask_.fine();
  // Throws only if no window at all succeeded. After at least one success, failures lead to a
  // warning and the text that exists is returned.
  if (processedChunks_ == 0 && lastWindowError_) {
    logger_.error("All " + std::to_string(failedWindowCount_) +
                  " window(s) failed to process; throwing last error instead of returning an empty transcript");
    const auto errore = *lastWindowError_;
    finishTokenStream(std::make_exception_ptr(errore));
    throw errore;
  }
  if (failedWindowCount_ > 0)
    logger_.warning(std::to_string(failedWindowCount_) + " window(s) failed during streaming; transcript may be missing segments");
  // With boosting the transcript holds the rescored words; the tokens do not.
  std::string testo = !vocabularyBoosting_ && !accumulatedTokens_.empty() && asrManager_
                          ? asrManager_->convertTokensToText(accumulatedTokens_)
                          : joinNonEmpty(confirmedTranscript_, volatileTranscript_);
  if (tokenContinuation_) {
    try {
      // The terminal update goes out before the stream is closed. If the cursor refuses it, both
      // the subscriber and the caller get the error.
      auto u = tokenCursor_.terminalUpdate();
      tokenContinuation_.invia(std::move(u));
      tokenContinuation_.fine();
      tokenContinuation_ = {};
    } catch (...) {
      finishTokenStream(std::current_exception());
      throw;
    }
  }
  tokenSubscriptionClosed_ = true;
  logger_.info("Final transcription: " + std::to_string(fondamenta::testo::contaCaratteri(testo)) + " characters");
  co_return testo;
}

// Clears the audio, the tokens and both transcripts and ends the token stream. The reader, the
// queued input, the attached models and the boosting session stay as they are.
void SlidingWindowAsrManager::reset() {
  finishTokenStream(annullamento());
  volatileTranscript_.clear();
  confirmedTranscript_.clear();
  processedChunks_ = failedWindowCount_ = 0;
  lastWindowError_.reset();
  startTime_ = adesso();
  sampleBuffer_.clear();
  // Both return to zero together with the emptied buffer, since absolute indices are counted from
  // them.
  bufferStartIndex_ = nextWindowCenterStart_ = 0;
  if (asrManager_) decoderState_ = asrManager_->freshDecoderState();
  segmentIndex_ = lastProcessedFrame_ = 0;
  accumulatedTokens_.clear();
  accumulatedTokenTimestamps_.clear();
  lastWindowRenderedLastWord_.reset();
  logger_.info("SlidingWindowAsrManager reset for source: " + audioSourceName(audioSource_));
}

// Ends the input and cancels the task before waiting for it, so the reader wakes up and leaves
// without flushing. Once this returns, no window is being decoded any more.
fondamenta::Compito<> SlidingWindowAsrManager::cancel() {
  finishTokenStream(annullamento());
  inputBuilder_.fine();
  if (recognizerTask_) recognizerTask_.annulla();
  if (updateContinuation_) updateContinuation_.fine();
  if (recognizerTask_) co_await recognizerTask_.fine();
  logger_.info("SlidingWindowAsrManager cancelled");
}

fondamenta::Compito<> SlidingWindowAsrManager::cleanup() {
  // The reader uses asrManager_, so it has to be finished before the models are released.
  co_await cancel();
  if (asrManager_) {
    asrManager_->cleanup();
    asrManager_.reset();
  }
  logger_.info("SlidingWindowAsrManager resources cleaned up");
}

}  // namespace sonetrakit
