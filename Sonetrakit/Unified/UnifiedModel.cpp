/*
 * Carries audio through the unified models: samples become normalised mel arrays, the feature
 * providers hand arrays to the networks by name, and the greedy decoder turns encoder frames into
 * tokens. The windower decides which span of a stream to encode next and how many look-ahead
 * frames it holds. Decoder and windower keep their position between calls, so windows must come in
 * stream order and both need a reset before another stream. The extractor also remembers its
 * previous window, but compares the samples before reusing a frame.
 */
#include "Sonetrakit/Unified/UnifiedModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;

namespace {
// A null array becomes an absent feature rather than a value wrapping null.
std::optional<ml::FeatureValue> valore(const UnifiedArray& a) {
  if (!a) return std::nullopt;
  return ml::FeatureValue::make(a);
}
UnifiedArray arrayDi(const ml::FeatureProvider& p, const char* nome) {
  auto v = p.featureValue(nome);
  return v ? v->multiArray() : nullptr;
}
}  // namespace

// Centred framing gives one frame more than the whole hops: 122880 samples make 122880 / 160 + 1 =
// 769. The 160 here, the hop option below and the hopLength field must stay equal, or frame counts
// and reuse offsets drift apart.
UnifiedMelExtractor::UnifiedMelExtractor(std::int64_t bande, std::int64_t campioniFinestra)
    : nMels(bande), windowSamples(campioniFinestra), totalFrames(campioniFinestra / 160 + 1) {
  AudioMelSpectrogram::Options o;
  o.sampleRate = 16000;
  o.nFFT = 512;
  o.hopLength = 160;
  o.winLength = 400;
  o.preemph = 0.97f;
  o.logFloor = 5.9604645e-8f;
  o.logFloorMode = AudioMelLogFloorMode::additive;
  o.nMels = static_cast<int>(bande);
  o.padTo = 1;
  o.windowPeriodic = false;
  mel = std::make_shared<AudioMelSpectrogram>(o);
}

std::pair<UnifiedArray, UnifiedArray> UnifiedMelExtractor::extract(const std::vector<float>& samples,
                                                                   std::int64_t validCount) const {
  return normalised(mel->computeFlat(samples, AudioMelPaddingMode::center, static_cast<int>(totalFrames), 0.0f).values,
                    validCount);
}

std::pair<UnifiedArray, UnifiedArray> UnifiedMelExtractor::extractFollowing(const std::vector<float>& samples,
                                                                            std::int64_t validCount,
                                                                            std::int64_t firstSample) {
  // With nothing to compare, the remembered window is dropped so that a later call cannot match
  // against it.
  if (samples.empty() || totalFrames <= 0) {
    previous_.reset();
    return extract(samples, validCount);
  }
  auto prepared = mel->preparedSignal(samples.data(), samples.size(), AudioMelPaddingMode::center, 0.0f);
  const auto bande = static_cast<std::size_t>(nMels);
  std::vector<float> frames(bande * static_cast<std::size_t>(totalFrames), 0.0f);
  const std::int64_t spostamento = previous_ ? firstSample - previous_->firstSample : -1;
  // Reuse needs a forward shift of whole hops between windows of equal prepared length. A shift of
  // 16640 samples is 104 hops, so frame f here was frame f + 104 before.
  const bool confrontabile =
      previous_ && spostamento >= 0 && spostamento % hopLength == 0 && previous_->prepared.size() == prepared.size();
  const auto lunghezza = static_cast<std::int64_t>(prepared.size());
  for (std::int64_t f = 0; f < totalFrames; ++f) {
    float* out = frames.data() + static_cast<std::size_t>(f) * bande;
    if (confrontabile) {
      // The same frame of the previous window, when every sample it reads is the same.
      const auto [inizio, quanti] = mel->frameSpan(f, prepared.size());
      const std::int64_t g = f + spostamento / hopLength;
      // The length test leaves out frames that do not span a full analysis window, and the bound
      // keeps the read inside the previous signal; both must precede memcmp. Comparing prepared
      // samples bit for bit means that frames altered by preparation at a window's edge are
      // computed afresh.
      if (g < totalFrames && quanti == mel->winLength() && inizio + spostamento + quanti <= lunghezza &&
          std::memcmp(prepared.data() + inizio, previous_->prepared.data() + inizio + spostamento,
                      static_cast<std::size_t>(quanti) * sizeof(float)) == 0) {
        const float* da = previous_->frames.data() + static_cast<std::size_t>(g) * bande;
        std::copy(da, da + bande, out);
        continue;
      }
    }
    mel->frameOfPrepared(prepared, f, out);
  }
  // The frames are kept before normalisation, because mean and deviation belong to one window and
  // would be wrong for the next.
  previous_ = PreviousWindow{firstSample, std::move(prepared), frames};
  return normalised(std::move(frames), validCount);
}

std::pair<UnifiedArray, UnifiedArray> UnifiedMelExtractor::normalised(std::vector<float> v,
                                                                      std::int64_t validCount) const {
  // Only whole hops of real audio count. A full window of 122880 samples has 768 valid frames out
  // of 769, so the last is zeroed; fewer than 160 real samples give an all-zero mel and length 0.
  const std::int64_t validi = std::min(totalFrames, validCount / hopLength);
  if (validi <= 0) {
    std::fill(v.begin(), v.end(), 0.0f);
  } else {
    // Statistics over the real frames only: the padding never moves them.
    for (std::int64_t b = 0; b < nMels; ++b) {
      double somma = 0;
      for (std::int64_t f = 0; f < validi; ++f) somma += v[static_cast<std::size_t>(f * nMels + b)];
      const double media = somma / static_cast<double>(validi);
      double quadrati = 0;
      for (std::int64_t f = 0; f < validi; ++f) {
        const double d = v[static_cast<std::size_t>(f * nMels + b)] - media;
        quadrati += d * d;
      }
      // This is the sample variance, dividing by n - 1; a single valid frame divides by 1 instead
      // of 0. The small term added to the deviation keeps a constant band from dividing by zero.
      const double varianza = quadrati / static_cast<double>(validi > 1 ? validi - 1 : 1);
      const double scala = std::sqrt(varianza) + 0.00001;
      for (std::int64_t f = 0; f < totalFrames; ++f) {
        auto& x = v[static_cast<std::size_t>(f * nMels + b)];
        x = f < validi ? static_cast<float>((x - media) / scala) : 0.0f;
      }
    }
  }
  auto a = ml::MultiArray::make({1, nMels, totalFrames}, ml::DataType::Float32);
  auto* d = static_cast<float*>(a->data());
  // The working buffer is frame by frame, the model's array band by band, so this copy transposes.
  for (std::int64_t f = 0; f < totalFrames; ++f)
    for (std::int64_t b = 0; b < nMels; ++b) d[b * totalFrames + f] = v[static_cast<std::size_t>(f * nMels + b)];
  auto n = ml::MultiArray::make({1}, ml::DataType::Int32);
  n->setLinear(0, static_cast<double>(validi > 0 ? validi : 0));
  return {a, n};
}

std::set<std::string> UnifiedEncoderFeatureProvider::featureNames() const {
  // The prompt is listed only when one was supplied, keeping the names in step with what
  // featureValue can return.
  if (promptId) return {"mel", "mel_length", "prompt_id"};
  return {"mel", "mel_length"};
}
std::optional<ml::FeatureValue> UnifiedEncoderFeatureProvider::featureValue(const std::string& name) const {
  if (name == "mel") return valore(mel);
  if (name == "mel_length") return valore(melLength);
  if (name == "prompt_id") return valore(promptId);
  return std::nullopt;
}

std::set<std::string> UnifiedDecoderFeatureProvider::featureNames() const {
  return {"targets", "target_length", "h_in", "c_in"};
}
std::optional<ml::FeatureValue> UnifiedDecoderFeatureProvider::featureValue(const std::string& name) const {
  if (name == "targets") return valore(targets);
  if (name == "target_length") return valore(targetLength);
  if (name == "h_in") return valore(hIn);
  if (name == "c_in") return valore(cIn);
  return std::nullopt;
}

std::set<std::string> UnifiedJointDecisionFeatureProvider::featureNames() const {
  return {"encoder_step", "decoder_step"};
}
std::optional<ml::FeatureValue> UnifiedJointDecisionFeatureProvider::featureValue(const std::string& name) const {
  if (name == "encoder_step") return valore(encoderStep);
  if (name == "decoder_step") return valore(decoderStep);
  return std::nullopt;
}

UnifiedRnntDecoder::UnifiedRnntDecoder(UnifiedModelRef decoderModel, UnifiedModelRef jointDecisionModel,
                                       UnifiedConfig config)
    : decoderModel_(std::move(decoderModel)), jointDecisionModel_(std::move(jointDecisionModel)),
      config_(std::move(config)) {
  // Checked before reset() narrows the index to 32 bits; a truncated blank could equal a real
  // token.
  if (config_.blankIdx < std::numeric_limits<std::int32_t>::min() ||
      config_.blankIdx > std::numeric_limits<std::int32_t>::max())
    throw std::invalid_argument("blank index does not fit 32 bits");
  reset();
}

// New arrays replace the old ones, so a state obtained earlier through hState() is not
// overwritten. The blank serves as the start token.
void UnifiedRnntDecoder::reset() {
  hState_ = ml::MultiArray::make({config_.decoderLayers, 1, config_.decoderHidden}, ml::DataType::Float32);
  cState_ = ml::MultiArray::make({config_.decoderLayers, 1, config_.decoderHidden}, ml::DataType::Float32);
  lastToken_ = static_cast<std::int32_t>(config_.blankIdx);
}

UnifiedRnntDecoder::Step UnifiedRnntDecoder::step(std::int32_t token, const UnifiedArray& h,
                                                  const UnifiedArray& c) const {
  auto targets = ml::MultiArray::make({1, 1}, ml::DataType::Int32);
  targets->setLinear(0, token);
  auto lunghezza = ml::MultiArray::make({1}, ml::DataType::Int32);
  lunghezza->setLinear(0, 1);
  auto out = decoderModel_->predict(UnifiedDecoderFeatureProvider(h, c, targets, lunghezza));
  Step s{arrayDi(*out, "decoder"), arrayDi(*out, "h_out"), arrayDi(*out, "c_out")};
  if (!s.output || !s.h || !s.c) throw ASRError::processingFailed("Unified decoder failed");
  return s;
}

// The stored state is the one before lastToken_ was fed, so each call first replays that token to
// rebuild the prediction. After emitting A then B, the members hold the state following A, with B
// as last token. All work is on locals until the loop ends.
std::vector<UnifiedRnntDecoder::Emission> UnifiedRnntDecoder::decode(const ml::MultiArray& e, std::int64_t start,
                                                                     std::int64_t end, std::int64_t frameOffset) {
  if (end < start) throw std::invalid_argument("decode end before start");
  auto primo = step(lastToken_, hState_, cState_);
  std::int32_t token = lastToken_;
  UnifiedArray hPrima = hState_, cPrima = cState_, hDopo = primo.h, cDopo = primo.c;
  UnifiedArray previsione = primo.output;
  std::vector<Emission> emissioni;
  const std::int64_t canali = e.shape().size() > 1 ? e.shape()[1] : 0;
  for (std::int64_t t = start; t < end; ++t) {
    auto colonna = ml::MultiArray::make({1, canali, 1}, ml::DataType::Float32);
    auto* dc = static_cast<float*>(colonna->data());
    for (std::int64_t i = 0; i < canali; ++i) dc[i] = static_cast<float>(e.get({0, i, t}));
    // A blank moves on to the next frame and leaves the prediction untouched. The cap ends a frame
    // that keeps yielding tokens, which could otherwise loop forever.
    for (std::int64_t s = 0; s < config_.maxSymbolsPerFrame; ++s) {
      auto r = jointDecisionModel_->predict(UnifiedJointDecisionFeatureProvider(colonna, previsione));
      auto id = arrayDi(*r, "token_id");
      if (!id || id->count() < 1) throw ASRError::processingFailed("Unified joint decision missing token_id");
      const auto scelto = static_cast<std::int32_t>((*id)[0]);
      if (scelto == config_.blankIdx) break;
      auto p = arrayDi(*r, "token_prob");
      // A missing probability is tolerated as 0, unlike a missing token_id, which throws.
      const float prob = p && p->count() > 0 ? static_cast<float>((*p)[0]) : 0.0f;
      emissioni.push_back({scelto, t + frameOffset, prob});
      // Saved before the step advances hDopo and cDopo, so that the pair stays one token behind.
      hPrima = hDopo;
      cPrima = cDopo;
      auto n = step(scelto, hDopo, cDopo);
      previsione = n.output;
      hDopo = n.h;
      cDopo = n.c;
      token = scelto;
    }
  }
  lastToken_ = token;
  hState_ = hPrima;
  cState_ = cPrima;
  return emissioni;
}

// consumedSamples is the end of the last window, look-ahead included. With 13 + 13 frames of 1280
// samples the first window ends at 33280 and later ones 16640 further on. When isFinal is set,
// call until nullopt: 40000 samples give a window ending at 33280, then a last one ending at
// 40000.
std::optional<UnifiedStreamingWindower::Window> UnifiedStreamingWindower::nextWindow(std::int64_t n, bool isFinal) {
  if (finalFlushEmitted) return std::nullopt;
  std::int64_t obiettivo = consumedSamples + config.chunkFrames * config.frameSamples;
  if (consumedSamples == 0) obiettivo += config.rightFrames * config.frameSamples;
  std::int64_t fine = 0;
  if (n >= obiettivo) {
    fine = obiettivo;
  } else if (!isFinal) {
    return std::nullopt;
  } else if (consumedSamples < n || (consumedSamples == n && n > 0)) {
    fine = n;
  } else {
    return std::nullopt;
  }
  const bool ultima = isFinal && fine >= n;
  if (ultima) finalFlushEmitted = true;
  std::int64_t inizio = std::max<std::int64_t>(0, fine - config.windowSamples());
  // Rounding the start up keeps it on a frame boundary without exceeding the window size. A final
  // end at 140000 gives 17120, rounded to 17920, which is frame 14.
  inizio = (inizio + config.frameSamples - 1) / config.frameSamples * config.frameSamples;
  consumedSamples = fine;
  return Window{inizio, fine, inizio / config.frameSamples, ultima ? 0 : config.rightFrames};
}

}  // namespace sonetrakit
