#pragma once
// Mode keys by their stored raw texts ("ctrl", "shift", "alt", an upper-case
// letter): which keys a dictation key allows and how a pair is made usable. The
// settings keep raw texts so the key layer's richer type can take over unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Nucleo/Tasto/SceltaTasto.hpp"

namespace velanto {

// "ctrl", "shift", "alt", or one letter A–Z of either case (kept upper-case).
std::optional<std::string> tastoModoDa(std::string_view grezzo);
bool tastoModoModificatore(std::string_view grezzo);
// The modifiers, then the letters without the reserved ones, in menu order.
std::vector<std::string> tastiModoAmmessi(nucleo::SceltaTasto scelta);
// A valid pair comes back unchanged; an invalid prompt key falls back to P, an
// invalid punctuation key to Shift, and the two never end equal.
std::pair<std::string, std::string> tastiModoValidi(nucleo::SceltaTasto scelta, const std::string& prompt,
                                                    const std::string& punteggiatura);

// Display texts naming the PC keys: the dictation key's short label ("Ctrl
// destro", "Alt Gr", "Ctrl+Alt"), a mode key's menu label and the whole gesture.
std::string etichettaTasto(nucleo::SceltaTasto scelta);
std::string etichettaTastoModo(std::string_view grezzo);
std::string combinazioneTastoModo(nucleo::SceltaTasto scelta, std::string_view grezzo);
// "A", "A e B", "A, B e C".
std::string elencaConE(const std::vector<std::string>& voci);

}  // namespace velanto
