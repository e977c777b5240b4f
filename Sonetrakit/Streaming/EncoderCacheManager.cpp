/*
 * Prepares the arrays around a streaming encoder: zeroed caches to begin with, cache arrays picked
 * by name from a model output, and mel features computed from a chunk of samples. Both ways of
 * obtaining caches return them in the order channel, time, length, so the results are
 * interchangeable in position.
 */
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"

#include <cstring>

namespace sonetrakit {

std::shared_ptr<mlcore::MultiArray> EncoderCacheManager::makeZeroArray(const std::vector<std::int64_t>& shape,
                                                                       mlcore::DataType type) {
  auto a = mlcore::MultiArray::make(shape, type);
  // All-zero bytes read as 0 in Float32 and Int32 alike, so one fill serves both cache types.
  std::memset(a->data(), 0, a->storageBytes());
  return a;
}

EncoderCacheManager::Caches EncoderCacheManager::makeInitialCaches(const CacheConfig& config) {
  auto canale = makeZeroArray(config.channelShape, mlcore::DataType::Float32);
  auto tempo = makeZeroArray(config.timeShape, mlcore::DataType::Float32);
  auto lunghezza = makeZeroArray(config.lenShape, mlcore::DataType::Int32);
  return {canale, tempo, lunghezza};
}

std::shared_ptr<mlcore::MultiArray> EncoderCacheManager::outputArray(const mlcore::FeatureProvider& output,
                                                                     const std::string& name) {
  auto v = output.featureValue(name);
  return v ? v->multiArray() : nullptr;
}

EncoderCacheManager::Caches EncoderCacheManager::cacheOutputs(const mlcore::FeatureProvider& output,
                                                              const std::string& channelName,
                                                              const std::string& timeName,
                                                              const std::string& lenName) {
  return {outputArray(output, channelName), outputArray(output, timeName), outputArray(output, lenName)};
}

NemotronMelExtractor NemotronMelExtractor::multilingual(int melFeatures) {
  // The 160 repeats hopLength from frontEndOptions; the two have to change together.
  return {std::make_shared<AudioMelSpectrogram>(frontEndOptions(melFeatures)), melFeatures, 160};
}

AudioMelSpectrogramOptions NemotronMelExtractor::frontEndOptions(int melFeatures) {
  AudioMelSpectrogramOptions o;
  o.sampleRate = 16000;
  o.nFFT = 512;
  o.hopLength = 160;
  o.winLength = 400;
  o.windowPeriodic = false;
  o.preemph = 0.97f;
  o.logFloor = 5.9604645e-8f;
  o.logFloorMode = AudioMelLogFloorMode::additive;
  o.nMels = melFeatures;
  o.padTo = 1;
  return o;
}

std::shared_ptr<mlcore::MultiArray> NemotronMelExtractor::extract(const std::vector<float>& samples) const {
  const auto r = mel->computeFlat(samples, AudioMelPaddingMode::center, std::nullopt, 0.0f);
  // At least one frame is allocated, so a result with no frames still gives a [1, nMels, 1] array
  // of zeros.
  const std::int64_t f = std::max(r.paddedFrames, 1);
  auto a = mlcore::MultiArray::make({1, nMels, f}, mlcore::DataType::Float32);
  auto* d = static_cast<float*>(a->data());
  std::memset(d, 0, a->storageBytes());
  // Transposes from frame after frame to band after band. With 128 bands and f = 10, band 2 of
  // frame 3 is read at 3 * 128 + 2 = 386 and written at 2 * 10 + 3 = 23. Frames past r.frames keep
  // the zeros from the fill, and the test against f keeps writes inside the array.
  for (std::int64_t t = 0; t < r.frames && t < f; ++t)
    for (std::int64_t m = 0; m < nMels; ++m) d[m * f + t] = r.values[static_cast<std::size_t>(t * nMels + m)];
  return a;
}

}  // namespace sonetrakit
