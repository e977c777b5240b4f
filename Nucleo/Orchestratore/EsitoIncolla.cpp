/*
 * Converts the outcome of a delivery to and from its stored text. `nome` is the single source of
 * the spellings, and both reading and writing go through it.
 */
#include "Nucleo/Orchestratore/EsitoIncolla.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "Fondamenta/Errore.hpp"

namespace nucleo {

std::string_view nome(EsitoIncolla e) {
  switch (e) {
    case EsitoIncolla::incollato: return "incollato";
    case EsitoIncolla::soloCopiato: return "soloCopiato";
    case EsitoIncolla::nonIncollato: return "nonIncollato";
  }
  // Reached only by a value outside the enumeration, which is named as not pasted.
  return "nonIncollato";
}

std::optional<EsitoIncolla> esitoIncollaDa(std::string_view grezzo) {
  // A new outcome must be added to this list too, or its stored text would not be read back.
  for (auto e : {EsitoIncolla::incollato, EsitoIncolla::soloCopiato, EsitoIncolla::nonIncollato})
    if (nome(e) == grezzo) return e;
  return std::nullopt;
}

void to_json(nlohmann::json& j, EsitoIncolla e) { j = std::string(nome(e)); }

void from_json(const nlohmann::json& j, EsitoIncolla& e) {
  auto letto = j.is_string() ? esitoIncollaDa(j.get_ref<const std::string&>()) : std::nullopt;
  // `e` is left untouched when the value is not a string or is unknown.
  if (!letto) throw fondamenta::Errore("Esito dell'incolla sconosciuto: " + j.dump());
  e = *letto;
}

}  // namespace nucleo
