/*
 * Converts a request to and from JSON and writes compact JSON text. The body travels as base64
 * because a JSON string must be valid Unicode while a body may hold any bytes, so from_json
 * decodes what to_json encoded.
 */
#include "Cervello/LLM/RichiestaHTTP.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "Fondamenta/Base64.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace cervello {

namespace {

std::string daBase64(const std::string& testo) {
  auto r = fondamenta::daBase64(testo);
  if (!r) throw fondamenta::ErroreJson(fondamenta::tr("\"corpo\" non è base64 valido"));
  return std::move(*r);
}

}  // namespace

void to_json(nlohmann::json& j, const RichiestaHTTP& r) {
  j = nlohmann::json{{"metodo", r.metodo}, {"url", r.url}, {"intestazioni", r.intestazioni}};
  // An empty body still writes the key, which keeps it distinct from no body.
  if (r.corpo) j["corpo"] = fondamenta::base64(*r.corpo);
}

void from_json(const nlohmann::json& j, RichiestaHTTP& r) {
  using fondamenta::Json;
  r.metodo = Json::campo<std::string>(j, "metodo");
  r.url = Json::campo<std::string>(j, "url");
  r.intestazioni = Json::campo<std::map<std::string, std::string>>(j, "intestazioni");
  auto corpo = Json::opzionale<std::string>(j, "corpo");
  // A missing "corpo" also clears a body that `r` held before.
  r.corpo = corpo ? std::optional<std::string>(daBase64(*corpo)) : std::nullopt;
}

std::string jsonCompatto(const nlohmann::json& valore, bool barreEscape) {
  std::string testo = fondamenta::Json::scrivi(valore);
  if (!barreEscape) return testo;
  // Outside strings JSON has no "/", so every one of them is inside a string.
  std::string r;
  // The spare bytes cover a few added backslashes; more of them only cost a reallocation. A value
  // a/b comes out as a\/b.
  r.reserve(testo.size() + 8);
  for (char c : testo) {
    if (c == '/') r += '\\';
    r += c;
  }
  return r;
}

}  // namespace cervello
