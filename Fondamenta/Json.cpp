#include "Fondamenta/Json.hpp"

#include <fmt/format.h>

#include "Fondamenta/Testo/Date.hpp"

namespace fondamenta {

nlohmann::json Json::analizza(std::string_view testo) {
  try {
    return nlohmann::json::parse(testo.begin(), testo.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw ErroreJson(fmt::format("Il testo JSON non è valido (posizione {}).", e.byte));
  } catch (const nlohmann::json::exception& e) {
    throw ErroreJson(descriviEccezione(e));
  }
}

std::string Json::scrivi(const nlohmann::json& valore, int rientro) {
  return valore.dump(rientro, ' ', false, nlohmann::json::error_handler_t::replace);
}

const nlohmann::json* Json::membro(const nlohmann::json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) throw ErroreJson("Il valore JSON non è un oggetto.");
  const auto it = oggetto.find(chiave);
  return it == oggetto.end() ? nullptr : &*it;
}

std::string Json::manca(std::string_view chiave) { return fmt::format("Manca il campo «{}».", chiave); }

std::string Json::tipoErrato(std::string_view chiave) {
  return fmt::format("Il campo «{}» ha un valore non valido.", chiave);
}

std::string Json::descriviEccezione(const nlohmann::json::exception& e) {
  if (dynamic_cast<const nlohmann::json::parse_error*>(&e)) return "Il testo JSON non è valido.";
  if (dynamic_cast<const nlohmann::json::out_of_range*>(&e))
    return "Un campo JSON richiesto manca o è fuori intervallo.";
  return "Un valore JSON ha un tipo inatteso.";
}

}  // namespace fondamenta

void nlohmann::adl_serializer<std::chrono::system_clock::time_point>::to_json(
    nlohmann::json& j, const std::chrono::system_clock::time_point& t) {
  j = fondamenta::testo::formattaISO8601(t);
}

void nlohmann::adl_serializer<std::chrono::system_clock::time_point>::from_json(
    const nlohmann::json& j, std::chrono::system_clock::time_point& t) {
  const auto* s = j.get_ptr<const std::string*>();
  auto letto = s ? fondamenta::testo::leggiISO8601(*s) : std::nullopt;
  if (!letto) throw fondamenta::ErroreJson("Data non valida: serve il formato ISO 8601 (es. 2024-05-01T09:30:00Z).");
  t = *letto;
}
