#pragma once
// Test signals: sines, and how cleanly a signal is a sine.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace prova_segnali {

inline std::vector<float> seno(double frequenza, double hz, std::size_t n, double ampiezza = 0.5) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(ampiezza * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / frequenza));
  return v;
}

// Root mean square of x[da, a), or of all of x.
inline double rms(const std::vector<float>& x, std::size_t da = 0, std::size_t a = static_cast<std::size_t>(-1)) {
  a = std::min(a, x.size());
  if (da >= a) return 0;
  double s = 0;
  for (std::size_t i = da; i < a; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(a - da));
}

struct Adattamento {
  double snr;       // dB: the fitted sine against what is left over
  double ampiezza;  // of the fitted sine
};

// Fits the best sine at `hz` (amplitude and phase by least squares) over the
// middle of the signal, so that the filter's edges do not count.
inline Adattamento adattaSeno(const std::vector<float>& x, double frequenza, double hz) {
  const std::size_t da = x.size() / 10, a = x.size() - x.size() / 10;
  auto w = [&](std::size_t i) { return 2 * std::numbers::pi * hz * static_cast<double>(i) / frequenza; };
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (std::size_t i = da; i < a; ++i) {
    double s = std::sin(w(i)), c = std::cos(w(i));
    ss += s * s;
    cc += c * c;
    sc += s * c;
    xs += x[i] * s;
    xc += x[i] * c;
  }
  double det = ss * cc - sc * sc;
  double A = (xs * cc - xc * sc) / det, B = (xc * ss - xs * sc) / det;
  double segnale = 0, rumore = 0;
  for (std::size_t i = da; i < a; ++i) {
    double y = A * std::sin(w(i)) + B * std::cos(w(i));
    segnale += y * y;
    rumore += (x[i] - y) * (x[i] - y);
  }
  return {10 * std::log10(segnale / std::max(rumore, 1e-30)), std::hypot(A, B)};
}

}  // namespace prova_segnali
