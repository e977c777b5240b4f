#pragma once
// The Mandarin non-autoregressive recogniser's constants and its pure numeric
// steps: continuous integrate-and-fire over the encoder frames, firing places on
// a weight grid, and the frame energies used to place tokens on loud audio.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonetrakit {

struct ParaformerConfig {
  static constexpr int sampleRate = 16000;
  static constexpr int featureDim = 560;
  static constexpr int encoderDim = 512;
  static constexpr int maxEncoderFrames = 512;
  static constexpr int maxTokens = 128;
  static constexpr int blankId = 0;
  static constexpr int sosId = 1;
  static constexpr int eosId = 2;
  static constexpr float cifThreshold = 1.0f;
  static constexpr float tailThreshold = 0.45f;
  static constexpr float waveformScale = 32768.0f;
  static const std::vector<int>& encoderFrameBuckets();
  // The first bucket holding n frames; 1800 when none does.
  static int frameBucket(int n);
};

enum class ParaformerPrecision { fp16, int8 };
std::string rawValue(ParaformerPrecision p);
// Exact and case-sensitive.
std::optional<ParaformerPrecision> paraformerPrecisionFromRaw(const std::string& raw);

struct CifResult {
  std::vector<std::vector<float>> embeddings;
  std::vector<int> firedAt;  // step index of each embedding; the tail step is rows.size()
};

// Integrates weighted rows into one embedding per crossing of the threshold, with
// a silent tail step of weight 0.45 at the end. Needs at least one alpha per row.
CifResult integrateAndFire(const std::vector<std::vector<float>>& rows, const std::vector<float>& alphas);

// Indices where the running sum reaches the threshold (1.0 taken off at each).
std::vector<int> firePositions(const std::vector<float>& weights, float threshold);
// Root mean square of whole frames of trunc(rate × seconds) samples.
std::vector<float> frameRms(const std::vector<float>& samples, double sampleRate, double frameSeconds);
// Centred mean over the input, ±window/2, ends clipped.
std::vector<float> movingAverage(const std::vector<float>& values, int window);
// The value at trunc(p × (count − 1)) of the sorted values; 0 for none.
float percentile(std::vector<float> values, float p);

}  // namespace sonetrakit
