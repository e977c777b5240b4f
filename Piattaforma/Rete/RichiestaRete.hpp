#pragma once
// A platform HTTP request and the answer that comes back. Header names compare
// without regard to letter case; setting a header replaces an earlier value.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma {

using Intestazioni = std::vector<std::pair<std::string, std::string>>;

// The value of the header `nome` (case ignored), if present.
std::optional<std::string> cercaIntestazione(const Intestazioni& tutte, std::string_view nome);

struct RichiestaRete {
  std::string metodo = "GET";
  std::string url;
  Intestazioni intestazioni;
  std::optional<std::string> corpo;
  // A local socket (its path) that carries the request instead of the network: the
  // URL then gives only the path and the Host header. Empty: the network.
  std::string presaLocale;
  // The request's own limit; the session's time-out applies as well (the smaller wins).
  fondamenta::Durata limite = std::chrono::seconds(60);

  void impostaIntestazione(std::string nome, std::string valore);
  std::optional<std::string> intestazione(std::string_view nome) const { return cercaIntestazione(intestazioni, nome); }
};

struct RispostaRete {
  int stato = 0;
  Intestazioni intestazioni;
  std::string corpo;

  std::optional<std::string> intestazione(std::string_view nome) const { return cercaIntestazione(intestazioni, nome); }
};

// True for an absolute http or https URL with a host that the transport can parse.
bool urlValida(std::string_view url);
// True for a valid URL that may travel in clear: http to a host of this machine
// (127.0.0.0/8, ::1, localhost) or any https.
bool urlAmmessa(std::string_view url);
// Where a redirect of a download may lead: https anywhere, plain http only to this
// machine. An Authorization header travels only to the first URL's host and port.
bool reindirizzamentoAmmesso(std::string_view url);
// Host and port of an http(s) URL as "host:port" (the scheme's port when none).
std::optional<std::string> origine(std::string_view url);

}  // namespace piattaforma
