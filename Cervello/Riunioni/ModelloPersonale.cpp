#include "Cervello/Riunioni/ModelloPersonale.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello {

namespace {
std::string tagliato(std::string_view testo, std::size_t massimo) { return ripulisci(testo, massimo).value_or(""); }
}  // namespace

ModelloRiassunto ModelloPersonale::comeModelloRiassunto() const {
  return ModelloRiassunto::daIstruzioni("personale:" + id, nome, istruzioni);
}

std::optional<std::vector<ModelloPersonale>> ModelloPersonale::decodificaElenco(
    const std::optional<std::string>& dati) {
  if (!dati) return std::nullopt;
  try {
    const auto j = codifica::analizza(*dati);
    if (!j.is_array()) return std::nullopt;
    std::vector<ModelloPersonale> uscita;
    for (const auto& e : j) {
      codifica::richiediOggetto(e);
      uscita.push_back({codifica::richiesto<std::string>(e, "id"), codifica::richiesto<std::string>(e, "nome"),
                        codifica::richiesto<std::string>(e, "istruzioni")});
    }
    return uscita;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string ModelloPersonale::codificaElenco(const std::vector<ModelloPersonale>& modelli) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& m : modelli)
    a.push_back({{"id", m.id},
                 {"nome", tagliato(m.nome, limiteNome)},
                 {"istruzioni", tagliato(m.istruzioni, ModelloRiassunto::limiteIstruzioni)}});
  return fondamenta::Json::scrivi(a, 2);
}

}  // namespace cervello
