#include "Piattaforma/Rete/RichiestaRete.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace piattaforma {

namespace {
bool ugualiSenzaMaiuscole(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}
}  // namespace

std::optional<std::string> cercaIntestazione(const Intestazioni& tutte, std::string_view nome) {
  for (const auto& [n, v] : tutte)
    if (ugualiSenzaMaiuscole(n, nome)) return v;
  return std::nullopt;
}

void RichiestaRete::impostaIntestazione(std::string nome, std::string valore) {
  for (auto& [n, v] : intestazioni)
    if (ugualiSenzaMaiuscole(n, nome)) {
      v = std::move(valore);
      return;
    }
  intestazioni.emplace_back(std::move(nome), std::move(valore));
}

bool urlValida(std::string_view url) {
  CURLU* u = curl_url();
  if (!u) return false;
  std::string testo(url);
  bool ok = curl_url_set(u, CURLUPART_URL, testo.c_str(), 0) == CURLUE_OK;
  if (ok) {
    char* schema = nullptr;
    char* host = nullptr;
    ok = curl_url_get(u, CURLUPART_SCHEME, &schema, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
         (std::string_view(schema) == "http" || std::string_view(schema) == "https");
    curl_free(schema);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok;
}

}  // namespace piattaforma
