#pragma once
// JSON coding of the text module's values: errors that keep their coding path
// (so their Italian text can name the field), readers with the decoding rules of
// keyed containers, and text <-> value helpers. Keys are written in declaration
// order (ordered_json).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Fondamenta/Errore.hpp"

namespace cervello {

// One step of a coding path: a key, or an array index.
using ChiaveCodifica = std::variant<std::string, std::int64_t>;
using PercorsoCodifica = std::vector<ChiaveCodifica>;

// A JSON document of the wrong shape.
class ErroreDecodifica : public fondamenta::Errore {
 public:
  enum class Tipo { tipoSbagliato, valoreNullo, campoMancante, datiCorrotti };

  // tipoSbagliato / valoreNullo: `dettaglio` is the short name of the expected
  // type; campoMancante: the missing key; datiCorrotti: the debug description.
  ErroreDecodifica(Tipo tipo, PercorsoCodifica percorso, std::string dettaglio);

  Tipo tipo() const { return tipo_; }
  const PercorsoCodifica& percorso() const { return percorso_; }
  const std::string& dettaglio() const { return dettaglio_; }
  // Puts an outer key in front of the path (errors of nested values).
  void anteponi(ChiaveCodifica chiave);

 private:
  Tipo tipo_;
  PercorsoCodifica percorso_;
  std::string dettaglio_;
};

// A value that JSON cannot hold (a non-finite number).
class ErroreCodifica : public fondamenta::Errore {
 public:
  ErroreCodifica(PercorsoCodifica percorso, std::string dettaglio);
  const PercorsoCodifica& percorso() const { return percorso_; }
  const std::string& dettaglio() const { return dettaglio_; }

 private:
  PercorsoCodifica percorso_;
  std::string dettaglio_;
};

// Raw value -> case, for enumerations with raw texts (specialised next to each).
template <class E>
std::optional<E> da(std::string_view nome);

namespace codifica {

using Json = nlohmann::json;
using JsonOrdinato = nlohmann::ordered_json;

// Short name of the type expected at a place, as the error texts show it.
template <class T>
const char* nomeTipo();

// Reading one member of a keyed object. Missing or null gives nullopt; a value of
// the wrong type throws ErroreDecodifica at that key.
template <class T, class J>
std::optional<T> opzionale(const J& oggetto, std::string_view chiave);
// A required member: missing and null are errors too.
template <class T, class J>
T richiesto(const J& oggetto, std::string_view chiave);
// The value must be an object.
template <class J>
void richiediOggetto(const J& valore);

// A value alone (no key): the conversions above, path empty.
template <class T, class J>
T valore(const J& v);

// Text -> value, whatever its length (the stores' own files read back all they
// were given): unreadable JSON gives ErroreDecodifica datiCorrotti at the root.
Json analizza(std::string_view testo);
// Value -> compact text, keys in declaration order; stray bytes become U+FFFD.
std::string scrivi(const JsonOrdinato& valore);

// Conversions to a double that JSON can hold; throws ErroreCodifica at `chiave`.
double finito(double v, std::string_view chiave);

}  // namespace codifica

// A whole value from JSON text / to JSON text, through its from_json / to_json.
template <class T>
T decodificaJson(std::string_view testo) {
  auto j = codifica::analizza(testo);
  T v{};
  from_json(j, v);
  return v;
}
template <class T>
std::string codificaJson(const T& v) {
  codifica::JsonOrdinato j;
  to_json(j, v);
  return codifica::scrivi(j);
}

// ---- implementation of the readers ----
namespace codifica {

template <class T>
const char* nomeTipo() {
  if constexpr (std::is_same_v<T, std::string>) return "String";
  else if constexpr (std::is_same_v<T, bool>) return "Bool";
  else if constexpr (std::is_same_v<T, double>) return "Double";
  else if constexpr (std::is_integral_v<T>) return "Int";
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "Array<String>";
  else return "Dictionary<String, Any>";
}

namespace dettaglio {
// Reads v into uscita; false when v has the wrong type. Errors inside v carry
// paths relative to v.
template <class T, class J>
bool leggi(const J& v, T& uscita) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return false;
    uscita = v.template get_ref<const std::string&>();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return false;
    uscita = v.template get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) return false;
    uscita = v.template get<double>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (v.is_number_integer()) {
      uscita = v.template get<T>();
      return true;
    }
    if (v.is_number_float()) {
      double d = v.template get<double>();
      if (!(d >= -9.2e18 && d <= 9.2e18) || d != static_cast<double>(static_cast<std::int64_t>(d))) return false;
      uscita = static_cast<T>(d);
      return true;
    }
    return false;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array()) return false;
    uscita.clear();
    std::int64_t i = 0;
    for (const auto& e : v) {
      if (e.is_null()) throw ErroreDecodifica(ErroreDecodifica::Tipo::valoreNullo, {i}, "String");
      if (!e.is_string()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {i}, "String");
      uscita.push_back(e.template get_ref<const std::string&>());
      ++i;
    }
    return true;
  } else {
    from_json(v, uscita);  // a nested value reports its own errors
    return true;
  }
}

template <class T, class J>
T leggiIn(const J& v, std::string_view chiave) {
  T uscita{};
  try {
    if (!leggi(v, uscita)) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, nomeTipo<T>());
  } catch (ErroreDecodifica& e) {
    e.anteponi(std::string(chiave));
    throw;
  }
  return uscita;
}
}  // namespace dettaglio

template <class J>
void richiediOggetto(const J& valore) {
  if (!valore.is_object())
    throw ErroreDecodifica(
        valore.is_null() ? ErroreDecodifica::Tipo::valoreNullo : ErroreDecodifica::Tipo::tipoSbagliato, {},
        "Dictionary<String, Any>");
}

template <class T, class J>
std::optional<T> opzionale(const J& oggetto, std::string_view chiave) {
  auto it = oggetto.find(std::string(chiave));
  if (it == oggetto.end() || it->is_null()) return std::nullopt;
  return dettaglio::leggiIn<T>(*it, chiave);
}

template <class T, class J>
T richiesto(const J& oggetto, std::string_view chiave) {
  auto it = oggetto.find(std::string(chiave));
  if (it == oggetto.end()) throw ErroreDecodifica(ErroreDecodifica::Tipo::campoMancante, {}, std::string(chiave));
  if (it->is_null()) throw ErroreDecodifica(ErroreDecodifica::Tipo::valoreNullo, {std::string(chiave)}, nomeTipo<T>());
  return dettaglio::leggiIn<T>(*it, chiave);
}

template <class T, class J>
T valore(const J& v) {
  T uscita{};
  if (v.is_null()) throw ErroreDecodifica(ErroreDecodifica::Tipo::valoreNullo, {}, nomeTipo<T>());
  if (!dettaglio::leggi(v, uscita)) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, nomeTipo<T>());
  return uscita;
}

}  // namespace codifica
}  // namespace cervello
