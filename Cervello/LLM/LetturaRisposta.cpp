/*
 * Reads provider answers with each type checked before the value is used, so that a malformed body
 * ends in illeggibile and its one error type. radice turns the body into an object; elenco,
 * oggetto and the optional readers then look members up through membro and add their own type
 * test. finale works on plain text and reports a blank one as a formatter error instead.
 */
#include "Cervello/LLM/LetturaRisposta.hpp"

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::LetturaRisposta {

// The key is added after translation, so the text to translate varies only with the provider:
// "Gemini" and "parts" give the translated sentence followed by («parts»).
void illeggibile(std::string_view fornitore, std::string_view chiave) {
  std::string m = fondamenta::tr("Risposta di " + std::string(fornitore) + " non leggibile");
  if (!chiave.empty()) m += " («" + std::string(chiave) + "»)";
  throw fondamenta::ErroreJson(std::move(m));
}

const nlohmann::json& comeOggetto(const nlohmann::json& valore, std::string_view fornitore) {
  if (!valore.is_object()) illeggibile(fornitore);
  return valore;
}

namespace {

// Null counts as absent. `o` has to be an object already: find on another JSON type returns end(),
// which would pass a wrong shape off as a missing member. The result points into `o` and must not
// outlive it.
const nlohmann::json* membro(const nlohmann::json& o, std::string_view chiave, bool richiesto,
                             std::string_view fornitore) {
  auto it = o.find(chiave);
  if (it == o.end() || it->is_null()) {
    if (richiesto) illeggibile(fornitore, chiave);
    return nullptr;
  }
  return &*it;
}

}  // namespace

nlohmann::json radice(std::string_view corpo, std::string_view fornitore) {
  nlohmann::json j;
  try {
    j = fondamenta::Json::analizza(corpo);
  } catch (const fondamenta::ErroreJson&) {
    // Replaces the parser's own error with the one that names the provider.
    illeggibile(fornitore);
  }
  if (!j.is_object()) illeggibile(fornitore);
  return j;
}

const nlohmann::json* elenco(const nlohmann::json& o, std::string_view chiave, bool richiesto,
                             std::string_view fornitore) {
  const auto* v = membro(o, chiave, richiesto, fornitore);
  if (v && !v->is_array()) illeggibile(fornitore, chiave);
  return v;
}

const nlohmann::json* oggetto(const nlohmann::json& o, std::string_view chiave, bool richiesto,
                              std::string_view fornitore) {
  const auto* v = membro(o, chiave, richiesto, fornitore);
  if (v && !v->is_object()) illeggibile(fornitore, chiave);
  return v;
}

std::optional<std::string> testoOpzionale(const nlohmann::json& o, std::string_view chiave,
                                          std::string_view fornitore) {
  const auto* v = membro(o, chiave, false, fornitore);
  if (!v) return std::nullopt;
  if (!v->is_string()) illeggibile(fornitore, chiave);
  return v->get<std::string>();
}

std::optional<bool> booleanoOpzionale(const nlohmann::json& o, std::string_view chiave, std::string_view fornitore) {
  const auto* v = membro(o, chiave, false, fornitore);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) illeggibile(fornitore, chiave);
  return v->get<bool>();
}

std::string finale(const std::string& testo) {
  if (fondamenta::testo::rifila(testo).empty()) throw ErroreFormattatore::rispostaVuota();
  return StrumentiTesto::normalizzaRighe(testo);
}

}  // namespace cervello::LetturaRisposta
