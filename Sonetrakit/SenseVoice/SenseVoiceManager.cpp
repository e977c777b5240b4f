/*
 * Turns audio samples into text with its tags and their scores: the preprocessor makes features,
 * which are padded to a frame count the encoder accepts, and the encoder's logits are decoded
 * greedily. transcribe and transcribeFile both go through transcribeDetailed, which holds the
 * mutex for the whole pass. The same logits are read twice, once for the text the tags are lifted
 * from and once, on the leading frames, for the tag scores. The accepted frame counts and the tag
 * candidates are worked out once, at construction.
 */
#include "Sonetrakit/SenseVoice/SenseVoiceManager.hpp"

#include <algorithm>
#include <set>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Ctc/CtcDecoding.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

const AppLogger& registroSenseVoiceManager() {
  static const AppLogger r("SenseVoiceManager");
  return r;
}

}  // namespace

// One pass over the bytes: "<|en|><|HAPPY|> hello" gives the tags en and HAPPY and the text
// "hello". Copying byte by byte keeps UTF-8 whole, since the ASCII marks cannot occur inside a
// multi-byte character.
std::pair<std::vector<std::string>, std::string> liftTags(const std::string& raw) {
  std::vector<std::string> tag;
  std::string testo;
  std::size_t p = 0;
  while (p < raw.size()) {
    if (raw.compare(p, 2, "<|") == 0) {
      std::size_t q = p + 2;
      while (q < raw.size() && raw[q] != '|') ++q;
      // Only a "|" followed at once by ">" closes a tag. Otherwise the "<" falls through as plain
      // text and the scan goes on one byte later, so "<|a|b" stays in the text unchanged.
      if (q + 1 < raw.size() && raw[q + 1] == '>') {
        tag.push_back(raw.substr(p + 2, q - p - 2));
        p = q + 2;
        continue;
      }
    }
    testo += raw[p++];
  }
  return {std::move(tag), ModelFolder::trimHorizontalSpace(testo)};
}

std::optional<SenseVoiceTagScore> SenseVoiceTranscription::topEmotion() const {
  // front is the best one because score returns its list highest first; an empty list means that
  // the group could not be scored.
  if (scores.emotion.empty()) return std::nullopt;
  return scores.emotion.front();
}

std::optional<SenseVoiceTagScore> SenseVoiceTranscription::topEvent() const {
  if (scores.event.empty()) return std::nullopt;
  return scores.event.front();
}

const std::vector<std::string>& SenseVoiceManager::languageTags() {
  static const std::vector<std::string> v{"zh", "en", "yue", "ja", "ko", "nospeech"};
  return v;
}

// models_ is declared first and so is filled first; the last two initialisers read it, not the
// moved-from parameter. The encoder must not be null, as it is dereferenced here.
SenseVoiceManager::SenseVoiceManager(SenseVoiceModels models, std::int32_t language, std::int32_t textNorm)
    : models_(std::move(models)),
      language_(language),
      textNorm_(textNorm),
      tagCandidates_(SenseVoiceTagScoring::makeCandidates(models_.vocabulary)),
      encoderFrameCounts_(supportedFrameCounts(*models_.encoder)) {}

fondamenta::Compito<std::shared_ptr<SenseVoiceManager>> SenseVoiceManager::load(SenseVoiceEncoderPrecision p,
                                                                                ProgressHandler progressHandler) {
  auto modelli = co_await SenseVoiceModels::downloadAndLoad(p, std::move(progressHandler));
  co_return std::make_shared<SenseVoiceManager>(std::move(modelli));
}

std::vector<std::int64_t> SenseVoiceManager::supportedFrameCounts(const mlcore::Model& encoder) {
  const auto* d = encoder.description().input("speech");
  if (!d || d->type != mlcore::FeatureType::multiArray) return SenseVoiceConfig::frameBuckets();
  std::vector<std::vector<std::int64_t>> forme;
  // A single fixed shape counts as a list of one, so [1, 512, 560] gives just 512.
  if (d->constraint.type == mlcore::ShapeConstraint::Type::unspecified) forme.push_back(d->shape);
  else if (d->constraint.type == mlcore::ShapeConstraint::Type::enumerated) forme = d->constraint.enumeratedShapes;
  else return SenseVoiceConfig::frameBuckets();
  std::set<std::int64_t> conte;
  // A free dimension (0 or -1) is no frame count.
  for (const auto& f : forme)
    if (f.size() == 3 && f[1] > 0) conte.insert(f[1]);
  if (conte.empty()) return SenseVoiceConfig::frameBuckets();
  // The set leaves the counts ascending and without duplicates. runEncoder relies on that order:
  // the last is the maximum and the first that fits is the smallest.
  return {conte.begin(), conte.end()};
}

std::string SenseVoiceManager::transcribeFile(const fs::path& audioFile) {
  return transcribeDetailed(AudioConverter().resampleAudioFile(audioFile)).text;
}

std::string SenseVoiceManager::transcribe(const std::vector<float>& samples) { return transcribeDetailed(samples).text; }

SenseVoiceTranscription SenseVoiceManager::transcribeDetailed(const std::vector<float>& samples) {
  // The steps called below take no lock themselves, so a caller running them directly gets no such
  // exclusion.
  std::lock_guard blocco(serie_);
  auto caratteristiche = runPreprocessor(samples);
  auto [logits, validi] = runEncoder(*caratteristiche);
  SenseVoiceTranscription r;
  std::tie(r.tags, r.text) = liftTags(ctcGreedyDecode(*logits, validi));
  for (const auto& t : r.tags)
    if (std::find(languageTags().begin(), languageTags().end(), t) != languageTags().end()) {
      r.language = t;
      break;
    }
  // With no known language among the tags, the first tag stands in, whatever group it belongs to.
  if (!r.language && !r.tags.empty()) r.language = r.tags.front();
  const auto righe = SenseVoiceTagScoring::leadingFrameLogits(*logits, SenseVoiceConfig::promptFrameCount);
  // Frames 0, 1 and 2 are read as language, emotion and event. With fewer rows no group is scored
  // at all, rather than some of them.
  if (righe.size() < 3) {
    r.scores = SenseVoiceTagScores::empty();
  } else {
    r.scores.language = SenseVoiceTagScoring::score(righe[0], tagCandidates_.language);
    r.scores.emotion = SenseVoiceTagScoring::score(righe[1], tagCandidates_.emotion);
    r.scores.event = SenseVoiceTagScoring::score(righe[2], tagCandidates_.event);
  }
  return r;
}

std::shared_ptr<mlcore::MultiArray> SenseVoiceManager::runPreprocessor(const std::vector<float>& samples) {
  return ModelFolder::waveformFeatures(*models_.preprocessor, samples, "SenseVoice");
}

std::pair<std::shared_ptr<mlcore::MultiArray>, std::int64_t> SenseVoiceManager::runEncoder(
    const mlcore::MultiArray& features) {
  constexpr std::int64_t d = SenseVoiceConfig::featureDim;
  const auto& forma = features.shape();
  if (forma.size() != 3 || forma[2] != d)
    throw ASRError::processingFailed("SenseVoice `features`: expected [1, F, 560], got " + mlcore::shapeText(forma));
  std::int64_t f = forma[1];
  const std::int64_t massimo = encoderFrameCounts_.empty() ? SenseVoiceConfig::maxFrames : encoderFrameCounts_.back();
  // Audio beyond the largest accepted count is cut at its end, and the call still succeeds with
  // the text of what is left.
  if (f > massimo) {
    registroSenseVoiceManager().warning("Audio exceeds max length; truncating " + std::to_string(f) + " \u2192 " +
                       std::to_string(massimo) + " frames");
    f = massimo;
  }
  // After the cut f is at most massimo, so a count that fits exists; with the default buckets 300
  // frames choose 512.
  std::int64_t b = massimo;
  for (auto c : encoderFrameCounts_)
    if (c >= f) {
      b = c;
      break;
    }
  auto speech = mlcore::MultiArray::make({1, b, d}, mlcore::DataType::Float32);
  auto* dati = static_cast<float*>(speech->data());
  // Frames f to b - 1 stay zero as padding, and speech_lengths carries f so that the encoder is
  // told where the real frames end.
  std::fill(dati, dati + speech->count(), 0.0f);
  for (std::int64_t i = 0; i < f * d; ++i) dati[i] = static_cast<float>(features[i]);
  auto uscite = models_.encoder->predict(mlcore::DictionaryFeatureProvider(
      {{"speech", mlcore::FeatureValue::make(speech)},
       {"speech_lengths", mlcore::FeatureValue::make(ModelFolder::int32Scalar(static_cast<std::int32_t>(f)))},
       {"language", mlcore::FeatureValue::make(ModelFolder::int32Scalar(language_))},
       {"textnorm", mlcore::FeatureValue::make(ModelFolder::int32Scalar(textNorm_))}}));
  auto v = uscite->featureValue("ctc_logits");
  auto logits = v ? v->multiArray() : nullptr;
  if (!logits) throw ASRError::processingFailed("SenseVoice encoder produced no `ctc_logits`");
  // The prompt frames come ahead of the audio frames in the logits, so 300 audio frames make 304
  // valid ones.
  return {logits, f + SenseVoiceConfig::promptFrameCount};
}

// Drops blanks and merges repeats. precedente also takes the blank, so a blank between two equal
// ids keeps both: 7 7 0 7 gives 7 7, whereas 7 7 7 gives a single 7.
std::string SenseVoiceManager::ctcGreedyDecode(const mlcore::MultiArray& logits, std::int64_t valid) const {
  std::vector<int> tenuti;
  int precedente = -1;
  for (int id : ModelFolder::frameArgmax(logits, valid)) {
    if (id != SenseVoiceConfig::blankId && id != precedente) tenuti.push_back(id);
    precedente = id;
  }
  return ctcTokensToText(tenuti, models_.vocabulary);
}

}  // namespace sonetrakit
