/*
 * Speech samples become text through nested levels. The transcribe overloads cut the audio, at
 * fixed strides or at speech segments; transcribeWindow takes one window through runPreprocessor,
 * runEncoder, prepareEncoderOutput and decode, in that order, since each consumes the previous
 * result; decodeText turns the collected ids into a string. Overlapping windows are joined as ids
 * before decoding, whereas speech groups are joined as finished text. The methods that run models
 * take the same recursive lock, so calls nest within a thread while other threads wait.
 */
#include "Sonetrakit/Canary/CanaryManager.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Fondamenta/Testo/Proprieta.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

const AppLogger& registroCanary() {
  static const AppLogger r("CanaryManager");
  return r;
}

// Null stands both for a missing output and for one that holds no array; richiestaCanary turns it
// into an error, while direct callers choose their own handling.
std::shared_ptr<mlcore::MultiArray> uscitaCanary(const mlcore::FeatureProvider& uscite, const std::string& nome) {
  auto v = uscite.featureValue(nome);
  return v ? v->multiArray() : nullptr;
}

std::shared_ptr<mlcore::MultiArray> richiestaCanary(const mlcore::FeatureProvider& uscite, const std::string& nome,
                                              const std::string& modello) {
  auto a = uscitaCanary(uscite, nome);
  if (!a) throw ASRError::processingFailed("Canary " + modello + " produced no `" + nome + "`");
  return a;
}

std::shared_ptr<mlcore::MultiArray> interoCanary(std::int64_t valore) {
  auto a = mlcore::MultiArray::make({1}, mlcore::DataType::Int32);
  a->setLinear(0, static_cast<double>(valore));
  return a;
}

// Element (0, i1, i2) through the array's own strides.
float elementoCanary(const mlcore::MultiArray& a, std::int64_t i1, std::int64_t i2) {
  // Strides matter when rows are padded: with strides {_, 192, 1} over 188 columns, element (0, 2,
  // 5) lies at 2 × 192 + 5 = 389. Rank is not checked here, so formaCanary must run first.
  return static_cast<float>(a.atOffset(i1 * a.strides()[1] + i2 * a.strides()[2]));
}

// A three-dimensional output must hold at least `righe` × `colonne` behind its
// leading 1; a smaller one cannot be read and is refused rather than read past.
void formaCanary(const mlcore::MultiArray& a, std::int64_t righe, std::int64_t colonne, const std::string& cosa,
                    const std::string& attesa) {
  const auto& f = a.shape();
  if (f.size() < 3 || f[0] < 1 || f[1] < righe || f[2] < colonne)
    throw ASRError::processingFailed("Canary " + cosa + ": expected " + attesa + ", got " + mlcore::shapeText(f));
}

// Every match of "<|" then no "|" then "|>" removed, leftmost first.
std::string senzaEtichetteCanary(const std::string& s) {
  std::string r;
  std::size_t i = 0;
  while (i < s.size()) {
    // "<|en|>ciao<|x" gives "ciao<|x", as an unclosed tag is copied character by character.
    // "<|a|b|>" stays whole because the first bar after the opening is not followed by ">".
    if (s.compare(i, 2, "<|") == 0) {
      const std::size_t barra = s.find('|', i + 2);
      if (barra != std::string::npos && barra + 1 < s.size() && s[barra + 1] == '>') {
        i = barra + 2;
        continue;
      }
    }
    r += s[i++];
  }
  return r;
}

}  // namespace

CanaryManager::CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt)
    : models_(std::move(models)), prompt_(std::move(prompt)) {}

CanaryManager::CanaryManager(CanaryModels models, CanaryLanguage source, CanaryLanguage target, bool punctuation)
    : CanaryManager(std::move(models), CanaryConfig::promptTokens(source, target, punctuation)) {}

fondamenta::Compito<std::shared_ptr<CanaryManager>> CanaryManager::load(CanaryPrecision precision,
                                                                        ProgressHandler progressHandler) {
  auto cartella = co_await CanaryModels::download(precision, false, std::move(progressHandler));
  auto modelli = CanaryModels::load(cartella, precision);
  co_return std::make_shared<CanaryManager>(
      std::move(modelli),
      std::vector<std::int32_t>(CanaryConfig::defaultPrompt.begin(), CanaryConfig::defaultPrompt.end()));
}

fondamenta::Compito<std::shared_ptr<CanaryManager>> CanaryManager::load(CanaryPrecision precision,
                                                                        CanaryLanguage source, CanaryLanguage target,
                                                                        bool punctuation,
                                                                        ProgressHandler progressHandler) {
  auto cartella = co_await CanaryModels::download(precision, false, std::move(progressHandler));
  auto modelli = CanaryModels::load(cartella, precision);
  co_return std::make_shared<CanaryManager>(std::move(modelli), source, target, punctuation);
}

std::string CanaryManager::transcribeFile(const fs::path& url) {
  return transcribe(AudioConverter().resampleAudioFile(url));
}

std::string CanaryManager::transcribe(const std::vector<float>& audio) {
  // Held for the whole recording. transcribeChunked and transcribeWindow lock again on the same
  // thread, so serie_ must be recursive; a plain mutex would deadlock here.
  std::lock_guard blocco(serie_);
  std::vector<int> ids;
  if (audio.size() <= static_cast<std::size_t>(CanaryConfig::maxAudioSamples)) {
    ids = transcribeWindow(audio);
  } else {
    // Differing entries 4 and 5 mark the prompt as translating; a prompt of fewer than six entries
    // skips the warning. Chunking goes ahead either way.
    if (prompt_.size() >= 6 && prompt_[4] != prompt_[5])
      registroCanary().warning("Translating " + std::to_string(audio.size()) +
                         " samples (> 15 s) via overlap chunking; seam merges are "
                         "unreliable for translation output. Use transcribe(audio:vad:) to split at pauses.");
    ids = transcribeChunked(audio);
  }
  return decodeText(ids);
}

std::vector<int> CanaryManager::transcribeChunked(const std::vector<float>& audio) {
  std::lock_guard blocco(serie_);
  const auto n = static_cast<std::int64_t>(audio.size());
  if (n <= CanaryConfig::maxAudioSamples) return transcribeWindow(audio);
  std::vector<int> unite;
  // With 15 s windows every 12 s, 30 s of audio gives 0–15, 12–27 and 24–30. Testing the window's
  // end avoids a last window whose audio was already covered: 27 s of audio stops after 12–27.
  for (std::int64_t inizio = 0;; inizio += CanaryConfig::chunkStrideSamples) {
    const std::int64_t fine = std::min(n, inizio + CanaryConfig::maxAudioSamples);
    const auto ids = transcribeWindow(std::vector<float>(audio.begin() + inizio, audio.begin() + fine));
    unite = mergeWindowTokens(unite, ids);
    if (inizio + CanaryConfig::maxAudioSamples >= n) break;
  }
  return unite;
}

// Finds the longest run shared by the tail of merged and the head of next, then appends what
// follows that run in next; merged itself is never shortened. For example [7, 1, 2, 3] and [2, 3,
// 4] share [2, 3] and give [7, 1, 2, 3, 4], when compared is at least 2 and minMatch at most 2.
std::vector<int> CanaryManager::mergeWindowTokens(const std::vector<int>& merged, const std::vector<int>& next,
                                                  int compared, int minMatch) {
  if (merged.empty()) return next;
  if (next.empty()) return merged;
  // Clamped at zero first, since a negative count cast to size_t would become huge.
  const std::size_t na = std::min<std::size_t>(static_cast<std::size_t>(std::max(compared, 0)), merged.size());
  const std::size_t nb = std::min<std::size_t>(static_cast<std::size_t>(std::max(compared, 0)), next.size());
  const int* a = merged.data() + (merged.size() - na);
  const int* b = next.data();
  // Longest common run: lengths ending at (i, j), one row kept.
  std::vector<std::size_t> prima(nb + 1, 0), ora(nb + 1, 0);
  std::size_t k = 0, e = 0;
  for (std::size_t i = 1; i <= na; ++i) {
    for (std::size_t j = 1; j <= nb; ++j) {
      // A match extends the run ending one id earlier in both lists; a mismatch resets it to 0.
      // Entries from 1 up are rewritten on each pass and entry 0 stays 0, so the swapped rows need
      // no clearing.
      ora[j] = a[i - 1] == b[j - 1] ? prima[j - 1] + 1 : 0;
      if (ora[j] > k) {
        k = ora[j];
        e = j;
      }
    }
    std::swap(prima, ora);
  }
  std::vector<int> r = merged;
  // e is the position in next just after the run. When the run is shorter than minMatch nothing is
  // skipped and next is appended whole.
  const std::size_t salta = k >= static_cast<std::size_t>(std::max(minMatch, 0)) ? e : 0;
  r.insert(r.end(), next.begin() + static_cast<std::ptrdiff_t>(salta), next.end());
  return r;
}

// A range joins the open group while the span from the group's start to the range's end stays
// within maxSpan, so the gap between joined ranges is included. With 240000, the ranges (0,
// 100000), (120000, 230000), (235000, 300000) give (0, 230000) and (235000, 300000).
std::vector<CanaryManager::Range> CanaryManager::groupSegments(const std::vector<Range>& ranges,
                                                               std::int64_t maxSpan) {
  std::vector<Range> gruppi;
  std::optional<Range> aperto;
  for (const auto& [inizio, fine] : ranges) {
    if (inizio == fine) continue;
    if (aperto && fine - aperto->first <= maxSpan) {
      // A range out of order never shrinks the open group.
      aperto->second = std::max(aperto->second, fine);
      continue;
    }
    if (aperto) gruppi.push_back(*aperto);
    aperto = Range{inizio, fine};
  }
  if (aperto) gruppi.push_back(*aperto);
  return gruppi;
}

// Groups are decoded separately, so their texts are joined with a space and no seam merge is done;
// a group that decodes to nothing adds no space.
std::string CanaryManager::transcribe(const std::vector<float>& audio, const std::vector<VadSegment>& segments) {
  std::lock_guard blocco(serie_);
  const auto n = static_cast<std::int64_t>(audio.size());
  // Seconds to samples, truncated toward zero and kept inside the audio; a time
  // that is not a number marks no place in the audio and drops its segment.
  auto campione = [n](double secondi) {
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined; infinities end at 0 or n.
    return static_cast<std::int64_t>(std::clamp(secondi * CanaryConfig::sampleRate, 0.0, static_cast<double>(n)));
  };
  std::vector<Range> intervalli;
  for (const auto& s : segments) {
    // clamp would let NaN through to the cast, hence this test first.
    if (std::isnan(s.startTime) || std::isnan(s.endTime)) continue;
    const std::int64_t inizio = campione(s.startTime), fine = campione(s.endTime);
    if (inizio < fine) intervalli.emplace_back(inizio, fine);
  }
  std::string testo;
  for (const auto& [inizio, fine] : groupSegments(intervalli)) {
    const std::vector<float> parte(audio.begin() + inizio, audio.begin() + fine);
    // Only a range that is longer than a window by itself leads to chunking, since groupSegments
    // caps the joined ones.
    const auto ids = parte.size() > static_cast<std::size_t>(CanaryConfig::maxAudioSamples) ? transcribeChunked(parte)
                                                                                              : transcribeWindow(parte);
    const std::string t(fondamenta::testo::rifila(decodeText(ids)));
    if (t.empty()) continue;
    if (!testo.empty()) testo += ' ';
    testo += t;
  }
  return testo;
}

std::string CanaryManager::transcribe(const std::vector<float>& audio, VadManager& vad,
                                      const VadSegmentationConfig& config) {
  // Detection runs before serie_ is taken, so the lock does not cover vad.
  const auto risultati = vad.processSamples(audio);
  const auto segmenti = vad.segmentSpeech(risultati, static_cast<std::int64_t>(audio.size()), config);
  return transcribe(audio, segmenti);
}

std::string CanaryManager::transcribeFile(const fs::path& url, VadManager& vad, const VadSegmentationConfig& config) {
  return transcribe(AudioConverter().resampleAudioFile(url), vad, config);
}

// Ids absent from the table are skipped. The second trim is needed because removing a leading tag
// can expose a space: "<|en|> Hello" becomes " Hello", then "Hello".
std::string CanaryManager::decodeText(const std::vector<int>& ids) const {
  std::string s;
  const auto& tabella = models_.tokenizer->idToToken();
  for (int id : ids)
    if (auto it = tabella.find(id); it != tabella.end()) s += it->second;
  return Tokenizer::trimSpaces(senzaEtichetteCanary(Tokenizer::trimSpaces(Tokenizer::replaceWordMarks(s))));
}

std::vector<int> CanaryManager::transcribeWindow(const std::vector<float>& audio) {
  std::lock_guard blocco(serie_);
  const auto caratteristiche = runPreprocessor(audio);
  const auto [encoder, lunghezza] = runEncoder(caratteristiche);
  return decode(prepareEncoderOutput(*encoder, lunghezza));
}

CanaryManager::Features CanaryManager::runPreprocessor(const std::vector<float>& audio) {
  std::lock_guard blocco(serie_);
  auto n = static_cast<std::int64_t>(audio.size());
  // A direct call can pass more than one window; cutting n here also keeps the copy below inside
  // the array.
  if (n > CanaryConfig::maxAudioSamples) {
    registroCanary().warning("Audio " + std::to_string(n) + " samples > 15 s window; truncating to " + "240000");
    n = CanaryConfig::maxAudioSamples;
  }
  auto segnale = mlcore::MultiArray::make({1, CanaryConfig::maxAudioSamples}, mlcore::DataType::Float32);
  auto* dati = static_cast<float*>(segnale->data());
  std::copy(audio.begin(), audio.begin() + n, dati);
  auto uscite = models_.preprocessor->predict(mlcore::DictionaryFeatureProvider(
      {{"audio_signal", mlcore::FeatureValue::make(segnale)}, {"audio_length", mlcore::FeatureValue::make(interoCanary(n))}}));
  Features f{uscitaCanary(*uscite, "processed"), uscitaCanary(*uscite, "processed_length")};
  if (!f.processed || !f.processedLength) throw ASRError::processingFailed("Canary preprocessor produced no `processed`");
  return f;
}

std::pair<std::shared_ptr<mlcore::MultiArray>, std::int64_t> CanaryManager::runEncoder(const Features& features) {
  std::lock_guard blocco(serie_);
  const auto lunghezza = static_cast<std::int64_t>((*features.processedLength)[0]);
  auto uscite = models_.encoder->predict(mlcore::DictionaryFeatureProvider(
      {{"features", mlcore::FeatureValue::make(features.processed)},
       {"features_length", mlcore::FeatureValue::make(interoCanary(lunghezza))}}));
  auto encoder = richiestaCanary(*uscite, "encoder", "encoder");
  auto l = uscitaCanary(*uscite, "encoder_length");
  // Without an encoder_length output the whole frame count is taken as valid.
  return {encoder, l ? static_cast<std::int64_t>((*l)[0]) : CanaryConfig::encoderFrames};
}

CanaryManager::EncoderOutput CanaryManager::prepareEncoderOutput(const mlcore::MultiArray& encoder,
                                                                 std::int64_t length) {
  constexpr std::int64_t t = CanaryConfig::encoderFrames, d = CanaryConfig::hiddenSize;
  formaCanary(encoder, d, t, "encoder `encoder`", "[1, 1024, T] with T at least 188");
  EncoderOutput r{mlcore::MultiArray::make({1, t, d}, mlcore::DataType::Float32),
                  mlcore::MultiArray::make({1, t}, mlcore::DataType::Float32)};
  auto* e = static_cast<float*>(r.embeddings->data());
  // Transposes channel × frame into frame × channel: frame 2, channel 5 lands at 2 × 1024 + 5 =
  // 2053. formaCanary has already made sure that the indices read exist.
  for (std::int64_t f = 0; f < t; ++f)
    for (std::int64_t c = 0; c < d; ++c) e[f * d + c] = elementoCanary(encoder, c, f);
  // At least one frame stays unmasked and at most t: length 0 gives 1, and 300 gives 188.
  const std::int64_t validi = std::min(std::max<std::int64_t>(length, 1), t);
  auto* m = static_cast<float*>(r.mask->data());
  for (std::int64_t f = 0; f < validi; ++f) m[f] = 1.0f;
  return r;
}

std::int64_t CanaryManager::decoderLength() const {
  const auto* ingresso = models_.decoder->description().input("input_ids");
  if (!ingresso || ingresso->type != mlcore::FeatureType::multiArray || ingresso->shape.empty() ||
      ingresso->shape.back() <= 0)
    return CanaryConfig::defaultMaxTokens;
  return ingresso->shape.back();
}

// Greedy search over one fixed-length sequence: the prompt comes first, then each chosen id is
// written back into the input and unmasked before the next prediction. Returns the generated ids
// without the prompt, at most decoderLength() minus the prompt length.
std::vector<int> CanaryManager::decode(const EncoderOutput& encoder) {
  std::lock_guard blocco(serie_);
  const std::int64_t l = decoderLength();
  auto ids = mlcore::MultiArray::make({1, l}, mlcore::DataType::Int32);
  auto maschera = mlcore::MultiArray::make({1, l}, mlcore::DataType::Float32);
  auto nascosto = mlcore::MultiArray::make({1, CanaryConfig::hiddenSize}, mlcore::DataType::Float32);
  auto* pid = static_cast<std::int32_t*>(ids->data());
  auto* pm = static_cast<float*>(maschera->data());
  const auto np = static_cast<std::int64_t>(prompt_.size());
  for (std::int64_t i = 0; i < std::min(l, np); ++i) {
    pid[i] = prompt_[static_cast<std::size_t>(i)];
    pm[i] = 1.0f;
  }
  std::vector<int> generati;
  // A prompt that fills the sequence leaves no slot to generate into.
  if (np >= l) return generati;
  // Built once for all steps: the loop relies on its later writes through pid and pm being seen by
  // the next predict, so ids and maschera must not be replaced by new arrays.
  const mlcore::DictionaryFeatureProvider ingressi({{"input_ids", mlcore::FeatureValue::make(ids)},
                                                   {"decoder_mask", mlcore::FeatureValue::make(maschera)},
                                                   {"encoder_embeddings", mlcore::FeatureValue::make(encoder.embeddings)},
                                                   {"encoder_mask", mlcore::FeatureValue::make(encoder.mask)}});
  auto* h = static_cast<float*>(nascosto->data());
  for (std::int64_t p = np; p < l;) {
    auto uscite = models_.decoder->predict(ingressi);
    auto stato = richiestaCanary(*uscite, "decoder", "decoder");
    formaCanary(*stato, p, CanaryConfig::hiddenSize, "decoder `decoder`", "[1, " + std::to_string(l) + ", 1024]");
    // The state at the last filled position predicts the next id: with a 10-id prompt, row 9
    // yields the id for slot 10.
    for (std::int64_t j = 0; j < CanaryConfig::hiddenSize; ++j) h[j] = elementoCanary(*stato, p - 1, j);
    auto proiezione = models_.projection->predict(
        mlcore::DictionaryFeatureProvider({{"hidden", mlcore::FeatureValue::make(nascosto)}}));
    const auto id = argmax(*richiestaCanary(*proiezione, "logits", "projection")).first;
    // The end token is neither returned nor fed back. If it never comes, the loop stops when the
    // sequence is full.
    if (id == CanaryConfig::endOfTextTokenId) break;
    generati.push_back(static_cast<int>(id));
    pid[p] = static_cast<std::int32_t>(id);
    pm[p] = 1.0f;
    ++p;
  }
  return generati;
}

std::pair<std::int64_t, float> CanaryManager::argmax(const mlcore::MultiArray& array) {
  std::int64_t migliore = 0;
  float valore = -std::numeric_limits<float>::max();
  for (std::int64_t i = 0; i < array.count(); ++i) {
    const auto v = static_cast<float>(array[i]);
    if (v > valore) {
      valore = v;
      migliore = i;
    }
  }
  return {migliore, valore};
}

}  // namespace sonetrakit
