#pragma once
// System-wide chords: a set of modifiers with one key, held for the program on the
// root window whichever application has the focus, each under a number of the
// caller's. Key codes are the core's positions (CodiciMac.hpp), so a chord follows
// the physical key, not the character the layout prints on it; lock keys (Caps
// Lock, Num Lock) never stop a chord.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace piattaforma {

// The modifier masks the core's chords are written with.
inline constexpr std::uint32_t kModComando = 0x0100;
inline constexpr std::uint32_t kModMaiuscole = 0x0200;
inline constexpr std::uint32_t kModOpzione = 0x0800;  // Alt
inline constexpr std::uint32_t kModControllo = 0x1000;

class TastiRapidi {
 public:
  virtual ~TastiRapidi() = default;
  // Where presses go: called on the main executor with the chord's number, never
  // after this object is gone. Set before registering; main executor.
  virtual void allPressione(std::function<void(std::uint32_t numero)> f) = 0;
  // Holds the chord `modificatori` + key under `numero`. False when the display
  // refuses it (another client holds it) or the key has no place on the keyboard.
  // Main executor.
  virtual bool registra(std::uint16_t codiceMac, std::uint32_t modificatori, std::uint32_t numero) = 0;
};

// Passive key grabs on the root window of the X display named by `display` (by
// DISPLAY when empty); presses are read on a thread of its own. Nothing when no X
// display is reachable. Chords are let go when the object goes.
std::unique_ptr<TastiRapidi> creaTastiRapidiX11(std::string display = {});

}  // namespace piattaforma
