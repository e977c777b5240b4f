/*
 * Turns encoder output into token ids by walking its frames and asking the models for one token at
 * a time. decode() cuts out a frame, runs either the fused model or the separate decoder and joint
 * models, and gets back a token with the recurrent state that would follow it. The step methods
 * are const, so decode() alone decides whether that state is adopted. What it adopts stays in the
 * object, and the next call continues from it until reset() is called.
 */
#include "Sonetrakit/Streaming/RnntDecoder.hpp"

#include <algorithm>

#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"

namespace sonetrakit {

namespace {

// An absent output and one that holds no multi-array are treated alike: both throw, with the
// output's name in the error.
std::shared_ptr<mlcore::MultiArray> rnntUscita(const mlcore::FeatureProvider& out, const std::string& nome) {
  auto v = out.featureValue(nome);
  if (!v || !v->multiArray()) throw RnntDecoderError::missingOutput(nome);
  return v->multiArray();
}

std::shared_ptr<mlcore::MultiArray> rnntIntero(std::int32_t v, std::vector<std::int64_t> shape) {
  auto a = mlcore::MultiArray::make(std::move(shape), mlcore::DataType::Int32);
  static_cast<std::int32_t*>(a->data())[0] = v;
  return a;
}

}  // namespace

RnntDecoder::RnntDecoder(std::shared_ptr<const mlcore::Model> decoderModel,
                         std::shared_ptr<const mlcore::Model> jointModel,
                         std::shared_ptr<const mlcore::Model> fusedModel)
    : decoderModel_(std::move(decoderModel)), jointModel_(std::move(jointModel)), fusedModel_(std::move(fusedModel)) {
  // Establishes the zero state and start token that decoderInputs() reads, so decode() can be
  // called straight after construction.
  reset();
}

void RnntDecoder::reset() {
  hState_ = makeZeroState(layers, hiddenSize);
  cState_ = makeZeroState(layers, hiddenSize);
  // The blank id doubles as the start symbol, fed as the previous token while nothing has been
  // emitted yet.
  lastToken_ = blankId;
}

std::shared_ptr<mlcore::MultiArray> RnntDecoder::makeZeroState(std::int64_t l, std::int64_t hidden) {
  return EncoderCacheManager::makeZeroArray({l, 1, hidden}, mlcore::DataType::Float32);
}

std::shared_ptr<mlcore::MultiArray> RnntDecoder::encoderFrame(const mlcore::MultiArray& encoder, std::int64_t t) {
  const auto d = encoder.shape().at(1);
  auto f = mlcore::MultiArray::make({1, d, 1}, mlcore::DataType::Float32);
  auto* out = static_cast<float*>(f->data());
  // Reads go through the strides because the source's elements need not be adjacent in memory,
  // while the result is written densely. Channel i of frame t is at s1 * i + s2 * t.
  const auto s1 = encoder.strides().at(1), s2 = encoder.strides().at(2);
  for (std::int64_t i = 0; i < d; ++i) out[i] = static_cast<float>(encoder.atOffset(s1 * i + s2 * t));
  return f;
}

std::shared_ptr<mlcore::MultiArray> RnntDecoder::lastDecoderStep(const std::shared_ptr<mlcore::MultiArray>& x) {
  // An array that is not three-dimensional, or has fewer than two steps, is returned as the same
  // object without a copy. With three steps, the loop below reads step 2 for each channel.
  if (x->shape().size() != 3 || x->shape()[2] < 2) return x;
  const auto h = x->shape()[1], u = x->shape()[2];
  auto f = mlcore::MultiArray::make({1, h, 1}, mlcore::DataType::Float32);
  auto* out = static_cast<float*>(f->data());
  const auto s1 = x->strides()[1], s2 = x->strides()[2];
  for (std::int64_t i = 0; i < h; ++i) out[i] = static_cast<float>(x->atOffset(s1 * i + s2 * (u - 1)));
  return f;
}

std::map<std::string, mlcore::FeatureValue> RnntDecoder::decoderInputs(bool withLength) const {
  std::map<std::string, mlcore::FeatureValue> in{{"targets", mlcore::FeatureValue::make(rnntIntero(lastToken_, {1, 1}))},
                                                 {"h_in", mlcore::FeatureValue::make(hState_)},
                                                 {"c_in", mlcore::FeatureValue::make(cState_)}};
  // The two-model path passes a length of 1 to match the single target; the fused path leaves this
  // input out.
  if (withLength) in["target_length"] = mlcore::FeatureValue::make(rnntIntero(1, {1}));
  return in;
}

RnntDecoder::Step RnntDecoder::decoderJointStep(const std::shared_ptr<mlcore::MultiArray>& frame) const {
  auto dec = decoderModel_->predict(mlcore::DictionaryFeatureProvider(decoderInputs(true)));
  auto passo = lastDecoderStep(rnntUscita(*dec, "decoder"));
  auto joint = jointModel_->predict(mlcore::DictionaryFeatureProvider(
      {{"encoder_step", mlcore::FeatureValue::make(frame)}, {"decoder_step", mlcore::FeatureValue::make(passo)}}));
  auto token = rnntUscita(*joint, "token_id");
  auto h = rnntUscita(*dec, "h_out");
  auto c = rnntUscita(*dec, "c_out");
  return {static_cast<std::int32_t>((*token)[0]), h, c};
}

RnntDecoder::Step RnntDecoder::fusedStep(const std::shared_ptr<mlcore::MultiArray>& frame) const {
  auto in = decoderInputs(false);
  in["encoder_step"] = mlcore::FeatureValue::make(frame);
  auto out = fusedModel_->predict(mlcore::DictionaryFeatureProvider(std::move(in)));
  auto token = rnntUscita(*out, "token_id");
  auto h = rnntUscita(*out, "h_out");
  auto c = rnntUscita(*out, "c_out");
  return {static_cast<std::int32_t>((*token)[0]), h, c};
}

RnntDecoder::DecodeResult RnntDecoder::decode(const mlcore::MultiArray& encoderOutput, std::int64_t startFrame,
                                              std::optional<std::int64_t> frameLimit) {
  DecodeResult r;
  const auto t = encoderOutput.shape().at(2);
  const auto fine = frameLimit ? std::min(t, *frameLimit) : t;
  for (auto f = startFrame; f < fine; ++f) {
    auto frame = encoderFrame(encoderOutput, f);
    // One frame may yield up to maxSymbolsPerStep tokens. The cap ensures that the loop moves on
    // even if the model never answers blank.
    for (int s = 0; s < maxSymbolsPerStep; ++s) {
      const auto passo = fusedModel_ ? fusedStep(frame) : decoderJointStep(frame);
      // Tested before anything is stored, so the end token reaches neither the result nor the
      // carried state, and the chunk's remaining frames are not decoded.
      if (passo.token == eouId) {
        r.eouDetected = true;
        return r;
      }
      // A blank moves on to the next frame and discards the returned state, so the prediction
      // network advances only on emitted tokens.
      if (passo.token == blankId) break;
      r.tokenIds.push_back(passo.token);
      r.tokenFrames.push_back(f);
      lastToken_ = passo.token;
      hState_ = passo.h;
      cState_ = passo.c;
    }
  }
  return r;
}

}  // namespace sonetrakit
