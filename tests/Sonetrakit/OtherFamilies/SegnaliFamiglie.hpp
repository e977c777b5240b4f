#pragma once
// The planted audio the generated graphs read back, shared by the families'
// tests and their benchmark: tone-coded Canary and Nemotron Transcribe Lite
// frames and the 60 ms frames of constant amplitude of Paraformer and SenseVoice.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace famiglie {

// Canary: frame j (1280 samples) carries symbol `simboloCanary(j)` at bin 8 + 4c.
// A scrambled sequence, so no run of ids repeats near a seam by chance.
inline int simboloCanary(std::size_t j) {
  return static_cast<int>(((static_cast<std::uint32_t>(j) + 1u) * 2654435761u >> 11) % 20u);
}
// `frame` frames, the first `suonati` sounding.
inline std::vector<float> toniCanary(std::size_t frame, std::size_t suonati) {
  std::vector<float> x(frame * 1280, 0.0f);
  for (std::size_t j = 0; j < suonati; ++j)
    for (std::size_t n = 0; n < 1280; ++n)
      x[j * 1280 + n] = 0.5f * static_cast<float>(std::cos(2 * M_PI * (8 + 4 * simboloCanary(j)) * n / 1280.0));
  return x;
}

// Nemotron Transcribe Lite: band j is the DFT bin 16 + 14j; a symbol (encoder
// frame, band) fills one 1280-sample encoder frame with its band's tone; every
// band hums quietly all along, so each band's normalisation sees a steady floor.
// Optional low (150 Hz) and high (6 kHz) voices over [from, to) seconds.
inline double frequenzaNtl(int banda) { return (16 + 14 * banda) * 16000.0 / 512; }
inline std::vector<float> toniNtl(double secondi, const std::vector<std::pair<int, int>>& simboli,
                                  const std::vector<std::pair<double, double>>& vociBasse = {},
                                  const std::vector<std::pair<double, double>>& vociAlte = {}) {
  const auto n = static_cast<std::size_t>(secondi * 16000);
  std::vector<float> x(n, 0.0f);
  auto tono = [&](double f, double a, std::size_t da, std::size_t fine) {
    for (std::size_t i = da; i < std::min(fine, n); ++i)
      x[i] += static_cast<float>(a * std::sin(2 * M_PI * f * static_cast<double>(i) / 16000));
  };
  for (int j = 0; j < 10; ++j) tono(frequenzaNtl(j), 0.01, 0, n);
  for (auto [t, b] : simboli)
    tono(frequenzaNtl(b), 0.3, static_cast<std::size_t>(t) * 1280, static_cast<std::size_t>(t + 1) * 1280);
  for (auto [da, a] : vociBasse) tono(150, 0.1, static_cast<std::size_t>(da * 16000), static_cast<std::size_t>(a * 16000));
  for (auto [da, a] : vociAlte) tono(6000, 0.1, static_cast<std::size_t>(da * 16000), static_cast<std::size_t>(a * 16000));
  return x;
}

// 60 ms frames (960 samples) of constant amplitude, one per value.
template <class Valori>
std::vector<float> frameCostanti(const Valori& ampiezze) {
  std::vector<float> x;
  for (float a : ampiezze) x.insert(x.end(), 960, a);
  return x;
}
inline std::vector<float> frameCostanti(std::initializer_list<float> ampiezze) {
  return frameCostanti<std::initializer_list<float>>(ampiezze);
}

}  // namespace famiglie
