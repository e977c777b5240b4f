#pragma once
// The key that types a character in the keyboard layout in force, with the US
// (ANSI) positions as fallback. Key codes are the core's positions (A 0, V 9,
// P 35; see Piattaforma/Tastiera/CodiciMac.hpp).
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "Piattaforma/Tastiera/LayoutTastiera.hpp"

namespace nucleo::CodiceTasto {

// Upper-case letter -> its position on the US layout.
const std::map<char, std::uint16_t>& posizioniANSI();

// The layout in force, read afresh; absent without a display.
std::optional<piattaforma::LayoutTastiera> datiLayout();

// The lowest key that types the first character of `testo` (lower-cased) in
// `layout`; with `conComando` a key typing it with the shortcut modifier held wins
// over one typing it plain. Nothing for an empty text or when no key types it.
std::optional<std::uint16_t> codice(std::string_view testo, const piattaforma::LayoutTastiera& layout, bool conComando);

// `codice` in the given layout (or the one in force), else the ANSI position of
// the character's upper-case form, else nothing.
std::optional<std::uint16_t> codicePerCarattere(std::string_view carattere, bool conComando,
                                                const std::optional<piattaforma::LayoutTastiera>& layout);
std::optional<std::uint16_t> codicePerCarattere(std::string_view carattere, bool conComando);

// For a letter typed with the shortcut modifier (the paste's "v", the copy's
// "c"): the layout's key, else the ANSI position (V 9, C 8).
std::uint16_t codiceComando(std::string_view lettera, const std::optional<piattaforma::LayoutTastiera>& layout);
std::uint16_t codiceComando(std::string_view lettera);

}  // namespace nucleo::CodiceTasto
