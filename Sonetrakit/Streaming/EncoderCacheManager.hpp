#pragma once
// Zero-filled encoder caches and decoder states of the cache-aware streaming
// encoders, and the mel front end that turns one chunk into the encoder's input.
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/MultiArray.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"

namespace sonetrakit {

namespace mlcore = piattaforma::mlcore;

struct EncoderCacheManager {
  struct CacheConfig {
    std::vector<std::int64_t> channelShape;
    std::vector<std::int64_t> timeShape;
    std::vector<std::int64_t> lenShape{1};
  };
  using Caches = std::tuple<std::shared_ptr<mlcore::MultiArray>, std::shared_ptr<mlcore::MultiArray>,
                            std::shared_ptr<mlcore::MultiArray>>;

  static std::shared_ptr<mlcore::MultiArray> makeZeroArray(const std::vector<std::int64_t>& shape,
                                                           mlcore::DataType type);
  // (channel Float32, time Float32, length Int32), all zero.
  static Caches makeInitialCaches(const CacheConfig& config);
  // The array under `name`, null when the output lacks it or holds no array.
  static std::shared_ptr<mlcore::MultiArray> outputArray(const mlcore::FeatureProvider& output,
                                                         const std::string& name);
  // Each null when the output lacks the name or holds no array.
  static Caches cacheOutputs(const mlcore::FeatureProvider& output, const std::string& channelName,
                             const std::string& timeName, const std::string& lenName);
};

struct NemotronMelExtractor {
  std::shared_ptr<AudioMelSpectrogram> mel;
  int nMels = 128;
  int hopLength = 160;

  // The front end of the multilingual models: FFT 512, hop 160, symmetric Hann
  // window of 400, 0–8000 Hz, pre-emphasis 0.97, additive floor 2^-24.
  static NemotronMelExtractor multilingual(int melFeatures);
  static AudioMelSpectrogramOptions frontEndOptions(int melFeatures);
  // [1, nMels, F] Float32, band-major.
  std::shared_ptr<mlcore::MultiArray> extract(const std::vector<float>& samples) const;
};

}  // namespace sonetrakit
