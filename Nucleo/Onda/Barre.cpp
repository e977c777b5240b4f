/*
 * Turns recent loudness levels, or only a time, into a height and an opacity for each bar. The
 * waveform folds the levels around a central bar with `barre`, then mixes them with a slow idle
 * ripple. The sweep uses no levels. Nothing is kept between frames, so the same input gives the
 * same frame.
 */
#include "Nucleo/Onda/Barre.hpp"

#include <algorithm>
#include <cmath>

namespace nucleo {

std::vector<float> barre(const std::vector<float>& livelli, int n, int gruppo) {
  if (n <= 0) return {};
  const int meta = n / 2;
  // For n = 1 `meta` is 0, and this 1 avoids dividing zero by zero below.
  const float d = n < 4 ? 1.0f : static_cast<float>(meta);
  std::vector<float> gruppi(static_cast<std::size_t>(meta) + 1);
  for (int i = 0; i <= meta; ++i) {
    float massimo = 0;
    for (int k = gruppo * i; k < gruppo * i + gruppo; ++k)
      if (k >= 0 && k < static_cast<int>(livelli.size()))
        massimo = std::max(massimo, livelli[static_cast<std::size_t>(k)]);
    // With n = 15, `meta` is 7: group 0 keeps its full peak and group 7 is scaled by 1 - 0.35 =
    // 0.65.
    gruppi[static_cast<std::size_t>(i)] = massimo * (1.0f - (static_cast<float>(i) * 0.35f) / d);
  }
  std::vector<float> r;
  r.reserve(static_cast<std::size_t>(2 * meta + 1));
  for (int i = meta; i >= 1; --i) r.push_back(gruppi[static_cast<std::size_t>(i)]);
  for (int i = 0; i <= meta; ++i) r.push_back(gruppi[static_cast<std::size_t>(i)]);
  // An even n yields n + 1 bars, so the rightmost one is dropped.
  if (static_cast<int>(r.size()) > n) r.resize(static_cast<std::size_t>(n));
  return r;
}

double secondiDaRiferimento(double secondiUnix) { return secondiUnix - 978307200.0; }

FotogrammaBarre fotogrammaOnda(const std::vector<float>& ultimiLivelli, double secondi) {
  const double t = secondi * 4.4;
  const auto l = barre(ultimiLivelli, kNumeroBarre, 3);
  FotogrammaBarre f{};
  for (int i = 0; i < kNumeroBarre; ++i) {
    const float li = static_cast<std::size_t>(i) < l.size() ? l[static_cast<std::size_t>(i)] : 0.0f;
    // The ripple fades as the level rises: a silent bar moves between 3 and 4.2, a full one has no
    // ripple.
    const double quiete = (1.0 - li) * 0.6;
    const double base = (std::sin(0.7 * i + t) + 1.0) * quiete + 3.0;
    const double altezza = std::min<double>(kAltezzaArea, std::max<double>(base, li * kAltezzaArea));
    f[static_cast<std::size_t>(i)] = {static_cast<float>(altezza), 0.95f};
  }
  return f;
}

FotogrammaBarre fotogrammaOnda(const LivelliOnda& livelli, double secondi) {
  return fotogrammaOnda(livelli.ultimi(24), secondi);
}

FotogrammaBarre fotogrammaScintillio(double secondi) {
  const double s = secondi / 0.9;
  // Over each 0.9 s the peak runs from -0.3 to 1.3, beyond both end bars by more than the 0.28
  // half-width, so the jump back is not seen.
  const double p = (s - std::trunc(s)) * 1.6 - 0.3;
  FotogrammaBarre r{};
  for (int i = 0; i < kNumeroBarre; ++i) {
    const double f = std::max(0.0, 1.0 - std::abs(i / 14.0 - p) / 0.28);
    const double altezza = std::min<double>(kAltezzaArea, 6.0 * f * f + 3.0);
    r[static_cast<std::size_t>(i)] = {static_cast<float>(altezza), static_cast<float>(0.3 + 0.7 * f)};
  }
  return r;
}

}  // namespace nucleo
