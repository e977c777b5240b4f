/*
 * Names model versions and length policies, allocates and carries the prediction network's
 * recurrent state, and judges a hypothesis by its mean confidence. A decoder state holds its
 * arrays through shared pointers, so a plain copy shares them with the original; update swaps
 * pointers to a model output's arrays, and deepCopy is what separates two states. The version
 * helpers work on the enumerators' numeric values and so depend on their declaration order.
 */
#include "Sonetrakit/Tdt/TdtTypes.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace mlc = piattaforma::mlcore;

std::string caseName(AsrModelVersion v) {
  // Indexed by the enumerator's value, so the entries must stay in declaration order: tdtJa is 9
  // and reads the last of the ten.
  static const std::array<const char*, 10> nomiVersioneTdt{"v2",       "v3",    "nerix",      "ultra",      "tarsil2",
                                                           "tarsil25", "vask3", "vask3Clean", "tdtCtc110m", "tdtJa"};
  return nomiVersioneTdt[static_cast<std::size_t>(v)];
}

// A range test on declaration order, values 1 to 7: a version inserted between v3 and vask3Clean
// joins the family without any change here.
bool isV3Family(AsrModelVersion v) { return v >= AsrModelVersion::v3 && v <= AsrModelVersion::vask3Clean; }

TdtDecoderState::TdtDecoderState(int layers)
    : hiddenState(mlc::MultiArray::make({layers, 1, 640}, mlc::DataType::Float32)),
      cellState(mlc::MultiArray::make({layers, 1, 640}, mlc::DataType::Float32)) {}

TdtDecoderState TdtDecoderState::make(int layers) {
  try {
    return TdtDecoderState(layers);
  } catch (const std::exception& e) {
    const std::string messaggio = std::string("Failed to allocate decoder state: ") + e.what();
    AppLogger("TDT").fault(messaggio);
    std::fprintf(stderr, "%s\n", messaggio.c_str());
    std::abort();
  }
}

void TdtDecoderState::update(const mlc::FeatureProvider& uscita) {
  for (auto [nome, destinazione] : {std::pair{"h_out", &hiddenState}, std::pair{"c_out", &cellState}}) {
    auto v = uscita.featureValue(nome);
    if (v && v->multiArray()) *destinazione = v->multiArray();
  }
}

namespace {
std::shared_ptr<mlc::MultiArray> copiaStatoTdt(const std::shared_ptr<mlc::MultiArray>& a) {
  auto c = mlc::MultiArray::make(a->shape(), mlc::DataType::Float32);
  // States are always dense float arrays of our own making.
  std::memcpy(c->data(), a->data(), static_cast<std::size_t>(a->count()) * sizeof(float));
  return c;
}
}  // namespace

TdtDecoderState TdtDecoderState::deepCopy() const {
  TdtDecoderState c(*this);
  c.hiddenState = copiaStatoTdt(hiddenState);
  c.cellState = copiaStatoTdt(cellState);
  // The plain copy above shares this pointer; dropping it leaves the copy with no cached
  // prediction.
  c.predictorOutput.reset();
  return c;
}

bool TdtHypothesis::confidenceSummary(const TdtHypothesis& h) {
  // Also keeps the division below from having a zero count. Confidences 0.9 and 0.6 average 0.75
  // and pass.
  if (h.ySequence.size() < 2 || h.tokenConfidences.empty()) return false;
  float somma = 0;
  for (float c : h.tokenConfidences) somma += c;
  return somma / static_cast<float>(h.tokenConfidences.size()) >= 0.7f;
}

std::string InferenceLengthPolicy::description() const {
  std::string t;
  // The order here fixes the order in the text: raw value 5 gives "encoderFull+trimmedTail".
  for (auto [bit, nome] : {std::pair{encoderFull, "encoderFull"}, std::pair{preprocessorFull, "preprocessorFull"},
                           std::pair{trimmedTail, "trimmedTail"}})
    if (contains(bit)) t += (t.empty() ? "" : "+") + std::string(nome);
  return t.empty() ? "actual" : t;
}

const std::vector<InferenceLengthPolicy>& InferenceLengthPolicy::recoveryLadder() {
  // Raw bit sets: the three options alone, then trimmedTail joined with encoderFull (5) and with
  // preprocessorFull (6).
  static const std::vector<InferenceLengthPolicy> scala{{1}, {2}, {4}, {5}, {6}};
  return scala;
}

}  // namespace sonetrakit
