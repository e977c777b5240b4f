#pragma once
// One window through the models: preprocessor, the encoder (or the shortest
// rung of a ladder of fixed-length encoders that covers the mel), then the
// decoder, told the lengths the window's policy gives.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"

namespace sonetrakit {

struct EncoderLadderFunction {
  double seconds = 0;
  std::int64_t melFrames = 0;
  std::shared_ptr<const piattaforma::mlcore::Model> model;
};

// What the decoding loop is given for one window.
struct TdtDecodeArguments {
  std::shared_ptr<piattaforma::mlcore::MultiArray> encoderOutput;
  int encoderSequenceLength = 0;
  int actualFrames = 0;
  std::shared_ptr<const piattaforma::mlcore::Model> decoderModel, jointModel;
  int contextFrameAdjustment = 0;
  bool isLastChunk = false;
  int globalFrameOffset = 0;
  std::optional<Language> language;
  const std::map<int, std::string>* vocabulary = nullptr;
  std::set<int> punctuationTokenIds;
  std::optional<int> keepFromGlobalFrame, startFrameOverride;
  ASRConfig config;
};
using TdtDecode = std::function<TdtHypothesis(const TdtDecodeArguments&, TdtDecoderState&)>;

struct TdtModelSet {
  using ModelRef = std::shared_ptr<const piattaforma::mlcore::Model>;
  ModelRef preprocessorModel, encoderModel, decoderModel, jointModel;  // no encoder: fused into the preprocessor
  std::vector<EncoderLadderFunction> encoderLadder;
  AsrModelVersion version = AsrModelVersion::v3;
};

using FeatureProviderRef = std::shared_ptr<const piattaforma::mlcore::FeatureProvider>;

// The encoder's inputs from the preprocessor's output, missing ones from the fallback.
FeatureProviderRef prepareEncoderInput(const piattaforma::mlcore::Model& encoder, const FeatureProviderRef& output,
                                       const FeatureProviderRef& fallback);
// "mel" cut to its first `frames` frames.
FeatureProviderRef sliceMel(const FeatureProviderRef& provider, std::int64_t frames);
// "mel_length" set to the whole time length of "mel".
FeatureProviderRef useFullMelLength(const FeatureProviderRef& provider);

// Blank id and encoder hidden size of each version.
std::pair<int, int> decoderGeometry(AsrModelVersion version);

// The window stage of a manager over a loaded model set.
AsrManager::WindowInference modelWindowInference(TdtModelSet models, TdtDecode decode, const AsrManager& manager);
// The same with the package's own decoding loop.
AsrManager::WindowInference modelWindowInference(TdtModelSet models, const AsrManager& manager);

}  // namespace sonetrakit
