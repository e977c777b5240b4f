#pragma once
// The recorder panel's decisions, kept out of Qt so they are tested with plain
// numbers: the elapsed-time text, where the panel goes (rectangles with a
// bottom-left origin, y up, as the placement of the floating panels uses), the
// bars of a level meter and the colour of a speaker's label.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"

namespace velanto::riquadro {

inline constexpr double kStretto = 64;  // the control column alone
inline constexpr double kLargo = 360;   // the live pane beside it

// "mm:ss" under an hour, "h:mm:ss" from an hour on; "00:00" for a negative or
// non-finite time.
std::string formattaTempoRegistrazione(double secondi);

struct Cornice {
  double x = 0, y = 0, w = 0, h = 0;
  double maxX() const { return x + w; }
  double maxY() const { return y + h; }
  bool contiene(double px, double py) const { return px >= x && px <= maxX() && py >= y && py <= maxY(); }
  bool operator==(const Cornice&) const = default;
};

// Moves `f` 4 pt inside `v`; the right and top margins win when `f` does not fit.
Cornice dentroSchermo(Cornice f, const Cornice& v);

// The first frame of a w × h panel: at the remembered top-right corner `angolo`
// ([x, y], two numbers) on the first screen it is within 20 pt of, else at the
// top right of `scelto` (the floating panels' screen), else of 1440 × 900. That
// top-right place leaves `iconaVassoio` (the tray icon's frame) in sight: the
// panel goes 8 pt below it, or above it when the icon is in the lower half.
Cornice posizioneIniziale(double w, double h, const nlohmann::json& angolo, const std::vector<Cornice>& visibili,
                          std::optional<Cornice> scelto, std::optional<Cornice> iconaVassoio = std::nullopt);

// The frame for the pane open or closed: the right edge stays, then inside the screen.
Cornice allargata(const Cornice& attuale, bool aperto, std::optional<Cornice> schermo);

// The corner to remember for a frame.
nlohmann::json angoloDi(const Cornice& f);

// One bar of a level meter, in the meter's own coordinates (y down).
struct Barra {
  double x = 0, y = 0, w = 0, h = 0;
  double opacita = 0;
};
// Nine levels, newest first, as bars from the bottom up; paused draws them all
// at their 3 pt minimum.
std::vector<Barra> barreOnda(const std::vector<float>& livelli, bool ferma, double larghezza, double altezza);

// Index in the six speaker tints (purple, orange, teal, pink, indigo, brown) of a
// line's recognised numbered voice; none for the channel's own colour.
std::optional<int> tintaVoce(const cervello::Riunione& r, const cervello::SegmentoRiunione& s);

}  // namespace velanto::riquadro
