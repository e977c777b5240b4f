#include "Piattaforma/Calcolo/Finestre.hpp"

#include <cmath>

namespace piattaforma::calcolo {

std::vector<float> finestraHann(std::size_t n, bool periodica) {
  std::vector<float> w(n);
  if (n == 0) return w;
  const std::size_t den = periodica ? n : n - 1;
  // One sample of a symmetric window: N = 0 would divide by zero; its one value is the peak.
  if (den == 0) {
    w[0] = 1.0f;
    return w;
  }
  for (std::size_t i = 0; i < n; ++i)
    w[i] = 0.5f * (1.0f - std::cos(static_cast<float>(i) * kDuePiFloat / static_cast<float>(den)));
  return w;
}

}  // namespace piattaforma::calcolo
