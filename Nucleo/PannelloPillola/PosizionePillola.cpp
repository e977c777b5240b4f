/*
 * Chooses the screen for the pill from the active window, the pointer and the list of frames.
 * schermoScelto gathers these from the desktop, converts the window to bottom-left coordinates and
 * leaves the decision to indiceSchermo, which works on plain rectangles. Windows that are too
 * small are left out, and the pointer then decides.
 */
#include "Nucleo/PannelloPillola/PosizionePillola.hpp"

#include <algorithm>

namespace nucleo::PosizionePillola {
namespace {

double areaIntersezione(const Rettangolo& a, const Rettangolo& b) {
  const double l = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  // Both sides must be tested: two negative overlaps would multiply into a positive area.
  return l > 0 && h > 0 ? l * h : 0;
}

bool contiene(const Rettangolo& r, Punto p) {
  // The right and top edges are excluded, so a point on the border between two adjacent screens
  // belongs to just one.
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Squared distance from the rectangle, zero inside it; the root is not needed to compare
// distances.
double distanza2(const Rettangolo& r, Punto p) {
  auto asse = [](double minimo, double massimo, double v) {
    if (minimo - v > 0) return minimo - v;
    if (v - massimo >= 0) return v - massimo;
    return 0.0;
  };
  const double dx = asse(r.minX(), r.maxX(), p.x);
  const double dy = asse(r.minY(), r.maxY(), p.y);
  return dx * dx + dy * dy;
}

}  // namespace

// The bottom edge in one system comes from maxY in the other: with h = 1080, a window at y = 100
// and 300 high lands at 1080 - 400 = 680. Applying it twice gives back the original.
Rettangolo capovolta(const Rettangolo& r, double h) { return {r.minX(), h - r.maxY(), r.larghezza, r.altezza}; }

std::optional<Rettangolo> finestraInPrimoPiano(const Desktop& desktop, double h) {
  auto f = desktop.finestraAttiva();
  if (!f || f->larghezza < kLarghezzaMinimaFinestra || f->altezza < kAltezzaMinimaFinestra) return std::nullopt;
  return capovolta(*f, h);
}

std::optional<std::size_t> indiceSchermo(const std::optional<Rettangolo>& finestra,
                                         const std::vector<Rettangolo>& cornici, Punto p) {
  if (finestra) {
    double migliore = 0;
    std::optional<std::size_t> indice;
    for (std::size_t i = 0; i < cornici.size(); ++i) {
      const double a = areaIntersezione(cornici[i], *finestra);
      // The strict comparison gives ties to the earlier screen and leaves the index empty when no
      // screen overlaps the window, so the pointer decides.
      if (a > migliore) {
        migliore = a;
        indice = i;
      }
    }
    if (indice) return indice;
  }
  for (std::size_t i = 0; i < cornici.size(); ++i)
    if (contiene(cornici[i], p)) return i;
  if (cornici.empty()) return std::nullopt;
  if (cornici.size() == 1) return 0;
  std::size_t migliore = 0;
  double d = distanza2(cornici[0], p);
  for (std::size_t i = 1; i < cornici.size(); ++i) {
    const double di = distanza2(cornici[i], p);
    if (di < d) {
      d = di;
      migliore = i;
    }
  }
  return migliore;
}

std::optional<Schermo> schermoScelto(const Desktop& desktop) {
  const auto schermi = desktop.schermi();
  if (schermi.empty()) return std::nullopt;
  // The height must be the primary screen's, whichever screen the window is on, because both
  // coordinate systems are anchored to that screen.
  const double h = schermi.front().cornice.altezza;
  const auto finestra = finestraInPrimoPiano(desktop, h);
  std::vector<Rettangolo> cornici;
  for (const auto& s : schermi) cornici.push_back(s.cornice);
  const auto i = indiceSchermo(finestra, cornici, desktop.puntatore());
  return schermi[i.value_or(0)];
}

}  // namespace nucleo::PosizionePillola
