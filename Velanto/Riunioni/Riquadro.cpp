/*
 * Works out the recorder panel's numbers from plain values, with no state between calls.
 * posizioneIniziale gives the first frame, allargata changes its width and angoloDi yields the
 * corner that posizioneIniziale can take back later. Both placements pass through dentroSchermo
 * when they have a screen to fit.
 */
#include "Velanto/Riunioni/Riquadro.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velanto::riquadro {

std::string formattaTempoRegistrazione(double secondi) {
  // Must come before the cast: converting NaN or infinity to an integer is undefined. Fractions
  // are cut, so 3725.9 gives 1:02:05 and 3599.9 still gives 59:59.
  if (!std::isfinite(secondi) || secondi < 0) secondi = 0;
  const auto n = static_cast<long long>(secondi);
  if (n < 3600) return fmt::format("{:02}:{:02}", n % 3600 / 60, n % 60);
  return fmt::format("{}:{:02}:{:02}", n / 3600, n % 3600 / 60, n % 60);
}

Cornice dentroSchermo(Cornice f, const Cornice& v) {
  f.x = std::min(std::max(f.x, v.x + 4), v.maxX() - f.w - 4);
  f.y = std::min(std::max(f.y, v.y + 4), v.maxY() - f.h - 4);
  return f;
}

Cornice posizioneIniziale(double w, double h, const nlohmann::json& angolo, const std::vector<Cornice>& visibili,
                          std::optional<Cornice> scelto, std::optional<Cornice> iconaVassoio) {
  if (angolo.is_array() && angolo.size() == 2 && angolo[0].is_number() && angolo[1].is_number()) {
    const double cx = angolo[0].get<double>(), cy = angolo[1].get<double>();
    for (const auto& v : visibili) {
      // The 20 pt band accepts a corner just off the edge; dentroSchermo then pulls the panel
      // inside.
      const Cornice larga{v.x - 20, v.y - 20, v.w + 40, v.h + 40};
      if (larga.contiene(cx, cy)) return dentroSchermo({cx - w, cy - h, w, h}, v);
    }
  }
  const Cornice v = scelto ? *scelto : visibili.empty() ? Cornice{0, 0, 1440, 900} : visibili.front();
  // With y up, the top is maxY: on the 1440 × 900 fallback a 64 × 300 panel lands at x 1364, y
  // 592.
  Cornice f{v.maxX() - w - 12, v.maxY() - h - 8, w, h};
  if (const auto& i = iconaVassoio;
      i && i->w > 0 && i->h > 0 && f.x < i->maxX() && i->x < f.maxX() && f.y < i->maxY() && i->y < f.maxY())
    f.y = i->y + i->h / 2 > v.y + v.h / 2 ? i->y - h - 8 : i->maxY() + 8;
  return f;
}

Cornice allargata(const Cornice& attuale, bool aperto, std::optional<Cornice> schermo) {
  const double w = aperto ? kLargo : kStretto;
  // Opening a 64 wide panel at x 1000 keeps its right edge at 1064 and moves x to 704.
  Cornice f{attuale.maxX() - w, attuale.y, w, attuale.h};
  return schermo ? dentroSchermo(f, *schermo) : f;
}

nlohmann::json angoloDi(const Cornice& f) { return nlohmann::json::array({f.maxX(), f.maxY()}); }

std::vector<Barra> barreOnda(const std::vector<float>& livelli, bool ferma, double larghezza, double altezza) {
  std::vector<Barra> barre;
  const double passo = altezza / 9;
  for (std::size_t i = 0; i < livelli.size() && i < 9; ++i) {
    const double v = ferma ? 0 : std::clamp(double(livelli[i]), 0.0, 1.0);
    const double l = std::max(v * larghezza, 3.0);
    // At height 90 the step is 10: the first bar has y 81 and height 8, the ninth y 1 and opacity
    // 0.34.
    barre.push_back({(larghezza - l) / 2, altezza - double(i + 1) * passo + 1, l, passo - 2, 0.9 - 0.07 * double(i)});
  }
  return barre;
}

std::optional<int> tintaVoce(const cervello::Riunione& r, const cervello::SegmentoRiunione& s) {
  if (!s.voce || !r.voci || *s.voce < 0 || *s.voce >= int(r.voci->size())) return std::nullopt;
  const auto& numero = (*r.voci)[std::size_t(*s.voce)].numero;
  if (!numero) return std::nullopt;
  // Numbers up to 2 take tint 0, 7 takes tint 5, and 8 starts again at 0.
  return std::max(*numero - 2, 0) % 6;
}

}  // namespace velanto::riquadro
