/*
 * Builds the function that takes one window of samples to a decoded hypothesis. The samples go
 * through the preprocessor, then, unless it is fused in, through an encoder picked by mel length,
 * and the encoder's output and length go to the decode function with the window's offsets and the
 * caller's decoder state. Between models the features travel as immutable providers: each helper
 * returns the one it got when nothing needs changing, or a new one with the changed entry. The
 * returned function owns a snapshot of the manager's settings, so it can be called after the
 * manager is gone.
 */
#include "Sonetrakit/Tdt/WindowInference.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Sonetrakit/CoreMLSupport/MLArrayCache.hpp"
#include "Sonetrakit/Tdt/TdtDecoderV3.hpp"

namespace sonetrakit {

namespace mlc = piattaforma::mlcore;

namespace {

// Gives null when the feature is absent, so callers test just the pointer.
std::shared_ptr<mlc::MultiArray> arrayDiFinestra(const FeatureProviderRef& p, const std::string& nome) {
  auto v = p->featureValue(nome);
  return v ? v->multiArray() : nullptr;
}

// Gathers the features into a map so that one entry can be replaced while the provider itself,
// which others may hold, stays as it was.
std::map<std::string, mlc::FeatureValue> copiaFinestra(const FeatureProviderRef& p) {
  std::map<std::string, mlc::FeatureValue> d;
  for (const auto& n : p->featureNames())
    if (auto v = p->featureValue(n)) d.emplace(n, *v);
  return d;
}

std::string elencoFinestra(const std::set<std::string>& nomi) {
  std::string t;
  for (const auto& n : nomi) t += (t.empty() ? "" : ", ") + n;
  return t;
}

}  // namespace

FeatureProviderRef prepareEncoderInput(const mlc::Model& encoder, const FeatureProviderRef& output,
                                       const FeatureProviderRef& fallback) {
  const auto& richiesti = encoder.description().inputs;
  // The usual case needs no new provider: the output goes on as it is, with any extra features it
  // carries.
  if (std::all_of(richiesti.begin(), richiesti.end(),
                  [&](const auto& d) { return output->featureValue(d.name).has_value(); }))
    return output;
  std::map<std::string, mlc::FeatureValue> d;
  for (const auto& r : richiesti) {
    auto v = output->featureValue(r.name);
    // The preprocessor's output wins when both have the name; the fallback fills gaps only.
    if (!v) v = fallback->featureValue(r.name);
    if (!v)
      throw ASRError::processingFailed("Missing required encoder input: " + r.name + ". Available inputs: " +
                                       elencoFinestra(output->featureNames()) + ", fallback inputs: " +
                                       elencoFinestra(fallback->featureNames()));
    d.emplace(r.name, *v);
  }
  return std::make_shared<mlc::DictionaryFeatureProvider>(std::move(d));
}

FeatureProviderRef sliceMel(const FeatureProviderRef& p, std::int64_t frames) {
  const auto mel = arrayDiFinestra(p, "mel");
  // Nothing to cut when there is no mel, it is not three-dimensional or it already has this
  // length: the provider goes back unchanged.
  if (!mel || mel->shape().size() != 3 || mel->shape()[2] == frames) return p;
  const auto& s = mel->shape();
  // This only shortens: 1200 frames can become 1000, but 800 cannot, since no padding is made
  // here. The copy below also relies on a batch of one and on 4-byte floats.
  if (s[0] != 1 || s[2] < frames || mel->dataType() != mlc::DataType::Float32) {
    std::string forma = "[";
    for (std::size_t i = 0; i < s.size(); ++i) forma += (i ? ", " : "") + std::to_string(s[i]);
    throw ASRError::processingFailed("Cannot slice mel " + forma + "] of type " +
                                     std::to_string(static_cast<int>(mel->dataType())) + " to " +
                                     std::to_string(frames) + " frames");
  }
  auto nuovo = mlc::MultiArray::make({1, s[1], frames}, mlc::DataType::Float32);
  const auto* sorgente = static_cast<const float*>(mel->data());
  auto* dest = static_cast<float*>(nuovo->data());
  // Strides count elements, not bytes. With strides of 1 between channels and 80 between frames,
  // channel 2 of frame 3 is read at 2 * 1 + 3 * 80 = 242; the new array is written densely,
  // channel by channel.
  const auto riga = mel->strides()[1], passo = mel->strides()[2];
  for (std::int64_t c = 0; c < s[1]; ++c) {
    // Adjacent frames let a whole channel be copied at once; otherwise each value is picked out by
    // its stride.
    if (passo == 1) {
      std::memcpy(dest + c * frames, sorgente + c * riga, static_cast<std::size_t>(frames) * sizeof(float));
    } else {
      for (std::int64_t t = 0; t < frames; ++t) dest[c * frames + t] = sorgente[c * riga + t * passo];
    }
  }
  auto d = copiaFinestra(p);
  // The map already holds the old "mel", which a plain emplace would keep.
  d.insert_or_assign("mel", mlc::FeatureValue::make(nuovo));
  return std::make_shared<mlc::DictionaryFeatureProvider>(std::move(d));
}

FeatureProviderRef useFullMelLength(const FeatureProviderRef& p) {
  const auto mel = arrayDiFinestra(p, "mel");
  const auto lunghezza = arrayDiFinestra(p, "mel_length");
  if (!mel || !lunghezza || mel->shape().size() != 3) return p;
  // A fresh array of the same shape and type, because the old one still belongs to the provider
  // passed in.
  auto nuovo = mlc::MultiArray::make(lunghezza->shape(), lunghezza->dataType());
  nuovo->setAtOffset(0, static_cast<double>(mel->shape()[2]));
  auto d = copiaFinestra(p);
  d.insert_or_assign("mel_length", mlc::FeatureValue::make(nuovo));
  return std::make_shared<mlc::DictionaryFeatureProvider>(std::move(d));
}

std::pair<int, int> decoderGeometry(AsrModelVersion v) {
  switch (v) {
    case AsrModelVersion::v2:
      return {1024, 1024};
    case AsrModelVersion::tdtCtc110m:
      return {1024, 512};
    case AsrModelVersion::tdtJa:
      return {3072, 1024};
    // Reached by v3 to vask3Clean, the same versions isV3Family accepts. A new version that needs
    // other sizes must get its own case, or it silently takes these.
    default:
      return {8192, 1024};
  }
}

AsrManager::WindowInference modelWindowInference(TdtModelSet models, TdtDecode decode, const AsrManager& manager) {
  // What the stage reads of the manager is its own: a copied manager (a worker
  // of the chunk processor) outlives no one it points to.
  struct DelGestore {
    ASRConfig config;
    std::set<int> punctuationTokenIds;
    std::shared_ptr<const std::map<int, std::string>> vocabulary;
    AppLogger logger;
  };
  // Taken once, when the stage is built: later changes to the manager don't reach it. Copies of
  // the returned function share this one snapshot, vocabulary included.
  auto g = std::make_shared<const DelGestore>(
      DelGestore{manager.config, manager.punctuationTokenIds,
                 std::make_shared<const std::map<int, std::string>>(manager.vocabulary), manager.logger});
  return [models = std::move(models), decode = std::move(decode), g = std::move(g)](
             const AsrManager::WindowRequest& r, const AsrManager::WindowLengths& l, InferenceLengthPolicy policy,
             TdtDecoderState& state) -> AsrManager::WindowResult {
    const auto& manager = *g;
    FeatureProviderRef ingresso = AsrManager::preparePreprocessorInput(r.samples, l.audioLength);
    // The audio array was borrowed from the shared cache: handed back on every way out.
    struct Restituzione {
      std::shared_ptr<mlc::MultiArray> a;
      ~Restituzione() { MLArrayCache::shared().returnArray(std::move(a)); }
    } restituzione{arrayDiFinestra(ingresso, "audio_signal")};
    // Checked after the guard exists, so even this early exit hands the audio array back.
    if (!models.preprocessorModel) throw ASRError::notInitialized();
    FeatureProviderRef uscita = models.preprocessorModel->predict(*ingresso);
    // Without a separate encoder, the preprocessor's own output must already hold "encoder" and
    // "encoder_length".
    if (models.encoderModel) {
      const auto melLength = arrayDiFinestra(uscita, "mel_length");
      // An unknown length counts as the largest possible, so that no ordinary rung claims to cover
      // it and the full encoder runs.
      const std::int64_t lunghezzaMel = melLength ? static_cast<std::int64_t>(melLength->atOffset(0))
                                                  : std::numeric_limits<std::int64_t>::max();
      const EncoderLadderFunction* gradino = nullptr;
      // The first rung that fits is taken, so it is the shortest only if the ladder is in
      // ascending order. With rungs of 500 and 1000 frames, a mel length of 700 picks 1000, and
      // 1200 falls through to the full encoder.
      for (const auto& rung : models.encoderLadder)
        if (rung.melFrames >= lunghezzaMel) {
          gradino = &rung;
          break;
        }
      const auto& encoder = gradino ? *gradino->model : *models.encoderModel;
      auto e = prepareEncoderInput(encoder, uscita, ingresso);
      // Must come before the full-length step, which reads the mel's time size: for a length of
      // 700 on a 1000-frame rung, encoderFull then reports 1000, not the uncut size.
      if (gradino) e = sliceMel(e, gradino->melFrames);
      if (policy.contains(InferenceLengthPolicy::encoderFull)) e = useFullMelLength(e);
      uscita = encoder.predict(*e);
    }
    const auto encoderOut = arrayDiFinestra(uscita, "encoder");
    if (!encoderOut) throw ASRError::processingFailed("Invalid encoder output");
    const auto encoderLength = arrayDiFinestra(uscita, "encoder_length");
    if (!encoderLength) throw ASRError::processingFailed("Invalid encoder output length");
    if (!models.decoderModel || !models.jointModel) throw ASRError::notInitialized();

    TdtDecodeArguments a;
    a.encoderOutput = encoderOut;
    // Two lengths go to the decoder: this one as the encoder reports it, and actualFrames as the
    // caller worked it out for the window.
    a.encoderSequenceLength = static_cast<int>(encoderLength->atOffset(0));
    a.actualFrames = l.decodableFrames;
    a.decoderModel = models.decoderModel;
    a.jointModel = models.jointModel;
    a.contextFrameAdjustment = r.contextFrameAdjustment;
    a.isLastChunk = r.isLastChunk;
    a.globalFrameOffset = r.globalFrameOffset;
    a.punctuationTokenIds = manager.punctuationTokenIds;
    a.keepFromGlobalFrame = r.keepFromGlobalFrame;
    a.startFrameOverride = r.startFrameOverride;
    a.config = manager.config;
    const auto [blank, hidden] = decoderGeometry(models.version);
    // Only this window's copy of the config changes; the loaded version decides both values,
    // whatever the manager's config held.
    a.config.tdtConfig.blankId = blank;
    a.config.encoderHiddenSize = hidden;
    if (isV3Family(models.version)) {
      a.language = r.language;
      // A raw pointer into the snapshot, valid during the call because the running function holds
      // it. Other versions leave it null and the language unset.
      a.vocabulary = manager.vocabulary.get();
    } else if (r.language && models.version == AsrModelVersion::tdtJa) {
      manager.logger.debug(
          "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports Latin/Cyrillic only; Japanese "
          "output is always kept.");
    } else if (r.language) {
      manager.logger.debug(
          "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is " +
          caseName(models.version) + ".");
    }
    return {decode(a, state), a.encoderSequenceLength};
  };
}

AsrManager::WindowInference modelWindowInference(TdtModelSet models, const AsrManager& manager) {
  // Passes the manager on by reference just for the snapshot; nothing keeps that reference
  // afterwards.
  return modelWindowInference(std::move(models), TdtDecoderV3::decodeStage(), manager);
}

}  // namespace sonetrakit
