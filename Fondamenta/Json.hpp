#pragma once
// JSON helpers over nlohmann-json: parsing that reports an Errore instead of library
// exceptions, dumping that cannot throw on stray bytes, optionals omitted when absent
// (never null), and dates as ISO 8601 UTC whole seconds.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Errore.hpp"

namespace fondamenta {

class ErroreJson : public Errore {
 public:
  using Errore::Errore;
};

// Bounds of what a text may make the reader build: the library's copy, comparison
// and dump recurse, so a deep enough value from outside would overflow the stack.
struct LimitiJson {
  std::size_t byte = std::size_t{32} << 20;
  int profondita = 64;  // containers inside one another, the outermost counted
  // True: what lies deeper is left out of the value instead of refusing the text
  // (readers of lists that skip an item they cannot use).
  bool scartaOltre = false;

  // A file the application wrote itself (its stores): read back whatever its
  // length, as large as what the user put into it, which nothing bounds (the
  // number of notes, snippets, terms); only the depth is bounded.
  static constexpr LimitiJson fileProprio() { return LimitiJson{.byte = SIZE_MAX}; }
};

class Json {
 public:
  // Text → value; malformed text (including invalid UTF-8), a text longer than
  // limiti.byte or nested deeper than limiti.profondita (unless scartaOltre)
  // throws ErroreJson. Every text from outside (files, replies, imports) is read
  // through here.
  static nlohmann::json analizza(std::string_view testo, const LimitiJson& limiti = {});
  // The same, keeping the members in the order of the text.
  static nlohmann::ordered_json analizzaOrdinato(std::string_view testo, const LimitiJson& limiti = {});
  // Value → text; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
  static std::string scrivi(const nlohmann::json& valore, int rientro = -1);

  // Converts with from_json, turning library and Errore failures into ErroreJson.
  template <class T>
  static T decodifica(const nlohmann::json& valore) {
    try {
      return valore.get<T>();
    } catch (const nlohmann::json::exception& e) {
      throw ErroreJson(descriviEccezione(e));
    } catch (const ErroreJson&) {
      throw;
    } catch (const Errore& e) {
      throw ErroreJson(e.descrizione());
    }
  }

  // A required member; missing or of the wrong type throws ErroreJson naming the key.
  template <class T>
  static T campo(const nlohmann::json& oggetto, std::string_view chiave) {
    const auto* v = membro(oggetto, chiave);
    if (!v) throw ErroreJson(manca(chiave));
    return decodificaCampo<T>(*v, chiave);
  }

  // Absent or null → nullopt; present with the wrong type throws ErroreJson.
  template <class T>
  static std::optional<T> opzionale(const nlohmann::json& oggetto, std::string_view chiave) {
    const auto* v = membro(oggetto, chiave);
    if (!v || v->is_null()) return std::nullopt;
    return decodificaCampo<T>(*v, chiave);
  }

  // Writes the member only when there is a value.
  template <class T>
  static void scriviOpzionale(nlohmann::json& oggetto, std::string_view chiave, const std::optional<T>& valore) {
    if (valore) oggetto[std::string(chiave)] = *valore;
  }

 private:
  static const nlohmann::json* membro(const nlohmann::json& oggetto, std::string_view chiave);
  static std::string manca(std::string_view chiave);
  static std::string tipoErrato(std::string_view chiave);
  static std::string descriviEccezione(const nlohmann::json::exception& e);

  template <class T>
  static T decodificaCampo(const nlohmann::json& v, std::string_view chiave) {
    try {
      return v.get<T>();
    } catch (const nlohmann::json::exception&) {
      throw ErroreJson(tipoErrato(chiave));
    } catch (const ErroreJson&) {
      throw;
    } catch (const Errore&) {
      throw ErroreJson(tipoErrato(chiave));
    }
  }
};

}  // namespace fondamenta

// Wall-clock instants are written and read as ISO 8601 UTC text everywhere
// (whole seconds, "Z"; reading accepts a numeric offset and refuses fractions).
// The text itself is fondamenta::testo::formattaISO8601 / leggiISO8601.
template <>
struct nlohmann::adl_serializer<std::chrono::system_clock::time_point> {
  static void to_json(nlohmann::json& j, const std::chrono::system_clock::time_point& t);
  static void from_json(const nlohmann::json& j, std::chrono::system_clock::time_point& t);
};
