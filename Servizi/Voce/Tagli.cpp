#include "Servizi/Voce/Tagli.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace servizi::voce {
namespace {

constexpr std::size_t quadro = 480;          // 30 ms
constexpr double sogliaParlato = 0.005;      // RMS of a frame that holds speech
constexpr std::size_t finestraPausa = 3200;  // 0.2 s, where a cut may fall

double energia(std::span<const float> c, std::size_t da, std::size_t a) {
  double s = 0;
  for (std::size_t i = da; i < a; ++i) s += static_cast<double>(c[i]) * c[i];
  return a > da ? s / static_cast<double>(a - da) : 0.0;
}

// The centre of the quietest window of `finestraPausa` samples within [da, a).
std::size_t puntoPiuQuieto(std::span<const float> c, std::size_t da, std::size_t a) {
  if (a <= da + finestraPausa) return a;
  std::size_t migliore = a;
  double minima = std::numeric_limits<double>::max();
  // Step by half a frame: fine enough for a cut, cheap over 30 s.
  for (std::size_t i = da; i + finestraPausa <= a; i += quadro / 2) {
    double e = energia(c, i, i + finestraPausa);
    if (e < minima) {
      minima = e;
      migliore = i + finestraPausa / 2;
    }
  }
  return migliore;
}

}  // namespace

bool silenzio(std::span<const float> campioni) {
  const double soglia = sogliaParlato * sogliaParlato;
  for (std::size_t i = 0; i < campioni.size(); i += quadro) {
    std::size_t a = std::min(campioni.size(), i + quadro);
    if (energia(campioni, i, a) >= soglia) return false;
  }
  return true;
}

std::vector<Pezzo> taglia(std::span<const float> campioni, std::size_t massimo) {
  std::vector<Pezzo> pezzi;
  std::size_t p = 0;
  const std::size_t n = campioni.size();
  while (p < n) {
    if (n - p <= massimo) {
      pezzi.push_back({p, n});
      break;
    }
    std::size_t taglio = puntoPiuQuieto(campioni, p + massimo / 2, p + massimo);
    pezzi.push_back({p, taglio});
    p = taglio;
  }
  return pezzi;
}

std::size_t fineTratto(std::span<const float> campioni, std::size_t pausa, std::size_t minimo, std::size_t massimo) {
  const std::size_t n = campioni.size();
  const double soglia = sogliaParlato * sogliaParlato;
  pausa = std::max<std::size_t>(pausa, quadro);
  // Look for a run of quiet frames long enough, ending after the minimum.
  std::size_t quiete = 0;
  for (std::size_t i = 0; i + quadro <= n; i += quadro) {
    bool quieto = energia(campioni, i, i + quadro) < soglia;
    quiete = quieto ? quiete + quadro : 0;
    if (quiete >= pausa && i + quadro >= minimo && i + quadro - quiete > 0) return i + quadro;
  }
  if (n >= massimo) return puntoPiuQuieto(campioni, massimo / 2, massimo);
  return 0;
}

std::vector<float> daPcm16(const std::string& byte) {
  std::vector<float> c(byte.size() / 2);
  for (std::size_t i = 0; i < c.size(); ++i) {
    auto lo = static_cast<std::uint8_t>(byte[2 * i]);
    auto hi = static_cast<std::uint8_t>(byte[2 * i + 1]);
    auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    c[i] = static_cast<float>(v) * (1.0f / 32768.0f);
  }
  return c;
}

}  // namespace servizi::voce
