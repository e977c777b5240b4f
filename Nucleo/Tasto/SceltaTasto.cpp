#include "Nucleo/Tasto/SceltaTasto.hpp"

#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

std::string_view nome(SceltaTasto s) {
  switch (s) {
    case SceltaTasto::fn: return "fn";
    case SceltaTasto::comandoDestro: return "comandoDestro";
    case SceltaTasto::controlloOpzione: return "controlloOpzione";
  }
  return "fn";
}

std::optional<SceltaTasto> sceltaTastoDa(std::string_view grezzo) {
  for (auto s : {SceltaTasto::fn, SceltaTasto::comandoDestro, SceltaTasto::controlloOpzione})
    if (nome(s) == grezzo) return s;
  return std::nullopt;
}

std::string descrizione(SceltaTasto s) {
  switch (s) {
    case SceltaTasto::fn: return "Fn (🌐)";
    case SceltaTasto::comandoDestro: return fondamenta::tr("⌘ destro da solo");
    case SceltaTasto::controlloOpzione: return fondamenta::tr("⌃ Ctrl + ⌥ Opzione");
  }
  return "Fn (🌐)";
}

}  // namespace nucleo
