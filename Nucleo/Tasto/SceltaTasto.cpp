/*
 * Converts the key choice to its stored name and display texts, and reads the name back. The
 * lookup compares against nome itself, so the written and accepted names cannot drift apart.
 */
#include "Nucleo/Tasto/SceltaTasto.hpp"

#include <nlohmann/json.hpp>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

std::string_view nome(SceltaTasto s) {
  switch (s) {
    case SceltaTasto::fn: return "fn";
    case SceltaTasto::comandoDestro: return "comandoDestro";
    case SceltaTasto::controlloOpzione: return "controlloOpzione";
  }
  // Reached only by a value outside the enum; the text functions fall back to the same key.
  return "fn";
}

std::optional<SceltaTasto> sceltaTastoDa(std::string_view grezzo) {
  // The match is exact, case included: "FN" finds nothing.
  for (auto s : elencoScelteTasto)
    if (nome(s) == grezzo) return s;
  return std::nullopt;
}

std::string etichetta(SceltaTasto s) {
  switch (s) {
    case SceltaTasto::fn: return fondamenta::tr("Ctrl destro");
    case SceltaTasto::comandoDestro: return fondamenta::tr("Alt Gr");
    case SceltaTasto::controlloOpzione: return "Ctrl+Alt";
  }
  return fondamenta::tr("Ctrl destro");
}

std::string descrizione(SceltaTasto s) {
  switch (s) {
    case SceltaTasto::fn: return fondamenta::tr("Ctrl destro da solo");
    case SceltaTasto::comandoDestro: return fondamenta::tr("Alt Gr da solo");
    case SceltaTasto::controlloOpzione: return fondamenta::tr("Ctrl + Alt insieme");
  }
  return fondamenta::tr("Ctrl destro da solo");
}

void to_json(nlohmann::json& j, SceltaTasto s) { j = std::string(nome(s)); }

void from_json(const nlohmann::json& j, SceltaTasto& s) {
  // A value that is not a string takes the same path as an unknown name, and s stays unchanged
  // when this throws.
  auto v = j.is_string() ? sceltaTastoDa(j.get<std::string>()) : std::nullopt;
  if (!v) throw fondamenta::Errore("Tasto di dettatura sconosciuto.");
  s = *v;
}

}  // namespace nucleo
