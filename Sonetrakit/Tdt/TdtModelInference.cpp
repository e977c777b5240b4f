/*
 * Moves data between the model arrays and the decoding loop, checking shapes and types on the way.
 * A view over the encoder output finds which axis is hidden and which is time, then copies single
 * frames out; the prediction output is copied likewise into a fixed-layout step array. Both steps
 * sit in arrays that the joint input provider hands to the model. A joint run therefore needs the
 * decoder step filled beforehand, while it copies the encoder frame itself. Its outputs are read
 * back into a plain decision value, with candidate lists on request.
 */
#include "Sonetrakit/Tdt/TdtModelInference.hpp"

#include <cstring>
#include <limits>

#include "Piattaforma/Calcolo/Linalg.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit {

namespace mlc = piattaforma::mlcore;

namespace {

// Strides are held as 64-bit values; the copy paths refuse those outside the signed 32-bit range.
bool entraIn32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// n floats between two strided places; a single block when both are dense.
void copiaPassi(std::int64_t n, const float* da, std::int64_t passoDa, float* a, std::int64_t passoA) {
  if (passoDa == 1 && passoA == 1) {
    // memmove tolerates overlapping ranges, and a copy onto itself is skipped.
    if (da != a) std::memmove(a, da, static_cast<std::size_t>(n) * sizeof(float));
    return;
  }
  // The library copy takes unsigned steps, so only positive strides may go there; a negative one
  // would turn into a huge step. Zero and negative strides use the signed loop below.
  if (passoDa > 0 && passoA > 0) {
    piattaforma::calcolo::linalg::copy(1, static_cast<std::size_t>(n), da, 0, static_cast<std::size_t>(passoDa), a,
                                       0, static_cast<std::size_t>(passoA));
    return;
  }
  for (std::int64_t i = 0; i < n; ++i) a[i * passoA] = da[i * passoDa];
}

// Joins the sizes for error messages: {1, 640, 1} gives "1x640x1".
std::string dimensioniPer(const std::vector<std::int64_t>& forma) {
  std::string t;
  for (std::size_t i = 0; i < forma.size(); ++i) t += (i ? "x" : "") + std::to_string(forma[i]);
  return t;
}

// Returns null both for an absent feature and for one without an array, leaving each caller to
// decide whether that is an error.
std::shared_ptr<mlc::MultiArray> arrayUscita(const mlc::FeatureProvider& p, const std::string& nome) {
  auto v = p.featureValue(nome);
  return v ? v->multiArray() : nullptr;
}

}  // namespace

// Accepts both layouts by looking for the axis whose size equals h: with h = 1024, {1, 1024, 188}
// has time on axis 2 and {1, 188, 1024} on axis 1. If both axes match, axis 1 is taken as hidden.
// The array must not be null. The view shares its ownership, which keeps basePointer valid for the
// view's lifetime.
EncoderFrameView::EncoderFrameView(std::shared_ptr<mlc::MultiArray> a, int validLength, int h)
    : hiddenSize(h), array(std::move(a)) {
  const auto& forma = array->shape();
  if (forma.size() != 3) throw ASRError::processingFailed("Invalid encoder output shape: " + mlc::shapeText(forma));
  if (forma[0] != 1) throw ASRError::processingFailed("Unsupported batch dimension: " + std::to_string(forma[0]));
  if (forma[1] == h) {
    hiddenAxis = 1, timeAxis = 2;
  } else if (forma[2] == h) {
    hiddenAxis = 2, timeAxis = 1;
  } else {
    throw ASRError::processingFailed("Encoder hidden size mismatch: " + mlc::shapeText(forma) + ", expected " +
                                     std::to_string(h));
  }
  timeStride = array->strides()[static_cast<std::size_t>(timeAxis)];
  hiddenStride = array->strides()[static_cast<std::size_t>(hiddenAxis)];
  // Capping by the valid length keeps padding frames out of reach, as copyFrame checks its index
  // against count.
  count = static_cast<int>(std::min<std::int64_t>(forma[static_cast<std::size_t>(timeAxis)], validLength));
  if (count < 1) throw ASRError::processingFailed("Encoder output has no frames");
  // The type is checked before the data is viewed as floats, since the pointer arithmetic in
  // copyFrame depends on it.
  if (array->dataType() != mlc::DataType::Float32)
    throw ASRError::processingFailed("Unsupported encoder output type: " + mlc::dataTypeName(array->dataType()));
  basePointer = static_cast<const float*>(array->data());
}

void EncoderFrameView::copyFrame(int index, float* destination, std::int64_t destinationStride) const {
  if (index < 0 || index >= count)
    throw ASRError::processingFailed("Encoder frame index out of range: " + std::to_string(index));
  // Strides count floats, not bytes. In a dense {1, 188, 1024} array, frame 5 starts 5 * 1024 =
  // 5120 floats in and its values are adjacent; in a dense {1, 1024, 188} array it starts 5 floats
  // in and its values lie 188 apart.
  const float* sorgente = basePointer + static_cast<std::int64_t>(index) * timeStride + timeBaseOffset;
  // A zero stride would read one value over and over for the whole frame.
  if (hiddenStride == 0) throw ASRError::processingFailed("Invalid hidden stride: 0");
  if (!entraIn32(hiddenSize)) throw ASRError::processingFailed("Hidden size exceeds supported range");
  if (!entraIn32(hiddenStride)) throw ASRError::processingFailed("Hidden stride exceeds supported range");
  if (!entraIn32(destinationStride)) throw ASRError::processingFailed("Destination stride exceeds supported range");
  copiaPassi(hiddenSize, sorgente, hiddenStride, destination, destinationStride);
}

// Shares ownership of the two step arrays, so values written to them later are what the next joint
// run gets.
ReusableJointInputProvider::ReusableJointInputProvider(std::shared_ptr<mlc::MultiArray> e,
                                                       std::shared_ptr<mlc::MultiArray> d)
    : encoderStep(std::move(e)), decoderStep(std::move(d)) {}

std::set<std::string> ReusableJointInputProvider::featureNames() const { return {"encoder_step", "decoder_step"}; }

// The names must match the joint model's inputs. Any other name gives an empty result, not an
// exception.
std::optional<mlc::FeatureValue> ReusableJointInputProvider::featureValue(const std::string& name) const {
  if (name == "encoder_step") return mlc::FeatureValue::make(encoderStep);
  if (name == "decoder_step") return mlc::FeatureValue::make(decoderStep);
  return std::nullopt;
}

// Copies one prediction output into a {1, decoderHiddenSize, 1} array, whichever of the two
// layouts the source has. A caller that passes its own array gets it filled in place and can
// ignore the return value; with a null one, a new aligned array is made.
std::shared_ptr<mlc::MultiArray> TdtModelInference::prepareDecoderStep(const mlc::MultiArray& proiezione,
                                                                       std::shared_ptr<mlc::MultiArray> dest) {
  const auto& forma = proiezione.shape();
  if (forma.size() != 3) throw ASRError::processingFailed("Invalid decoder projection rank: " + mlc::shapeText(forma));
  if (forma[0] != 1)
    throw ASRError::processingFailed("Unsupported decoder batch dimension: " + std::to_string(forma[0]));
  if (proiezione.dataType() != mlc::DataType::Float32)
    throw ASRError::processingFailed("Unsupported decoder projection type: " +
                                     mlc::dataTypeName(proiezione.dataType()));
  std::size_t asseNascosto = 0, asseTempo = 0;
  // The last axis is tried first here, the reverse of the encoder view, so it wins if both sizes
  // match; the time check below then rejects such a shape unless the hidden size is 1.
  if (forma[2] == decoderHiddenSize) {
    asseNascosto = 2, asseTempo = 1;
  } else if (forma[1] == decoderHiddenSize) {
    asseNascosto = 1, asseTempo = 2;
  } else {
    throw ASRError::processingFailed("Decoder projection hidden size mismatch: " + mlc::shapeText(forma));
  }
  // One step must come from one target token; with more time steps it would be unclear which to
  // copy.
  if (forma[asseTempo] != 1)
    throw ASRError::processingFailed("Decoder projection time axis must be 1: " + mlc::shapeText(forma));
  if (!dest) {
    dest = ANEMemoryUtils::createAlignedArray({1, decoderHiddenSize, 1}, mlc::DataType::Float32, true);
  } else if (dest->dataType() != mlc::DataType::Float32 ||
             dest->shape() != std::vector<std::int64_t>{1, decoderHiddenSize, 1}) {
    throw ASRError::processingFailed("Prepared decoder step shape mismatch: " + dimensioniPer(dest->shape()));
  }
  // Strides are taken from the arrays and not worked out from the shapes, because aligned storage
  // may leave gaps between elements.
  const auto passoSorgente = proiezione.strides()[asseNascosto];
  const auto passoDest = dest->strides()[1];
  if (!entraIn32(passoDest)) throw ASRError::processingFailed("Decoder destination stride exceeds supported range");
  if (!entraIn32(passoSorgente)) throw ASRError::processingFailed("Decoder projection stride exceeds supported range");
  copiaPassi(decoderHiddenSize, static_cast<const float*>(proiezione.data()), passoSorgente,
             static_cast<float*>(dest->data()), passoDest);
  return dest;
}

// Runs the joint network on one frame and reads its decision. The provider must wrap the same
// array that encoderStep points into, and its decoder step must already hold the current
// prediction.
TdtJointDecision TdtModelInference::runJointDecision(const EncoderFrameView& view, int frameIndex,
                                                     const mlc::Model& joint,
                                                     const ReusableJointInputProvider& provider, float* encoderStep,
                                                     std::int64_t destinationStride, const JointOutputs& o,
                                                     bool wantTopK) {
  view.copyFrame(frameIndex, encoderStep, destinationStride);
  // Replaces whatever backings the previous prediction run left in the shared options, so that the
  // joint writes into the reused arrays.
  predictionOptions.outputBackings = {{"token_id", o.tokenId}, {"token_prob", o.tokenProb}, {"duration", o.duration}};
  const auto uscita = joint.predict(provider, predictionOptions);
  const auto token = arrayUscita(*uscita, "token_id");
  if (!token) throw ASRError::processingFailed("Joint decision output missing token_id");
  const auto probabilita = arrayUscita(*uscita, "token_prob");
  if (!probabilita) throw ASRError::processingFailed("Joint decision output missing token_prob");
  const auto durata = arrayUscita(*uscita, "duration");
  if (!durata) throw ASRError::processingFailed("Joint decision output missing duration");
  // Exactly one element is required because the reads below take a single four-byte value from
  // each array.
  if (token->count() != 1 || probabilita->count() != 1 || durata->count() != 1)
    throw ASRError::processingFailed("Joint decision returned unexpected tensor shapes");
  TdtJointDecision d;
  // Read as the joint network writes them, whatever type the arrays declare.
  std::int32_t intero = 0;
  std::memcpy(&intero, token->data(), sizeof intero);
  d.token = intero;
  std::memcpy(&d.probability, probabilita->data(), sizeof(float));
  std::memcpy(&intero, durata->data(), sizeof intero);
  d.durationBin = intero;
  if (!wantTopK) return d;
  auto ids = readInt32Array(*uscita, "top_k_ids");
  auto logits = readFloat32Array(*uscita, "top_k_logits");
  // Both lists may be absent, which leaves them empty in the decision and makes the token filters
  // do nothing. One without the other is an error.
  if (ids.has_value() != logits.has_value())
    throw ASRError::processingFailed("Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
  // An id and its logit are matched by position, so unequal lengths would pair the wrong values.
  if (ids && ids->size() != logits->size())
    throw ASRError::processingFailed("Joint decision top-K length mismatch: " + std::to_string(ids->size()) + " vs " +
                                     std::to_string(logits->size()));
  d.topKIds = std::move(ids);
  d.topKLogits = std::move(logits);
  return d;
}

namespace {
// Has three outcomes: empty when the array is absent, an exception when its type differs,
// otherwise a vector that may have no elements. The values are copied out in one block, so they
// survive the next joint run.
template <class T>
std::optional<std::vector<T>> leggiTipizzato(const mlc::FeatureProvider& p, const std::string& nome, mlc::DataType tipo,
                                             const char* atteso) {
  const auto a = arrayUscita(p, nome);
  if (!a) return std::nullopt;
  if (a->dataType() != tipo)
    throw ASRError::processingFailed(std::string("Expected ") + atteso + " for " + nome + ", got " +
                                     std::to_string(static_cast<int>(a->dataType())));
  std::vector<T> v(static_cast<std::size_t>(a->count()));
  if (!v.empty()) std::memcpy(v.data(), a->data(), v.size() * sizeof(T));
  return v;
}
}  // namespace

std::optional<std::vector<int>> TdtModelInference::readInt32Array(const mlc::FeatureProvider& p,
                                                                  const std::string& nome) {
  auto v = leggiTipizzato<std::int32_t>(p, nome, mlc::DataType::Int32, "Int32");
  if (!v) return std::nullopt;
  // Converts element by element, as the decision holds int while the model gives 32-bit values.
  return std::vector<int>(v->begin(), v->end());
}

std::optional<std::vector<float>> TdtModelInference::readFloat32Array(const mlc::FeatureProvider& p,
                                                                      const std::string& nome) {
  return leggiTipizzato<float>(p, nome, mlc::DataType::Float32, "Float32");
}

}  // namespace sonetrakit
