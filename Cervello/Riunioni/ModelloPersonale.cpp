/*
 * Converts a list of user-written templates to JSON text and back, and a single template to the
 * form that reports use. Reading is all or nothing: one element of the wrong shape makes the whole
 * list absent. Length limits are applied when writing, not when reading, so a template in memory
 * may exceed them.
 */
#include "Cervello/Riunioni/ModelloPersonale.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/ModelloPersonaleJson.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello {

namespace {
// When ripulisci() gives no value the field is written as an empty string, so the key that
// from_json() requires is still there.
std::string tagliato(std::string_view testo, std::size_t massimo) { return ripulisci(testo, massimo).value_or(""); }
}  // namespace

ModelloRiassunto ModelloPersonale::comeModelloRiassunto() const {
  // The prefix keeps these ids apart from the built-in ones, none of which has a colon: "email"
  // becomes "personale:email".
  return ModelloRiassunto::daIstruzioni("personale:" + id, nome, istruzioni);
}

std::optional<std::vector<ModelloPersonale>> ModelloPersonale::decodificaElenco(
    const std::optional<std::string>& dati) {
  if (!dati) return std::nullopt;
  try {
    const auto j = codifica::analizza(*dati);
    if (!j.is_array()) return std::nullopt;
    std::vector<ModelloPersonale> uscita;
    for (const auto& e : j) uscita.push_back(e.get<ModelloPersonale>());
    return uscita;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string ModelloPersonale::codificaElenco(const std::vector<ModelloPersonale>& modelli) {
  return codificaElenco(modelli, {});
}

std::string ModelloPersonale::codificaElenco(const std::vector<ModelloPersonale>& modelli,
                                             const std::vector<nlohmann::json>& illeggibili) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& m : modelli) a.push_back(m);
  // Raw elements go in unchanged after the templates, without the trimming that to_json() does.
  for (const auto& e : illeggibili) a.push_back(e);
  return fondamenta::Json::scrivi(a, 2);
}

void to_json(nlohmann::json& j, const ModelloPersonale& m) {
  j = {{"id", m.id},
       {"nome", tagliato(m.nome, ModelloPersonale::limiteNome)},
       {"istruzioni", tagliato(m.istruzioni, ModelloRiassunto::limiteIstruzioni)}};
}

void from_json(const nlohmann::json& e, ModelloPersonale& m) {
  codifica::richiediOggetto(e);
  m = {codifica::richiesto<std::string>(e, "id"), codifica::richiesto<std::string>(e, "nome"),
       codifica::richiesto<std::string>(e, "istruzioni")};
}

}  // namespace cervello
