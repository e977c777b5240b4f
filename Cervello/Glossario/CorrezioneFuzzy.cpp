#include "Cervello/Glossario/CorrezioneFuzzy.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"

namespace cervello::CorrezioneFuzzy {

const Soglie& Soglie::predefinite() {
  static const Soglie s{};
  return s;
}

std::string_view nome(Passata p) {
  switch (p) {
    case Passata::variante: return "variante";
    case Passata::grafia: return "grafia";
    case Passata::fuzzy: return "fuzzy";
  }
  return "variante";
}

std::optional<Passata> passataDa(std::string_view n) {
  for (Passata p : {Passata::variante, Passata::grafia, Passata::fuzzy})
    if (nome(p) == n) return p;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Sostituzione& s) {
  j = nlohmann::json{{"da", s.da}, {"a", s.a}, {"passata", nome(s.passata)}};
}

void from_json(const nlohmann::json& j, Sostituzione& s) {
  codifica::richiediOggetto(j);
  s.da = codifica::richiesto<std::string>(j, "da");
  s.a = codifica::richiesto<std::string>(j, "a");
  const std::string p = codifica::richiesto<std::string>(j, "passata");
  const auto passata = passataDa(p);
  if (!passata)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {std::string("passata")},
                           "Cannot initialize Passata from invalid String value " + p);
  s.passata = *passata;
}

}  // namespace cervello::CorrezioneFuzzy
