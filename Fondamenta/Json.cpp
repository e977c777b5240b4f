/*
 * Reads and writes JSON text within bounds, turning the parser's failures into ErroreJson with an
 * Italian sentence. Both reading entry points share analizzaEntro, which checks the size, then
 * either measures the nesting in a first pass and builds the value in a second, or builds once and
 * drops what lies too deep. The lookup and message helpers serve the typed accessors of Json, and
 * the serializer at the end gives time points their text form.
 */
#include "Fondamenta/Json.hpp"
#include "Fondamenta/JsonBarre.hpp"

#include <fmt/format.h>

#include "Fondamenta/Testo/Date.hpp"

namespace fondamenta {

namespace {

// Thrown from inside the first pass to stop it at once, and caught in analizzaEntro, which knows
// the limit to quote. It is unrelated to the library's exceptions, so their handlers do not take
// it.
struct TroppoProfondo {};

std::string nonValido(std::size_t posizione) {
  return fmt::format("Il testo JSON non è valido (posizione {}).", posizione);
}

// A first pass that builds nothing: it checks the syntax and how deep containers
// go, so the value is built only from a text within the bound. (The library's
// parser callback would do it in one pass, but it rescans the enclosing array at
// the end of every object: quadratic on a long list.)
template <class J>
class Profondita final : public nlohmann::json_sax<J> {
 public:
  explicit Profondita(int massimo) : massimo_(massimo) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(typename J::number_integer_t) override { return true; }
  bool number_unsigned(typename J::number_unsigned_t) override { return true; }
  bool number_float(typename J::number_float_t, const typename J::string_t&) override { return true; }
  bool string(typename J::string_t&) override { return true; }
  bool binary(typename J::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return entra(); }
  bool key(typename J::string_t&) override { return true; }
  bool end_object() override { return esce(); }
  bool start_array(std::size_t) override { return entra(); }
  bool end_array() override { return esce(); }
  // Throws rather than returning false, so that a syntax error cannot be passed over by ignoring
  // sax_parse's result.
  bool parse_error(std::size_t posizione, const std::string&, const nlohmann::json::exception&) override {
    throw ErroreJson(nonValido(posizione));
  }

 private:
  bool entra() {
    // The outermost container is level 1. With a limit of 2, "[[1]]" passes and "[[[1]]]" stops at
    // its third bracket.
    if (++livello_ > massimo_) throw TroppoProfondo{};
    return true;
  }
  bool esce() {
    --livello_;
    return true;
  }
  int massimo_;
  int livello_ = 0;
};

template <class J>
J analizzaEntro(std::string_view testo, const LimitiJson& limiti) {
  // Checked before any parsing; a text of exactly limiti.byte bytes is still accepted.
  if (testo.size() > limiti.byte)
    throw ErroreJson(fmt::format("Il testo JSON è troppo grande ({} byte, al massimo {}).", testo.size(), limiti.byte));
  const int massimo = limiti.profondita;
  try {
    if (limiti.scartaOltre) {
      // What lies deeper is dropped as it is read: never built.
      typename J::parser_callback_t scarta = [massimo](int profondita, typename J::parse_event_t, J&) {
        // Here the library counts the outermost container as depth 0, so the test is "less than":
        // with a limit of 2, the third array of "[[[1]]]" has depth 2 and is dropped, leaving
        // "[[]]".
        return profondita < massimo;
      };
      return J::parse(testo.begin(), testo.end(), scarta);
    }
    Profondita<J> controllo(massimo);
    J::sax_parse(testo.begin(), testo.end(), &controllo);
    return J::parse(testo.begin(), testo.end());
  } catch (const TroppoProfondo&) {
    throw ErroreJson(fmt::format("Il testo JSON ha più di {} livelli annidati.", massimo));
  } catch (const nlohmann::json::parse_error& e) {
    throw ErroreJson(nonValido(e.byte));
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

std::string scriviJsonConBarre(const nlohmann::json& valore, int rientro) {
  // A "/" appears in JSON text only inside strings, so every one of them is escaped.
  const auto testo = Json::scrivi(valore, rientro);
  std::string uscita;
  uscita.reserve(testo.size() + 8);
  for (char c : testo) {
    // JSON allows this escape, so a reader gets the same string back: "a/b" is written as "a\/b".
    if (c == '/') uscita += '\\';
    uscita += c;
  }
  return uscita;
}

// The pointer aims inside oggetto and lasts only as long as that member does. A member holding
// null is found, not reported as nullptr; opzionale relies on this to test for null itself.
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
  // The order is free, as these are sibling classes; what matches neither, such as a type_error,
  // gets the last sentence.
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
  // get_ptr gives null for a value that is not a string instead of throwing, so a number and a
  // badly written date end in the same message. Being an ErroreJson, it passes unchanged through
  // decodifica and decodificaCampo.
  const auto* s = j.get_ptr<const std::string*>();
  auto letto = s ? fondamenta::testo::leggiISO8601(*s) : std::nullopt;
  if (!letto) throw fondamenta::ErroreJson("Data non valida: serve il formato ISO 8601 (es. 2024-05-01T09:30:00Z).");
  t = *letto;
}
