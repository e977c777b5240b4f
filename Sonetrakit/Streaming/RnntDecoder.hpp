/*
 * Declares the decoder, its result type and the error for a missing model output. An instance
 * belongs to one stream at a time, because the last token and both recurrent states are members
 * that decode() updates. Callers feed chunks in order and call reset() between streams. The models
 * are held as shared pointers to const, and the optional fused model replaces the other two when
 * it is given.
 */
#pragma once
// Greedy transducer decoding of one streaming chunk that stops at the
// end-of-utterance token; the prediction network's state carries over chunks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/Model.hpp"

namespace sonetrakit {

// Keeps the output's name apart from the message, so a caller can read it without parsing text.
class RnntDecoderError : public fondamenta::Errore {
 public:
  static RnntDecoderError missingOutput(const std::string& name) { return RnntDecoderError(name); }
  const std::string& outputName() const { return name_; }

 private:
  explicit RnntDecoderError(std::string name)
      : fondamenta::Errore("RNNT decoder missing expected output: " + name), name_(std::move(name)) {}
  std::string name_;
};

class RnntDecoder {
 public:
  struct DecodeResult {
    std::vector<std::int64_t> tokenIds;
    // Runs parallel to tokenIds: entry i is the frame that produced token i, counted from the
    // start of the encoder output passed in, not from the start of the stream. Two tokens from one
    // frame repeat the same index.
    std::vector<std::int64_t> tokenFrames;
    // Set when decoding stopped early at the end token; tokens found before it are still in the
    // lists.
    bool eouDetected = false;
  };

  RnntDecoder(std::shared_ptr<const piattaforma::mlcore::Model> decoderModel,
              std::shared_ptr<const piattaforma::mlcore::Model> jointModel,
              std::shared_ptr<const piattaforma::mlcore::Model> fusedModel = nullptr);

  void reset();
  static std::shared_ptr<piattaforma::mlcore::MultiArray> makeZeroState(std::int64_t layers, std::int64_t hidden);

  // Encoder output [1, D, T]; frames from `startFrame` up to min(T, limit).
  DecodeResult decode(const piattaforma::mlcore::MultiArray& encoderOutput, std::int64_t startFrame,
                      std::optional<std::int64_t> frameLimit = std::nullopt);
  // Drops its fourth argument, so the result equals that of the three-argument call.
  DecodeResult decode(const piattaforma::mlcore::MultiArray& encoderOutput, std::int64_t startFrame,
                      std::optional<std::int64_t> frameLimit, std::int64_t /*ignored*/) {
    return decode(encoderOutput, startFrame, frameLimit);
  }

  static std::shared_ptr<piattaforma::mlcore::MultiArray> encoderFrame(const piattaforma::mlcore::MultiArray& encoder,
                                                                       std::int64_t t);
  static std::shared_ptr<piattaforma::mlcore::MultiArray> lastDecoderStep(
      const std::shared_ptr<piattaforma::mlcore::MultiArray>& decoderOut);

  std::int32_t lastToken() const { return lastToken_; }
  const std::shared_ptr<piattaforma::mlcore::MultiArray>& hState() const { return hState_; }
  const std::shared_ptr<piattaforma::mlcore::MultiArray>& cState() const { return cState_; }

  // Also the initial value of lastToken_, so the decoder model must accept it as an input target.
  static constexpr std::int32_t blankId = 1026;
  static constexpr std::int32_t eouId = 1024;
  static constexpr int maxSymbolsPerStep = 2;
  static constexpr std::int64_t hiddenSize = 640;
  static constexpr std::int64_t layers = 1;

 private:
  // The outcome of one model step, not yet applied: h and c become the decoder's state only if
  // decode() accepts the token.
  struct Step {
    std::int32_t token;
    std::shared_ptr<piattaforma::mlcore::MultiArray> h, c;
  };
  Step decoderJointStep(const std::shared_ptr<piattaforma::mlcore::MultiArray>& frame) const;
  Step fusedStep(const std::shared_ptr<piattaforma::mlcore::MultiArray>& frame) const;
  std::map<std::string, piattaforma::mlcore::FeatureValue> decoderInputs(bool withLength) const;

  std::shared_ptr<const piattaforma::mlcore::Model> decoderModel_, jointModel_, fusedModel_;
  // Replaced as a pair, together with lastToken_, since all three describe the same point in the
  // token sequence.
  std::shared_ptr<piattaforma::mlcore::MultiArray> hState_, cState_;
  std::int32_t lastToken_ = blankId;
};

}  // namespace sonetrakit
