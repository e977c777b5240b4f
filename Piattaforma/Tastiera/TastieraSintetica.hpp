#pragma once
// Synthetic shortcuts sent to the focused application, and whether the user still
// holds a modifier key. On X11 through XTest, with the in-flight mark held around
// each sequence (Sintetici.hpp).
#include <cstdint>
#include <memory>
#include <optional>

namespace piattaforma {

class TastieraSintetica {
 public:
  virtual ~TastieraSintetica() = default;
  // Shift, Control, Alt, Super or AltGr held now (Caps Lock and Num Lock are not).
  virtual bool modificatoriTenuti() = 0;
  // Control + the key that types `lettera` in the current keymap (Control+Shift
  // when `conMaiuscolo`); the key code used, or nothing when nothing was sent.
  virtual std::optional<std::uint16_t> premiConControllo(char lettera, bool conMaiuscolo) = 0;
  // Return, no modifiers; false when nothing was sent.
  virtual bool premiInvio() = 0;
};

// XTest on the display in $DISPLAY; nothing when there is no X display or no XTest.
std::shared_ptr<TastieraSintetica> creaTastieraSinteticaX11();

}  // namespace piattaforma
