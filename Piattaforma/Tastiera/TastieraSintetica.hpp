#pragma once
// Synthetic shortcuts sent to the focused application, and whether the user still
// holds a modifier key. On X11 through XTest, each sequence inside an
// EventiNostri::Invio so the key listener lets it pass as the program's own.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
  // Shift+Insert (the paste of the primary selection in xterm's kind of
  // terminal); the key code of Insert, or nothing when nothing was sent.
  virtual std::optional<std::uint16_t> premiMaiuscoloIns() { return std::nullopt; }
  // The same shortcuts as events (pressed or not, key code), in order, for a
  // caller that must send them in one moment for the server with requests of
  // its own; nothing where this keyboard cannot say them.
  using Sequenza = std::vector<std::pair<bool, std::uint8_t>>;
  virtual std::optional<Sequenza> sequenzaConControllo(char lettera, bool conMaiuscolo) {
    (void)lettera;
    (void)conMaiuscolo;
    return std::nullopt;
  }
  virtual std::optional<Sequenza> sequenzaMaiuscoloIns() { return std::nullopt; }
};

// XTest on the display in $DISPLAY; nothing when there is no X display or no XTest.
std::shared_ptr<TastieraSintetica> creaTastieraSinteticaX11();

}  // namespace piattaforma
