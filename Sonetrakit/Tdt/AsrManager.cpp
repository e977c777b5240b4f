/*
 * Turns audio samples, buffers and files into text with token timings and a confidence. In-memory
 * input passes through transcribeSamples, which opens and ends a progress session for long audio,
 * to transcribeWithState, which decodes up to 240000 samples as one zero-padded window and hands
 * anything longer to a chunk runner. Files estimated above the streaming threshold, or declaring
 * no length, go to the chunk runner through a disk-backed copy instead. A single window runs under
 * the default length policy, may be retried under others, and its token lists are then cleaned and
 * assembled. A window stage must be in place first, from a loaded model set or set by the caller,
 * or transcription throws notInitialized. The decoder state belongs to the caller and is updated
 * in place by a single-window decode.
 */
#include "Sonetrakit/Tdt/AsrManager.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "Piattaforma/Audio/FileAudio.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/CoreMLSupport/MLArrayCache.hpp"
#include "Sonetrakit/Ctc/CtcDecoding.hpp"
#include "Sonetrakit/Tdt/AsrModels.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

namespace sonetrakit {

namespace {
// "▁", the mark of a word start in token texts.
constexpr std::string_view segnoParolaTdt = "\xE2\x96\x81";

std::string sostituisciSegnoTdt(std::string t) {
  // The three-byte mark shrinks to one space, so p + 1 is the first byte not yet examined.
  for (auto p = t.find(segnoParolaTdt); p != std::string::npos; p = t.find(segnoParolaTdt, p + 1))
    t.replace(p, segnoParolaTdt.size(), " ");
  return t;
}

// Returns an empty string for blank text; assemble relies on that to tell a transcript of nothing
// but whitespace from a real one.
std::string rifilaTdt(const std::string& t) {
  const char* spazi = " \t\n\r\f\v";
  const auto a = t.find_first_not_of(spazi);
  if (a == std::string::npos) return {};
  return t.substr(a, t.find_last_not_of(spazi) - a + 1);
}

// Keeps the entries at the given positions, which must be valid indices into a list of
// lunghezzaToken entries.
template <class T>
std::vector<T> filtraPosizioniTdt(const std::vector<T>& lista, const std::vector<std::size_t>& posizioni,
                                  std::size_t lunghezzaToken) {
  // A list that does not run parallel to the tokens comes back untouched. Empty durations
  // therefore stay empty, which createTokenTimings reads as "no durations".
  if (lista.size() != lunghezzaToken) return lista;
  std::vector<T> r;
  r.reserve(posizioni.size());
  for (auto i : posizioni) r.push_back(lista[i]);
  return r;
}

// Rounds up, so a partly filled encoder frame counts as a whole one: 1281 samples at 1280 per
// frame give 2.
int divisioneInSuTdt(int n, int d) { return static_cast<int>(std::ceil(static_cast<double>(n) / d)); }
}  // namespace

bool AsrManager::TimedToken::matches(const TimedToken& a, const TimedToken& b, int tolerance) {
  if (a.id != b.id) return false;
  // A negative timestamp means the frame is unknown, as makeTimedTokens marks it, and then equal
  // ids are enough.
  if (a.timestamp < 0 || b.timestamp < 0) return true;
  // Widened to 64 bits before subtracting, so two distant int frames cannot overflow the
  // difference.
  return std::abs(static_cast<std::int64_t>(a.timestamp) - b.timestamp) <= tolerance;
}

// Drops the tokens whose vocabulary text is "<unk>" from the four lists by position, so that ids,
// frames, confidences and durations stay aligned. More than one id may carry that text.
AsrManager::TokenLists AsrManager::removeUnknownTokens(TokenLists l) const {
  std::set<int> ignoti;
  for (const auto& [id, testo] : vocabulary)
    if (testo == "<unk>") ignoti.insert(id);
  if (ignoti.empty() || l.tokenIds.empty()) return l;
  std::vector<std::size_t> tenuti;
  for (std::size_t i = 0; i < l.tokenIds.size(); ++i)
    if (!ignoti.contains(l.tokenIds[i])) tenuti.push_back(i);
  if (tenuti.size() == l.tokenIds.size()) return l;
  const auto n = l.tokenIds.size();
  return {filtraPosizioniTdt(l.tokenIds, tenuti, n), filtraPosizioniTdt(l.timestamps, tenuti, n),
          filtraPosizioniTdt(l.confidences, tenuti, n), filtraPosizioniTdt(l.durations, tenuti, n)};
}

// Falls back to 1 for a missing, empty, partly numeric or out-of-range value: "3" and "+3" give 3,
// "-2" gives -2, "3x" gives 1. The plus sign is stripped by hand because from_chars accepts only a
// minus.
int AsrManager::parseEmissionDelay(const char* value) {
  if (value == nullptr) return 1;
  std::string_view t(value);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  long long v = 0;
  auto [fine, errore] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (errore != std::errc{} || fine != t.data() + t.size() || t.empty()) return 1;
  // Bounded so that frame arithmetic can never overflow.
  return static_cast<int>(std::clamp<long long>(v, -1000000, 1000000));
}

int AsrManager::emissionDelayFrames() { return parseEmissionDelay(std::getenv("TDT_EMISSION_DELAY_FRAMES")); }

// Needs one timestamp and one confidence per token, otherwise it returns no timings at all. The
// result is in frame order, which may differ from the order of the ids. With a delay of 1, a token
// at frame 10 lasting 3 frames starts at 9 * 0.08 = 0.72 s and ends at 0.96 s.
std::vector<TokenTiming> AsrManager::createTokenTimings(const TokenLists& l) const {
  const auto n = l.tokenIds.size();
  if (n == 0 || l.timestamps.size() != n || l.confidences.size() != n) return {};
  const bool conDurate = !l.durations.empty();
  const auto durate = conDurate ? l.durations : std::vector<int>(n, 0);
  // A duration list shorter than the tokens limits the timings to the tokens it covers, which
  // keeps durate[i] in range.
  const auto m = std::min(n, durate.size());
  std::vector<std::size_t> ordine(m);
  std::iota(ordine.begin(), ordine.end(), 0);
  // Stable, so tokens emitted on the same frame keep their decoding order.
  std::stable_sort(ordine.begin(), ordine.end(),
                   [&](std::size_t a, std::size_t b) { return l.timestamps[a] < l.timestamps[b]; });
  const std::int64_t ritardo = emissionDelayFrames();
  auto inizio = [&](std::size_t i) {
    // The delay can move an early token before the start of the audio; the floor holds it at 0.
    return static_cast<double>(std::max<std::int64_t>(l.timestamps[i] - ritardo, 0)) * encoderFrameSeconds;
  };
  std::vector<TokenTiming> r;
  for (std::size_t k = 0; k < m; ++k) {
    const auto i = ordine[k];
    const double s = inizio(i);
    double e = 0;
    // A token with a duration of at least one frame uses it. Otherwise it lasts until the next
    // token starts, but no less than one frame, so two tokens both starting at 0.72 s give the
    // first an end of 0.80 s. The last token gets exactly one frame.
    if (conDurate && durate[i] >= 1) e = s + std::max(durate[i] * encoderFrameSeconds, encoderFrameSeconds);
    else if (k + 1 == m) e = s + encoderFrameSeconds;
    else e = std::max(s + encoderFrameSeconds, inizio(ordine[k + 1]));
    const auto v = vocabulary.find(l.tokenIds[i]);
    // An id missing from the vocabulary keeps its timing under a made-up name such as "token_42",
    // whereas convertTokensToText leaves it out of the text.
    std::string testo = v != vocabulary.end() ? v->second : "token_" + std::to_string(l.tokenIds[i]);
    r.push_back({sostituisciSegnoTdt(std::move(testo)), l.tokenIds[i], s, e, l.confidences[i]});
  }
  return r;
}

// The mean token confidence, held between 0.1 and 1. Text without content gives 0.1, and a list
// that does not match the token count gives 0.5. Past that check tokenCount is above zero, so the
// division is defined.
float AsrManager::calculateConfidence(int tokenCount, bool isEmpty, const std::vector<float>& confidences) const {
  if (isEmpty) return 0.1f;
  if (confidences.empty() || static_cast<int>(confidences.size()) != tokenCount) {
    logger.warning("Expected token confidences but got none - this should not happen");
    return 0.5f;
  }
  float somma = 0;
  for (float c : confidences) somma += c;
  const float media = std::min(somma / static_cast<float>(tokenCount), 1.0f);
  // NaN passes through std::min and would also fail the < 0.1 test, so it is checked by name.
  return (std::isnan(media) || media < 0.1f) ? 0.1f : media;
}

std::string AsrManager::convertTokensToText(const std::vector<int>& ids) const {
  // Pieces without a text and "<unk>" vanish; the join is the CTC models' own
  // (line breaks at the ends stay).
  std::vector<int> tenuti;
  tenuti.reserve(ids.size());
  for (int id : ids) {
    const auto v = vocabulary.find(id);
    if (v != vocabulary.end() && !v->second.empty() && v->second != "<unk>") tenuti.push_back(id);
  }
  return ctcTokensToText(tenuti, vocabulary);
}

// Unknown tokens go first, so that text, timings and token count are drawn from the same filtered
// lists. Whether the transcript is empty is judged on trimmed text, while the stored text keeps
// its outer whitespace.
AsrManager::Transcript AsrManager::assemble(const TokenLists& lists) const {
  const auto l = removeUnknownTokens(lists);
  Transcript r;
  r.text = convertTokensToText(l.tokenIds);
  r.timings = createTokenTimings(l);
  r.confidence = calculateConfidence(static_cast<int>(l.tokenIds.size()), rifilaTdt(r.text).empty(), l.confidences);
  return r;
}

// Compares the root mean square of the first limit samples with 0.003. Callers pass the real
// length as limit, so that zero padding after it does not dilute the level. Fewer than 32000
// samples never count as speech, which rules out a retry for short windows.
bool AsrManager::hasSpeechEnergy(const std::vector<float>& samples, std::int64_t limit) {
  const auto n = std::min(static_cast<std::int64_t>(samples.size()), limit);
  if (n < 32000) return false;
  double somma = 0;
  for (std::int64_t i = 0; i < n; ++i) somma += static_cast<double>(samples[i] * samples[i]);
  return std::sqrt(somma / static_cast<double>(n)) >= static_cast<double>(0.003f);
}

std::vector<AsrManager::TimedToken> AsrManager::makeTimedTokens(const std::vector<int>& ids,
                                                                const std::optional<std::vector<int>>& ts) {
  std::vector<TimedToken> r;
  // Frames are used only when there is one per id; otherwise each token gets -1 and
  // TimedToken::matches compares by id alone.
  const bool appaiati = ts && ts->size() == ids.size();
  for (std::size_t i = 0; i < ids.size(); ++i) r.push_back({ids[i], appaiati ? (*ts)[i] : -1});
  return r;
}

// True as soon as one code point lies outside the Unicode punctuation categories: "?!" gives
// false, "?!a" and a lone space give true. Malformed UTF-8 also counts as non-punctuation, and
// empty text gives false.
bool AsrManager::containsNonPunctuation(const std::string& text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0 || !(U_GET_GC_MASK(c) & U_GC_P_MASK)) return true;
  }
  return false;
}

TdtDecoderState AsrManager::freshDecoderState() const { return TdtDecoderState::make(decoderLayerCount()); }

// Works out how much of a window is real, what is silenced and how many frames may be decoded. For
// 100000 real samples in a 240000 buffer, trimming keeps 96800, rounded down to 75 frames or 96000
// samples; samples 96000 to 100000 are silenced and 75 frames are decodable. Untrimmed, the same
// window has 79 frames and nothing silenced.
AsrManager::WindowLengths AsrManager::windowLengths(int count, std::optional<int> actualLength,
                                                    std::optional<int> actualFrames, InferenceLengthPolicy p) {
  WindowLengths w;
  w.actualLength = actualLength.value_or(count);
  w.effectiveLength = w.actualLength;
  // Trimming needs 2 s of real audio; shorter windows run untrimmed.
  const bool taglia = p.contains(InferenceLengthPolicy::trimmedTail) && w.actualLength >= 32000;
  if (taglia) {
    // The 32000 floor is itself 25 whole frames, so rounding down on the next line cannot fall
    // below it.
    const int tieni = std::max(w.actualLength - 3200, 32000);
    const int taglio = tieni / samplesPerEncoderFrame * samplesPerEncoderFrame;
    // Bounded by the buffer as well as the real length, since transcribeWindow uses the range as
    // offsets into the samples. When nothing is left to silence, both ends stay 0.
    const int fine = std::min(count, w.actualLength);
    if (taglio < count && taglio < fine) {
      w.silenceFrom = taglio;
      w.silenceTo = fine;
    }
    w.effectiveLength = taglio;
  }
  w.audioLength = p.contains(InferenceLengthPolicy::preprocessorFull) ? count : w.effectiveLength;
  // A trimmed window derives its frames from the cut and ignores the caller's actualFrames, which
  // describes the untrimmed audio.
  if (taglia) w.decodableFrames = divisioneInSuTdt(w.effectiveLength, samplesPerEncoderFrame);
  else w.decodableFrames = actualFrames.value_or(divisioneInSuTdt(w.actualLength, samplesPerEncoderFrame));
  return w;
}

// The returned length includes the added zeros: 20000 samples become 16 frames, or 20480. A window
// does not hold a whole number of frames (187.5), so inputs above 239360 samples would round up to
// 240640 and are returned unpadded.
std::pair<std::vector<float>, int> AsrManager::padToEncoderFrames(std::vector<float> samples, bool enabled) {
  const auto n = static_cast<int>(samples.size());
  const int riempito = divisioneInSuTdt(n, samplesPerEncoderFrame) * samplesPerEncoderFrame;
  if (enabled && riempito > n && riempito <= windowSamples) {
    samples.resize(static_cast<std::size_t>(riempito), 0.0f);
    return {std::move(samples), riempito};
  }
  return {std::move(samples), n};
}

AsrManager::WindowResult AsrManager::transcribeWindow(const WindowRequest& request, InferenceLengthPolicy policy,
                                                      TdtDecoderState& state) const {
  if (!windowInference) throw ASRError::notInitialized();
  const auto lunghezze = windowLengths(static_cast<int>(request.samples.size()), request.actualLength,
                                       request.actualFrames, policy);
  // The window is copied only when a tail must be silenced; the caller's samples stay as they are,
  // so a later retry starts from the full audio.
  if (lunghezze.silenceTo <= lunghezze.silenceFrom) return windowInference(request, lunghezze, policy, state);
  WindowRequest copia = request;
  std::fill(copia.samples.begin() + lunghezze.silenceFrom, copia.samples.begin() + lunghezze.silenceTo, 0.0f);
  return windowInference(copia, lunghezze, policy, state);
}

std::string AsrManager::recoveryMessage(std::int64_t actualLength, InferenceLengthPolicy policy, std::size_t tokens) {
  char secondi[32];
  std::snprintf(secondi, sizeof secondi, "%.1f", static_cast<double>(actualLength) / 16000.0);
  return "Empty decode of " + std::string(secondi) + " s of speech recovered with the " + policy.description() +
         " length policy (#909): " + std::to_string(tokens) + " tokens";
}

// Retries a window that holds speech but decodes to nothing, for v3-family models only. Suppressed
// tokens count as output and prevent a retry. If no policy helps, the first result is returned and
// the state stays as the first decode left it.
AsrManager::WindowResult AsrManager::transcribeWindowWithRecovery(const WindowRequest& request,
                                                                  TdtDecoderState& state) const {
  const std::int64_t l = request.actualLength.value_or(static_cast<int>(request.samples.size()));
  // Every retry starts from the hidden and cell contents alone: what the state
  // carried for a following chunk belongs to the decode that failed.
  std::optional<TdtDecoderState> copiaDiRiserva;
  if (version && isV3Family(*version) && hasSpeechEnergy(request.samples, l)) {
    // Must be taken before the first decode, which changes the state in place.
    copiaDiRiserva = state.deepCopy();
    copiaDiRiserva->lastToken.reset();
    copiaDiRiserva->timeJump.reset();
  }
  auto primo = transcribeWindow(request, {}, state);
  if (!primo.first.ySequence.empty() || !primo.first.suppressedTokens.empty() || !copiaDiRiserva) return primo;
  for (const auto& politica : InferenceLengthPolicy::recoveryLadder()) {
    // Each policy works on its own copy, so a failed attempt affects neither the next one nor the
    // caller's state.
    auto prova = copiaDiRiserva->deepCopy();
    auto esito = transcribeWindow(request, politica, prova);
    // An attempt counts as a recovery only if its hypothesis yields a confidence summary; the
    // first that does ends the ladder and its state replaces the caller's.
    if (!TdtHypothesis::confidenceSummary(esito.first)) continue;
    logger.info(recoveryMessage(l, politica, esito.first.ySequence.size()));
    state = std::move(prova);
    return esito;
  }
  return primo;
}

// The clamp applies to the handler alone; the emitter receives the value as passed, and only while
// it is active.
void AsrManager::reportProgress(double value) const {
  if (progressStream) progressStream(std::clamp(value, 0.0, 1.0));
  if (progressEmitter->isActive()) progressEmitter->report(value);
}

int AsrManager::decoderLayerCount() const { return version == AsrModelVersion::tdtCtc110m ? 1 : 2; }

bool AsrManager::usesMelChunkContext() const {
  if (config.melChunkContextOverride) return *config.melChunkContextOverride;
  return !version || *version == AsrModelVersion::v2 || *version == AsrModelVersion::tdtCtc110m;
}

std::shared_ptr<ProgressStream> AsrManager::openProgressStream() const { return progressEmitter->ensureSession(); }

ASRResult AsrManager::transcribeSamples(const std::vector<float>& samples, TdtDecoderState& state,
                                        std::optional<Language> language) const {
  // The same flag guards opening and ending, so audio that fits one window does not close a
  // session that a reader has opened.
  const bool lunga = samples.size() > static_cast<std::size_t>(windowSamples);
  if (lunga) progressEmitter->ensureSession();
  try {
    auto r = transcribeWithState(samples, state, language);
    if (lunga) progressEmitter->finishSession();
    return r;
  } catch (...) {
    if (lunga) progressEmitter->failSession(std::current_exception());
    throw;
  }
}

ASRResult AsrManager::transcribeBuffer(const PCMBuffer& buffer, TdtDecoderState& state,
                                       std::optional<Language> language) const {
  const AudioConverter convertitore;
  const auto campioni = convertitore.matchesTargetFormat(buffer.format)
                            ? AudioConverter::extractFloatSamples(buffer)
                            : convertitore.convertBuffer(buffer, convertitore.targetFormat(), AudioConverter::kMaximumChunk);
  return transcribeSamples(campioni, state, language);
}

// Emptying the window stage is what makes isAvailable false. The vocabulary and sentence-end ids
// stay until another set is taken in, and the array cache cleared here is the shared one.
void AsrManager::cleanup() {
  windowInference = {};
  asrModels.reset();
  version.reset();
  encoderLadderSeconds.clear();
  clearArrayCache();
  logger.info("AsrManager resources cleaned up");
}

namespace {
void prewarmArrays() {
  using T = piattaforma::mlcore::DataType;
  MLArrayCache::shared().prewarm(
      {{{1, AsrManager::windowSamples}, T::Float32}, {{1}, T::Int32}, {{2, 1, 640}, T::Float32}});
}

// Every network the version needs: the fused front end has no encoder.
bool hasNetworks(const AsrModels& m) {
  return m.decoder && m.joint && m.preprocessor && (m.encoder || m.version == AsrModelVersion::tdtCtc110m);
}
}  // namespace

AsrManager::AsrManager() { prewarmArrays(); }

AsrManager::AsrManager(ASRConfig c) : config(std::move(c)) { prewarmArrays(); }

AsrManager::AsrManager(ASRConfig c, const AsrModels& models) : config(std::move(c)) {
  takeIn(models);
  prewarmArrays();
}

void AsrManager::initialize(const AsrModels& models) {
  logger.info("Loading AsrManager with provided models");
  takeIn(models);
  logger.info("AsrManager loaded successfully with provided models");
}

// Replaces what the previous set provided. The window stage is built last, when the manager passed
// to it already holds the new version and vocabulary. If a needed network is missing the stage
// stays empty, so the failure shows up at the first transcription rather than here.
void AsrManager::takeIn(const AsrModels& models) {
  asrModels = std::make_shared<const AsrModels>(models);
  version = models.version;
  vocabulary = models.vocabulary;
  punctuationTokenIds = ASRConstants::sentenceEndTokenIds(vocabulary);
  encoderLadderSeconds.clear();
  for (const auto& g : models.encoderLadder) encoderLadderSeconds.push_back(g.seconds);
  windowInference = hasNetworks(models) ? modelWindowInference(models.modelSet(), *this) : WindowInference{};
}

AsrManager::FeatureProviderRef AsrManager::makeFeatureProvider(const NamedArrays& arrays) {
  std::map<std::string, piattaforma::mlcore::FeatureValue> d;
  for (const auto& [nome, a] : arrays) d.insert_or_assign(nome, piattaforma::mlcore::FeatureValue::make(a));
  return std::make_shared<piattaforma::mlcore::DictionaryFeatureProvider>(std::move(d));
}

AsrManager::FeatureProviderRef AsrManager::preparePreprocessorInput(const std::vector<float>& samples,
                                                                    std::optional<int> actualLength) {
  namespace mlc = piattaforma::mlcore;
  const auto n = static_cast<std::int64_t>(samples.size());
  auto audio = MLArrayCache::shared().getArray({1, n}, mlc::DataType::Float32);
  // The array has shape {1, n} in Float32, so the byte counts agree. The guard matters because
  // data() of an empty vector may be null.
  if (n > 0) std::memcpy(audio->data(), samples.data(), samples.size() * sizeof(float));
  auto lunghezza = mlc::MultiArray::make({1}, mlc::DataType::Int32);
  lunghezza->setAtOffset(0, static_cast<double>(actualLength.value_or(static_cast<int>(n))));
  return makeFeatureProvider({{"audio_signal", std::move(audio)}, {"audio_length", std::move(lunghezza)}});
}

void AsrManager::clearArrayCache() { MLArrayCache::shared().clear(); }

// On the disk-backed road the caller's decoder state is neither read nor changed.
ASRResult AsrManager::transcribeFile(const std::filesystem::path& file, TdtDecoderState& state,
                                     std::optional<Language> language) const {
  if (config.streamingEnabled) {
    const auto f = piattaforma::FileAudio::apri(file);
    const auto& info = f->info();
    // A file that declares no length may be of any length: only the disk-backed road bounds its memory.
    if (!info.durata || info.frequenza <= 0) return transcribeDiskBacked(file, language);
    const auto frame = std::llround(*info.durata * info.frequenza);
    // Estimates the sample count after resampling, rounded up, in 64-bit arithmetic: 441000 frames
    // at 44100 Hz become 160000 at a target rate of 16000.
    const auto stima = (static_cast<long long>(config.sampleRate) * frame + info.frequenza - 1) / info.frequenza;
    if (stima > config.streamingThreshold) return transcribeDiskBacked(file, language);
  }
  const AudioConverter convertitore;
  return transcribeSamples(convertitore.resampleAudioFile(file), state, language);
}

// Runs the chunk processor whatever the length, even for a file that would fit one window. The
// temporary copy is released on each way out: too short, finished or failed.
ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& file, std::optional<Language> language) const {
  if (!isAvailable()) throw ASRError::notInitialized();
  const auto inizio = std::chrono::steady_clock::now();
  const AudioSourceFactory fabbrica;
  auto sorgente =
      std::make_shared<DiskBackedAudioSampleSource>(fabbrica.makeDiskBackedSource(file, config.sampleRate).first);
  const auto n = static_cast<std::int64_t>(sorgente->sampleCount());
  // At least 0.3 s is required, which is 4800 samples at 16000 Hz. This check precedes the try
  // block, so it has to clean up for itself.
  if (n < static_cast<int>(config.sampleRate * 0.3)) {
    sorgente->cleanup();
    throw ASRError::invalidAudioData();
  }
  const bool lunga = n > windowSamples;
  if (lunga) progressEmitter->ensureSession();
  try {
    ChunkProcessor processore;
    processore.sampleSource = sorgente;
    processore.totalSamples = n;
    auto r = processore.process(
        *this, inizio, [this](double p) { reportProgress(p); }, language);
    sorgente->cleanup();
    if (lunga) progressEmitter->finishSession();
    return r;
  } catch (...) {
    sorgente->cleanup();
    if (lunga) progressEmitter->failSession(std::current_exception());
    throw;
  }
}

// Decodes audio already at the configured sample rate. Only input of up to one window uses the
// given state; longer audio goes to the chunk runner, which is not handed it.
ASRResult AsrManager::transcribeWithState(const std::vector<float>& samples, TdtDecoderState& state,
                                          std::optional<Language> language) const {
  if (!isAvailable()) throw ASRError::notInitialized();
  if (static_cast<double>(samples.size()) < static_cast<double>(static_cast<int>(config.sampleRate * 0.3)))
    throw ASRError::invalidAudioData();
  const auto inizio = std::chrono::steady_clock::now();
  if (samples.size() > static_cast<std::size_t>(windowSamples)) {
    if (chunkProcessor) return chunkProcessor(samples, language, [this](double p) { reportProgress(p); });
    ChunkProcessor processore;
    // The run ends before this call returns: the samples are read in place.
    processore.sampleSource = std::make_shared<SpanAudioSampleSource>(samples);
    processore.totalSamples = static_cast<ChunkProcessor::Samples>(samples.size());
    return processore.process(*this, inizio, [this](double p) { reportProgress(p); }, language);
  }
  WindowRequest r;
  // Padding happens in two steps with different meanings: zeros up to a whole frame count as real
  // length, the rest only fill the fixed window. With 20000 samples, actualLength is 20480 and the
  // buffer holds 240000. The resize cannot cut audio, because longer input has already returned
  // above.
  auto [riempiti, reale] = padToEncoderFrames(samples, true);
  riempiti.resize(static_cast<std::size_t>(windowSamples), 0.0f);
  r.samples = std::move(riempiti);
  r.actualLength = reale;
  r.isLastChunk = true;
  r.language = language;
  const auto h = transcribeWindowWithRecovery(r, state).first;
  ASRResult risultato;
  risultato.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
  auto t = assemble({h.ySequence, h.timestamps, h.tokenConfidences, h.tokenDurations});
  risultato.text = std::move(t.text);
  risultato.tokenTimings = std::move(t.timings);
  risultato.confidence = t.confidence;
  // Uses the unpadded sample count, so 20000 samples at 16000 Hz report 1.25 s.
  risultato.duration = static_cast<double>(samples.size()) / static_cast<double>(config.sampleRate);
  return risultato;
}

}  // namespace sonetrakit
