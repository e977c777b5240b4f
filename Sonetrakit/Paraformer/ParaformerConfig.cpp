/*
 * Turns per-frame weights into token embeddings and firing places, and measures how loud each
 * stretch of audio is, in functions that keep no state between calls. The recogniser runs
 * integrateAndFire to get the decoder's input and firePositions on a finer weight grid to time the
 * tokens. The output of frameRms goes through movingAverage and percentile to set a loudness
 * threshold.
 */
#include "Sonetrakit/Paraformer/ParaformerConfig.hpp"

#include <algorithm>
#include <cmath>

namespace sonetrakit {

const std::vector<int>& ParaformerConfig::encoderFrameBuckets() {
  static const std::vector<int> b{128, 256, 512, 1024, 1800};
  return b;
}

// Relies on the buckets being in ascending order: 300 skips 128 and 256 and returns 512.
int ParaformerConfig::frameBucket(int n) {
  for (int b : encoderFrameBuckets())
    if (b >= n) return b;
  return 1800;
}

std::string rawValue(ParaformerPrecision p) { return p == ParaformerPrecision::fp16 ? "fp16" : "int8"; }

std::optional<ParaformerPrecision> paraformerPrecisionFromRaw(const std::string& raw) {
  if (raw == "fp16") return ParaformerPrecision::fp16;
  if (raw == "int8") return ParaformerPrecision::int8;
  return std::nullopt;
}

CifResult integrateAndFire(const std::vector<std::vector<float>>& rows, const std::vector<float>& alphas) {
  const std::size_t d = rows.empty() ? ParaformerConfig::encoderDim : rows.front().size();
  const std::size_t t = rows.size();
  CifResult r;
  float integrate = 0;
  std::vector<float> frame(d, 0.0f);
  const std::vector<float> zero(d, 0.0f);
  for (std::size_t i = 0; i <= t; ++i) {
    const float alpha = i < t ? alphas[i] : ParaformerConfig::tailThreshold;
    const auto& h = i < t ? rows[i] : zero;
    integrate += alpha;
    if (integrate < ParaformerConfig::cifThreshold) {
      for (std::size_t k = 0; k < d; ++k) frame[k] += alpha * h[k];
      continue;
    }
    // The row that crosses the threshold is split: alphas 0.6 then 0.7 sum to 1.3, so 0.4 of the
    // second row completes the embedding and 0.3 of it opens the next.
    const float rest = integrate - ParaformerConfig::cifThreshold;
    const float completing = alpha - rest;
    std::vector<float> e(d);
    for (std::size_t k = 0; k < d; ++k) {
      e[k] = frame[k] + completing * h[k];
      frame[k] = rest * h[k];
    }
    r.embeddings.push_back(std::move(e));
    r.firedAt.push_back(static_cast<int>(i));
    integrate = rest;
  }
  return r;
}

std::vector<int> firePositions(const std::vector<float>& weights, float threshold) {
  std::vector<int> r;
  float sum = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    sum += weights[i];
    if (sum >= threshold) {
      r.push_back(static_cast<int>(i));
      // Takes off 1.0 rather than the threshold, so a threshold of 0.9999 does not make the places
      // drift by 0.0001 per firing.
      sum -= 1.0f;
    }
  }
  return r;
}

std::vector<float> frameRms(const std::vector<float>& samples, double sampleRate, double frameSeconds) {
  const std::size_t l = std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0.0, sampleRate * frameSeconds)));
  // Input no longer than one frame yields nothing; for longer input the loop drops an incomplete
  // last frame.
  if (l >= samples.size()) return {};
  std::vector<float> r;
  for (std::size_t s = 0; s + l <= samples.size(); s += l) {
    double q = 0;
    for (std::size_t i = s; i < s + l; ++i) q += static_cast<double>(samples[i]) * samples[i];
    r.push_back(static_cast<float>(std::sqrt(q / static_cast<double>(l))));
  }
  return r;
}

std::vector<float> movingAverage(const std::vector<float>& values, int window) {
  const auto n = static_cast<int>(values.size());
  if (window <= 1 || window >= n) return values;
  // An even window spans one value more than its size: 4 gives h = 2 and averages five values.
  const int h = window / 2;
  std::vector<float> r(values.size());
  for (int i = 0; i < n; ++i) {
    const int a = std::max(i - h, 0), b = std::min(i + h, n - 1);
    float s = 0;
    for (int j = a; j <= b; ++j) s += values[static_cast<std::size_t>(j)];
    r[static_cast<std::size_t>(i)] = s / static_cast<float>(b - a + 1);
  }
  return r;
}

// Works on a copy because sorting reorders it. The index truncates: four values at p = 0.5 give
// 1.5, so index 1.
float percentile(std::vector<float> values, float p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto last = static_cast<std::int64_t>(values.size()) - 1;
  const auto i = std::clamp<std::int64_t>(static_cast<std::int64_t>(p * static_cast<float>(last)), 0, last);
  return values[static_cast<std::size_t>(i)];
}

}  // namespace sonetrakit
