#include "Cervello/LLM/RichiestaHTTP.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace cervello {

namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& dati) {
  std::string r;
  r.reserve((dati.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < dati.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(dati[i]) << 16) | (static_cast<unsigned char>(dati[i + 1]) << 8) |
                 static_cast<unsigned char>(dati[i + 2]);
    for (int k = 18; k >= 0; k -= 6) r += kAlfabeto[(v >> k) & 63];
  }
  if (std::size_t resto = dati.size() - i) {
    unsigned v = static_cast<unsigned char>(dati[i]) << 16;
    if (resto == 2) v |= static_cast<unsigned char>(dati[i + 1]) << 8;
    r += kAlfabeto[(v >> 18) & 63];
    r += kAlfabeto[(v >> 12) & 63];
    r += resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
    r += '=';
  }
  return r;
}

std::string daBase64(const std::string& testo) {
  std::array<int, 256> valori;
  valori.fill(-1);
  for (int k = 0; k < 64; ++k) valori[static_cast<unsigned char>(kAlfabeto[k])] = k;
  if (testo.size() % 4 != 0) throw fondamenta::ErroreJson(fondamenta::tr("\"corpo\" non è base64 valido"));
  std::string r;
  unsigned v = 0;
  int bit = 0;
  std::size_t riempimento = 0;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    char c = testo[i];
    if (c == '=' && i + 2 >= testo.size()) {
      ++riempimento;
      continue;
    }
    int x = valori[static_cast<unsigned char>(c)];
    if (x < 0 || riempimento) throw fondamenta::ErroreJson(fondamenta::tr("\"corpo\" non è base64 valido"));
    v = (v << 6) | static_cast<unsigned>(x);
    bit += 6;
    if (bit >= 8) {
      bit -= 8;
      r += static_cast<char>((v >> bit) & 0xFF);
    }
  }
  return r;
}

}  // namespace

void to_json(nlohmann::json& j, const RichiestaHTTP& r) {
  j = nlohmann::json{{"metodo", r.metodo}, {"url", r.url}, {"intestazioni", r.intestazioni}};
  if (r.corpo) j["corpo"] = base64(*r.corpo);
}

void from_json(const nlohmann::json& j, RichiestaHTTP& r) {
  using fondamenta::Json;
  r.metodo = Json::campo<std::string>(j, "metodo");
  r.url = Json::campo<std::string>(j, "url");
  r.intestazioni = Json::campo<std::map<std::string, std::string>>(j, "intestazioni");
  auto corpo = Json::opzionale<std::string>(j, "corpo");
  r.corpo = corpo ? std::optional<std::string>(daBase64(*corpo)) : std::nullopt;
}

std::string jsonCompatto(const nlohmann::json& valore, bool barreEscape) {
  std::string testo = fondamenta::Json::scrivi(valore);
  if (!barreEscape) return testo;
  // Outside strings JSON has no "/", so every one of them is inside a string.
  std::string r;
  r.reserve(testo.size() + 8);
  for (char c : testo) {
    if (c == '/') r += '\\';
    r += c;
  }
  return r;
}

}  // namespace cervello
