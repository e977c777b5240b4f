#pragma once
// What each key types in a keyboard layout: for every position of the core's key
// codes (0–127), the character typed with no modifier and with the shortcut
// modifier (Control on this platform) held. A plain value: read once from the
// display, or written by hand in tests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace piattaforma {

class LayoutTastiera {
 public:
  // The character a key types, 0 when none (or the key is outside 0–127).
  char32_t carattere(std::uint16_t codice, bool conComando) const {
    return codice < 128 ? tabella_[conComando ? 1 : 0][codice] : 0;
  }
  void imposta(std::uint16_t codice, bool conComando, char32_t c) {
    if (codice < 128) tabella_[conComando ? 1 : 0][codice] = c;
  }
  // Name of the layout, for logs ("it", "us", …); empty when unknown.
  std::string nome;

 private:
  std::array<std::array<char32_t, 128>, 2> tabella_{};
};

// The layout in force on the X display named by DISPLAY (its current group), read
// afresh through XKB. Absent with no display or no XKB; `errore` then says why.
std::optional<LayoutTastiera> layoutCorrente(std::string* errore = nullptr);

}  // namespace piattaforma
