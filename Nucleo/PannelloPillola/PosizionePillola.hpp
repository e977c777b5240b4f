#pragma once
// Which screen a floating panel appears on: the screen holding most of the window
// the user works in, else the one under the pointer, else the one nearest to it.
// Rectangles and points are in global coordinates with the origin at the bottom
// left of the primary screen (the first of the list), y up.
#include <optional>
#include <string>
#include <vector>

namespace nucleo {

struct Punto {
  double x = 0, y = 0;
  bool operator==(const Punto&) const = default;
};

struct Rettangolo {
  double x = 0, y = 0, larghezza = 0, altezza = 0;
  double minX() const { return x; }
  double maxX() const { return x + larghezza; }
  double minY() const { return y; }
  double maxY() const { return y + altezza; }
  bool operator==(const Rettangolo&) const = default;
};

// A screen as the pill needs it: a stable name, its frame and its visible frame
// (without panels and docks).
struct Schermo {
  std::string nome;
  Rettangolo cornice;
  Rettangolo visibile;
  bool operator==(const Schermo&) const = default;
};

// What the desktop tells about screens, the frontmost window and the pointer.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual std::vector<Schermo> schermi() const = 0;
  // Bounds of the active window in top-left coordinates of the primary screen, if any.
  virtual std::optional<Rettangolo> finestraAttiva() const = 0;
  virtual Punto puntatore() const = 0;
};

namespace PosizionePillola {

inline constexpr double kLarghezzaMinimaFinestra = 80;
inline constexpr double kAltezzaMinimaFinestra = 60;

std::optional<Schermo> schermoScelto(const Desktop& desktop);
// The active window in bottom-left coordinates, when it is an ordinary window (at
// least 80 × 60 points).
std::optional<Rettangolo> finestraInPrimoPiano(const Desktop& desktop, double altezzaPrimario);
std::optional<std::size_t> indiceSchermo(const std::optional<Rettangolo>& finestra,
                                         const std::vector<Rettangolo>& cornici, Punto puntatore);
Rettangolo capovolta(const Rettangolo& r, double altezzaPrimario);

}  // namespace PosizionePillola
}  // namespace nucleo
