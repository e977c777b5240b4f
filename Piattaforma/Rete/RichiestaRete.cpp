/*
 * Looks up and sets headers, and decides which URLs may be requested. The URL functions all rest
 * on parti, which uses libcurl's own parser; a URL it cannot split is neither valid nor admitted
 * and has no origin.
 */
#include "Piattaforma/Rete/RichiestaRete.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace piattaforma {

namespace {
bool ugualiSenzaMaiuscole(std::string_view a, std::string_view b) {
  // The characters are taken as unsigned because tolower is undefined for negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}
}  // namespace

std::optional<std::string> cercaIntestazione(const Intestazioni& tutte, std::string_view nome) {
  // When a header is repeated, the first value wins.
  for (const auto& [n, v] : tutte)
    if (ugualiSenzaMaiuscole(n, nome)) return v;
  return std::nullopt;
}

void RichiestaRete::impostaIntestazione(std::string nome, std::string valore) {
  // Replacing keeps the header's place and its first spelling: setting "content-type" over
  // "Content-Type" changes only the value.
  for (auto& [n, v] : intestazioni)
    if (ugualiSenzaMaiuscole(n, nome)) {
      v = std::move(valore);
      return;
    }
  intestazioni.emplace_back(std::move(nome), std::move(valore));
}

namespace {

struct Parti {
  std::string schema, host, porta;
};

// Scheme (lower case) and host of an absolute http or https URL, as the transport reads them.
std::optional<Parti> parti(std::string_view url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::string testo(url);
  std::optional<Parti> r;
  // With no flags the parser does not guess a scheme, so a bare host name is refused.
  if (curl_url_set(u, CURLUPART_URL, testo.c_str(), 0) == CURLUE_OK) {
    char* schema = nullptr;
    char* host = nullptr;
    char* porta = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &schema, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
        curl_url_get(u, CURLUPART_PORT, &porta, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        (std::string_view(schema) == "http" || std::string_view(schema) == "https"))
      r = Parti{schema, host, porta};
    // libcurl allocated these strings and Parti has copied them; those never filled are null,
    // which curl_free accepts.
    curl_free(schema);
    curl_free(host);
    curl_free(porta);
  }
  curl_url_cleanup(u);
  return r;
}

// Judges the text alone, without resolving names: apart from localhost, a name that leads to this
// machine is not local.
bool hostLocale(const std::string& host) {
  if (ugualiSenzaMaiuscole(host, "localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // libcurl gives IPv6 hosts in brackets, which inet_pton does not accept: "[::1]" is tested as
  // "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    const auto dentro = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, dentro.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

}  // namespace

bool urlValida(std::string_view url) { return parti(url).has_value(); }

bool reindirizzamentoAmmesso(std::string_view url) { return urlAmmessa(url); }

std::optional<std::string> origine(std::string_view url) {
  auto p = parti(url);
  if (!p) return std::nullopt;
  std::string host = p->host;
  // Lower case lets origins be compared as plain strings: host "Esempio" over https without a port
  // gives "esempio:443".
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host + ":" + p->porta;
}

bool urlAmmessa(std::string_view url) {
  auto p = parti(url);
  return p && (p->schema == "https" || hostLocale(p->host));
}

}  // namespace piattaforma
