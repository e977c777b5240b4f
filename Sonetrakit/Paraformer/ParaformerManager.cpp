/*
 * Downloads and loads the four Paraformer models and the vocabulary, then turns audio samples into
 * plain text or timed segments. Samples pass through the preprocessor, encoder and weight model in
 * encode, whose Passo carries rows, weights and embeddings to runDecoder; the decoder's scores
 * become token ids. Plain text is made from the ids directly, while buildSegments also uses the
 * weights and the original samples to place tokens in time. Both routes hold the same lock for the
 * whole run, so calls on one manager go one at a time.
 */
#include "Sonetrakit/Paraformer/ParaformerManager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Ctc/CtcDecoding.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

constexpr const char* kFamigliaParaformer = "Paraformer";

const AppLogger& registroParaformerModelli() {
  static const AppLogger r("ParaformerModels");
  return r;
}

const AppLogger& registroParaformerManager() {
  static const AppLogger r("ParaformerManager");
  return r;
}

// Cuts nine characters off the end without looking at them, so the name passed in must carry a
// suffix of that length.
std::string radiceParaformer(std::string_view compilato) { return std::string(compilato.substr(0, compilato.size() - 9)); }

std::string nomeEncoder(ParaformerPrecision p) {
  return radiceParaformer(p == ParaformerPrecision::fp16 ? ModelNames::ParaformerZh::encoder : ModelNames::ParaformerZh::encoderInt8);
}

std::string nomeDecoder(ParaformerPrecision p) {
  return radiceParaformer(p == ParaformerPrecision::fp16 ? ModelNames::ParaformerZh::decoder : ModelNames::ParaformerZh::decoderInt8);
}

std::vector<std::string> nomiParaformer(ParaformerPrecision p) {
  auto s = ParaformerModels::requiredModelNames(p);
  return {s.begin(), s.end()};
}

// A missing output and one that is not an array end in the same error, so callers can dereference
// the result unchecked.
std::shared_ptr<mlcore::MultiArray> uscitaParaformer(const mlcore::FeatureProvider& f, const std::string& nome,
                                           const std::string& modello) {
  auto v = f.featureValue(nome);
  auto a = v ? v->multiArray() : nullptr;
  if (!a) throw ASRError::processingFailed("Paraformer " + modello + " produced no `" + nome + "`");
  return a;
}

// An output smaller than the counts it must hold is a different model: refused
// rather than read past its end.
void formaParaformer(const mlcore::MultiArray& a, const std::string& nome, std::int64_t righe, std::int64_t larghezza) {
  // Rows and width are minimums, so output padded up to a bucket passes; a width of 1 accepts any
  // vocabulary size and prints as V.
  const auto& s = a.shape();
  if (s.size() != 3 || s[0] < 1 || s[1] < righe || s[2] < larghezza)
    throw ASRError::processingFailed("Paraformer `" + nome + "`: expected [1, " + std::to_string(righe) + ", " +
                                     (larghezza > 1 ? std::to_string(larghezza) : std::string("V")) + "], got " +
                                     mlcore::shapeText(s));
}

// Row i of a [1, R, W] array, the first `w` values.
std::vector<float> rigaParaformer(const mlcore::MultiArray& a, std::int64_t i, std::int64_t w) {
  std::vector<float> r(static_cast<std::size_t>(w));
  for (std::int64_t k = 0; k < w; ++k) r[static_cast<std::size_t>(k)] = static_cast<float>(a.get({0, i, k}));
  return r;
}

std::string senzaSegnoParaformer(std::string s) {
  static const std::string segno = "\u2581";
  if (s.starts_with(segno)) s.erase(0, segno.size());
  return s;
}

}  // namespace

fs::path ParaformerModels::defaultModelsDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory(); }

std::set<std::string> ParaformerModels::requiredModelNames(ParaformerPrecision p) {
  namespace P = ModelNames::ParaformerZh;
  // Precision changes only the encoder and decoder names; the other three entries are shared by
  // both sets.
  const bool f = p == ParaformerPrecision::fp16;
  return {std::string(P::preprocessor), std::string(f ? P::encoder : P::encoderInt8), std::string(P::cifAlphas),
          std::string(f ? P::decoder : P::decoderInt8), std::string(P::vocabulary)};
}

bool ParaformerModels::modelsExist(const fs::path& folder, ParaformerPrecision p) {
  return ModelFolder::modelsExist(folder, nomiParaformer(p));
}

fondamenta::Compito<fs::path> ParaformerModels::download(ParaformerPrecision p, bool force,
                                                         ProgressHandler progressHandler) {
  auto cartella = co_await ModelFolder::download(Repo::paraformerLargeZh, kFamigliaParaformer, nomiParaformer(p), force,
                                                 std::move(progressHandler), registroParaformerModelli(), std::nullopt,
                                                 ModelFolder::DownloadAnnouncement::success);
  co_return cartella;
}

std::shared_ptr<mlcore::Model> ParaformerModels::loadModel(const std::string& name, const fs::path& folder,
                                                           const mlcore::ModelConfiguration& config) {
  return ModelFolder::loadModel(name, folder, config, kFamigliaParaformer);
}

std::map<int, std::string> ParaformerModels::loadVocabulary(const fs::path& folder) {
  return ModelFolder::loadVocabulary(folder);
}

ParaformerModels ParaformerModels::load(const fs::path& folder, ParaformerPrecision p) {
  mlcore::ModelConfiguration cpu, ane;
  cpu.computeUnits = mlcore::ComputeUnits::cpuOnly;
  ane.computeUnits = mlcore::ComputeUnits::cpuAndNeuralEngine;
  ParaformerModels m;
  // The preprocessor is kept on the CPU, while the other three models may also use the Neural
  // Engine.
  m.preprocessor = loadModel(radiceParaformer(ModelNames::ParaformerZh::preprocessor), folder, cpu);
  m.encoder = loadModel(nomeEncoder(p), folder, ane);
  m.cifAlphas = loadModel(radiceParaformer(ModelNames::ParaformerZh::cifAlphas), folder, ane);
  m.decoder = loadModel(nomeDecoder(p), folder, ane);
  m.vocabulary = loadVocabulary(folder);
  registroParaformerModelli().info("Loaded Paraformer (encoder/decoder: " + rawValue(p) +
                         ", vocab: " + std::to_string(m.vocabulary.size()) + ")");
  return m;
}

fondamenta::Compito<ParaformerModels> ParaformerModels::downloadAndLoad(ParaformerPrecision p,
                                                                        ProgressHandler progressHandler) {
  auto nomi = requiredModelNames(p);
  auto caricamento = ModelFolder::downloadAndLoad<ParaformerModels>(
      Repo::paraformerLargeZh, NameSet(nomi.begin(), nomi.end()), std::nullopt, std::move(progressHandler),
      [p](const fs::path& cartella) { return load(cartella, p); });
  co_return co_await std::move(caricamento);
}

fondamenta::Compito<std::shared_ptr<ParaformerManager>> ParaformerManager::load(ParaformerPrecision p,
                                                                                ProgressHandler progressHandler) {
  auto modelli = co_await ParaformerModels::downloadAndLoad(p, std::move(progressHandler));
  co_return std::make_shared<ParaformerManager>(std::move(modelli));
}

ParaformerManager::Passo ParaformerManager::encode(const std::vector<float>& samples) {
  constexpr int d = ParaformerConfig::featureDim, w = ParaformerConfig::encoderDim;
  auto caratteristiche = ModelFolder::waveformFeatures(*models_.preprocessor, samples, kFamigliaParaformer);
  const auto& fc = caratteristiche->shape();
  // A shape with fewer than two dimensions gives 0 here, and the test below checks the dimension
  // count first so that fc[2] is not read out of range.
  const std::int64_t tp = fc.size() > 1 ? fc[1] : 0;
  if (fc.size() != 3 || fc[2] != d || caratteristiche->count() < tp * d)
    throw ASRError::processingFailed("Paraformer `features`: expected [1, T, 560], got " + mlcore::shapeText(fc));
  Passo p;
  // Frames past 512 are dropped, not handled in a second pass; at the 0.06 seconds per frame that
  // buildSegments assumes, that is about 30.7 seconds of audio.
  p.t = static_cast<int>(std::min<std::int64_t>(tp, ParaformerConfig::maxEncoderFrames));
  if (tp > ParaformerConfig::maxEncoderFrames)
    registroParaformerManager().warning("audio too long (" + std::to_string(tp) + " frames); truncating to " +
                              std::to_string(ParaformerConfig::maxEncoderFrames));
  // The tensor takes the bucket's size while speech_lengths carries the real count: 300 frames
  // fill 300 rows of a 512-row input and the other 212 stay zero.
  const int b = ParaformerConfig::frameBucket(p.t);

  auto speech = mlcore::MultiArray::make({1, b, d}, mlcore::DataType::Float32);
  auto* dati = static_cast<float*>(speech->data());
  std::fill(dati, dati + speech->count(), 0.0f);
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(p.t) * d; ++i) dati[i] = static_cast<float>((*caratteristiche)[i]);
  auto enc = models_.encoder->predict(mlcore::DictionaryFeatureProvider(
      {{"speech", mlcore::FeatureValue::make(speech)}, {"speech_lengths", mlcore::FeatureValue::make(ModelFolder::int32Scalar(p.t))}}));
  auto encOut = uscitaParaformer(*enc, "enc_out", "encoder");
  formaParaformer(*encOut, "enc_out", p.t, w);

  auto alfa = models_.cifAlphas->predict(
      mlcore::DictionaryFeatureProvider({{"enc_out", mlcore::FeatureValue::make(encOut)}}));
  auto alphas = uscitaParaformer(*alfa, "alphas", "CifAlphas");
  if (alphas->shape().size() != 2 || alphas->shape()[1] < p.t)
    throw ASRError::processingFailed("Paraformer `alphas`: expected [1, " + std::to_string(p.t) + "], got " +
                                     mlcore::shapeText(alphas->shape()));
  // Reading stops at p.t, so weights the model gives for padding rows cannot fire tokens. With p.t
  // at 0 both lists stay empty and no embedding comes out.
  for (std::int64_t i = 0; i < p.t; ++i) p.alphas.push_back(static_cast<float>(alphas->get({0, i})));
  for (std::int64_t i = 0; i < p.t; ++i) p.rows.push_back(rigaParaformer(*encOut, i, w));
  p.embeddings = integrateAndFire(p.rows, p.alphas).embeddings;
  return p;
}

// Needs k to be at most 128, as both callers clamp it, and p.t at most 512, as encode clamps it:
// riempi copies that many rows into fixed-size zeroed arrays without a bounds check. The true
// counts travel in elen and tn.
std::shared_ptr<mlcore::MultiArray> ParaformerManager::runDecoder(const Passo& p, int k) {
  constexpr int w = ParaformerConfig::encoderDim;
  auto riempi = [](std::int64_t righe, const std::vector<std::vector<float>>& da, std::int64_t quante) {
    auto a = mlcore::MultiArray::make({1, righe, w}, mlcore::DataType::Float32);
    auto* dati = static_cast<float*>(a->data());
    std::fill(dati, dati + a->count(), 0.0f);
    for (std::int64_t i = 0; i < quante; ++i) std::copy_n(da[static_cast<std::size_t>(i)].begin(), w, dati + i * w);
    return a;
  };
  auto logits = uscitaParaformer(*models_.decoder->predict(mlcore::DictionaryFeatureProvider(
                           {{"enc", mlcore::FeatureValue::make(riempi(ParaformerConfig::maxEncoderFrames, p.rows, p.t))},
                            {"elen", mlcore::FeatureValue::make(ModelFolder::int32Scalar(p.t))},
                            {"ac", mlcore::FeatureValue::make(riempi(ParaformerConfig::maxTokens, p.embeddings, k))},
                            {"tn", mlcore::FeatureValue::make(ModelFolder::int32Scalar(k))}})),
                       "logits", "decoder");
  formaParaformer(*logits, "logits", k, 1);
  return logits;
}

std::vector<int> ParaformerManager::bestIds(const mlcore::MultiArray& logits, int k) const {
  return ModelFolder::frameArgmax(logits, k);
}

std::string ParaformerManager::transcribe(const std::vector<float>& samples) {
  std::lock_guard blocco(serie_);
  const Passo p = encode(samples);
  const int k = std::min<int>(static_cast<int>(p.embeddings.size()), ParaformerConfig::maxTokens);
  if (k == 0) return {};
  const auto logits = runDecoder(p, k);
  // Blank and the sentence marks give no text; an end mark does not stop it.
  std::vector<int> ids;
  for (int id : bestIds(*logits, k))
    if (id >= 3) ids.push_back(id);
  return ModelFolder::trimHorizontalSpace(ctcTokensToText(ids, models_.vocabulary));
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(const std::vector<float>& samples) {
  std::lock_guard blocco(serie_);
  const Passo p = encode(samples);
  const int k = std::min<int>(static_cast<int>(p.embeddings.size()), ParaformerConfig::maxTokens);
  if (k == 0) return {};
  return buildSegments(*runDecoder(p, k), k, p.alphas, samples);
}

// Takes no lock itself, since transcribe does; resampling therefore runs before the lock is held.
std::string ParaformerManager::transcribeFile(const fs::path& audioFile) {
  return transcribe(AudioConverter().resampleAudioFile(audioFile));
}

std::vector<TimestampedSegment> ParaformerManager::transcribeFileWithTimestamps(const fs::path& audioFile) {
  return transcribeWithTimestamps(AudioConverter().resampleAudioFile(audioFile));
}

// Works in three passes: the weights give each token a firing time, the energy around that time
// gives it a start and end, and pieces marked with @@ are joined.
std::vector<TimestampedSegment> ParaformerManager::buildSegments(const mlcore::MultiArray& logits, int k,
                                                                 const std::vector<float>& alphas,
                                                                 const std::vector<float>& samples) {
  std::vector<std::string> token;
  for (int id : bestIds(logits, k)) {
    if (id < 3) continue;
    // Ids without vocabulary text are left out before counting, so token can be shorter than k,
    // and the firings are matched to this smaller count.
    auto it = models_.vocabulary.find(id);
    if (it != models_.vocabulary.end() && !it->second.empty()) token.push_back(it->second);
  }
  if (token.empty()) return {};

  std::vector<float> pesi;
  // Three entries per encoder frame make a grid of 0.02 seconds, so one frame covers 0.06.
  for (float a : alphas) pesi.insert(pesi.end(), 3, a);
  pesi.push_back(ParaformerConfig::tailThreshold);
  // Just under 1 because, after the scaling below, the last firing depends on the sum ending at a
  // whole number, which float rounding could leave slightly short.
  constexpr float soglia = 0.9999f;
  auto fuochi = firePositions(pesi, soglia);
  // One firing more than the tokens is wanted, and scaling the weights to that sum gets it. With
  // four alphas of 0.5 and two tokens the sum is 6.45, the scale 3 / 6.45, and the firings fall at
  // entries 4, 8 and 12, or 0.08, 0.16 and 0.24 seconds.
  if (fuochi.size() != token.size() + 1) {
    float somma = 0;
    for (float x : pesi) somma += x;
    const float scala = static_cast<float>(token.size() + 1) / std::max(somma, 0.000001f);
    for (float& x : pesi) x *= scala;
    fuochi = firePositions(pesi, soglia);
    if (fuochi.size() < 2) return {};
  }
  std::vector<double> t;
  for (int f : fuochi) t.push_back(f * 0.02);

  const auto e = movingAverage(frameRms(samples, 16000, 0.01), 3);
  // The quietest tenth of the frames sets the noise level, and 2.5 times that counts as loud; the
  // floor of 0.0001 keeps all-zero audio from having a zero threshold.
  const float theta = e.empty() ? 0.0001f : std::max(percentile(e, 0.1f) * 2.5f, 0.0001f);
  // The last firing starts no token, hence the minus one, which cannot wrap because at least two
  // firings exist here.
  const std::size_t m = std::min(t.size() - 1, token.size());
  double tipico = 0.3;
  if (m >= 2) {
    std::vector<float> salti;
    for (std::size_t j = 0; j + 1 < m; ++j) salti.push_back(static_cast<float>(t[j + 1]) - static_cast<float>(t[j]));
    tipico = percentile(salti, 0.5f);
  }
  const double lungo = 2 * tipico;
  const double totale = static_cast<double>(samples.size()) / 16000.0;
  double ultimaFine = 0;

  struct Grezzo {
    std::string testo;
    double inizio, fine;
  };
  std::vector<Grezzo> grezzi;
  const auto ne = static_cast<std::int64_t>(e.size());
  for (std::size_t j = 0; j < m; ++j) {
    const double fuoco = t[j];
    // The last token has no next firing to measure against, so it gets twice the median gap, at
    // least 0.4 seconds, cut at the end of the audio.
    const double ampiezza = j + 1 < m ? t[j + 1] - fuoco : std::min(std::max(0.4, lungo), totale - fuoco);
    // The search starts where the previous token ended and runs past the next firing: a firing at
    // 0.5 with a gap of 0.2 searches up to 0.95 seconds.
    const double fineRicerca = std::min(fuoco + 1.5 * ampiezza + 0.15, totale);
    std::vector<std::pair<std::int64_t, std::int64_t>> tratti;
    if (!e.empty() && fineRicerca > ultimaFine) {
      const auto lo = std::max<std::int64_t>(static_cast<std::int64_t>(ultimaFine / 0.01), 0);
      const auto hi = std::min(std::max(static_cast<std::int64_t>(fineRicerca / 0.01), lo), ne - 1);
      if (lo < ne)
        for (std::int64_t i = lo; i <= hi;) {
          if (e[static_cast<std::size_t>(i)] > theta) {
            std::int64_t r = i;
            while (r <= hi && e[static_cast<std::size_t>(r)] > theta) ++r;
            // Loud runs under three frames, or 30 milliseconds, are too short to hold a token; the
            // stored pair is inclusive at both ends.
            if (r - i >= 3) tratti.emplace_back(i, r - 1);
            i = r;
          } else {
            ++i;
          }
        }
    }
    if (!tratti.empty()) {
      const auto c = static_cast<std::int64_t>(fuoco / 0.01);
      auto scelto = tratti.front();
      // Picks the run whose middle is nearest the firing, comparing doubled middles to stay in
      // integers. For a firing at frame 50, runs 40-46 and 52-60 are 14 and 12 away, so the second
      // wins; a tie keeps the earlier run.
      for (const auto& x : tratti)
        if (std::llabs(x.first + x.second - 2 * c) < std::llabs(scelto.first + scelto.second - 2 * c)) scelto = x;
      grezzi.push_back({token[j], scelto.first * 0.01, scelto.second * 0.01});
      ultimaFine = scelto.second * 0.01;
    } else {
      // With no loud run the token follows straight on from the previous one for its gap, at least
      // 0.1 seconds: after an end at 0.60, a gap of 0.05 gives 0.60 to 0.70.
      const double fine = std::min(ultimaFine + std::max(ampiezza, 0.1), totale);
      grezzi.push_back({token[j], ultimaFine, fine});
      ultimaFine = fine;
    }
  }

  std::vector<TimestampedSegment> r;
  for (std::size_t i = 0; i < grezzi.size(); ++i) {
    auto [testo, inizio, fine] = grezzi[i];
    // A trailing @@ means the word goes on in the next token, so "he@@" and "llo" become "hello"
    // with the first start and the second end. Advancing i here consumes the joined piece, and the
    // loop repeats if that piece ends in @@ too. On the last token the marker is simply removed.
    while (testo.ends_with("@@")) {
      testo.resize(testo.size() - 2);
      if (i + 1 < grezzi.size()) {
        ++i;
        testo += senzaSegnoParaformer(grezzi[i].testo);
        fine = grezzi[i].fine;
      }
    }
    testo = senzaSegnoParaformer(std::move(testo));
    // A token that held nothing but the mark is empty by now and gives no segment.
    if (!testo.empty()) r.push_back({std::max(inizio, 0.0), fine, std::move(testo)});
  }
  return r;
}

}  // namespace sonetrakit
