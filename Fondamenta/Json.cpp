#include "Fondamenta/Json.hpp"

#include <fmt/format.h>

#include "Fondamenta/Testo/Date.hpp"

namespace fondamenta {

namespace {

struct TroppoProfondo {};

template <class J>
J analizzaEntro(std::string_view testo, const LimitiJson& limiti) {
  if (testo.size() > limiti.byte)
    throw ErroreJson(fmt::format("Il testo JSON è troppo grande ({} byte, al massimo {}).", testo.size(), limiti.byte));
  const int massimo = limiti.profondita;
  // The callback sees how many containers enclose the one that starts: the parse
  // stops there, before anything deeper is built.
  typename J::parser_callback_t controllo = [massimo](int profondita, typename J::parse_event_t evento, J&) {
    if ((evento == J::parse_event_t::object_start || evento == J::parse_event_t::array_start) &&
        profondita >= massimo)
      throw TroppoProfondo{};
    return true;
  };
  try {
    return J::parse(testo.begin(), testo.end(), controllo);
  } catch (const TroppoProfondo&) {
    throw ErroreJson(fmt::format("Il testo JSON ha più di {} livelli annidati.", massimo));
  } catch (const nlohmann::json::parse_error& e) {
    throw ErroreJson(fmt::format("Il testo JSON non è valido (posizione {}).", e.byte));
  } catch (const nlohmann::json::exception&) {
    throw ErroreJson("Il testo JSON non è valido.");
  }
}

}  // namespace

nlohmann::json Json::analizza(std::string_view testo, const LimitiJson& limiti) {
  return analizzaEntro<nlohmann::json>(testo, limiti);
}

nlohmann::ordered_json Json::analizzaOrdinato(std::string_view testo, const LimitiJson& limiti) {
  return analizzaEntro<nlohmann::ordered_json>(testo, limiti);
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
