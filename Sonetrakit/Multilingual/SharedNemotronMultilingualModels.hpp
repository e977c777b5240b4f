#pragma once
// The multilingual models, loaded once and attached to every per-stream
// recogniser; copying the value copies references, never models.
#include <memory>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Streaming/NemotronStreamingConfig.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"

namespace sonetrakit {

struct SharedNemotronMultilingualModels {
  std::shared_ptr<const piattaforma::mlcore::Model> encoder, decoder, joint, decoderJoint, decoderJointArgmax,
      decoderJointNoEncProj, jointNoEncProjBatched;
  bool encoderIsStateful = false;
  NemotronMultilingualStreamingConfig config;
  std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
  piattaforma::mlcore::ModelConfiguration mlConfiguration;
};

}  // namespace sonetrakit
