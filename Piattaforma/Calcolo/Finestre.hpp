#pragma once
// Analysis windows in single precision, with the constant 2π rounded to float the
// way the feature extractors' reference does, so frames match it bit for bit.
#include <cstddef>
#include <vector>

namespace piattaforma::calcolo {

// 2π as a float (6.2831855).
inline constexpr float kDuePiFloat = 6.2831855f;

// Hann window of n values: w[i] = 0.5 (1 - cos(2π i / N)), N = n when periodic,
// n - 1 otherwise; all in single precision. n = 0 gives an empty window and a
// symmetric window of one value is [1].
std::vector<float> finestraHann(std::size_t n, bool periodica);

}  // namespace piattaforma::calcolo
