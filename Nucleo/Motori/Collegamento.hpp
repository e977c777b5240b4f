#pragma once
// One running speech service: its local socket and per-launch token, and the one
// request operation every call to it goes through. Valid only while the child it
// was made for runs.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Rete/RichiestaRete.hpp"

namespace piattaforma {
class Sessione;
}

namespace nucleo {

struct Collegamento {
  std::string presa;  // the path of the socket the service listens on
  std::string token;
  // Where the requests go; empty: the process's local session. Tests put a
  // scripted one here.
  std::shared_ptr<piattaforma::Sessione> sessione;

  // The health reply of GET "/salute"; keys not listed are ignored.
  struct Salute {
    bool pronto = false;
    std::optional<std::string> motore;
    std::string modello;
    std::optional<double> rss_mb;
    bool operator==(const Salute&) const = default;
  };

  // Sends one request to the service and returns the body of a 200 reply. `percorso`
  // begins with "/" and holds any query, sent as it is. Carries "X-Velanto" with the
  // token, "Content-Type: application/octet-stream" with a body, then `extra`
  // (each replacing a header of the same name). Throws ErroreHelper::risposta for a
  // path no address can hold (0, "indirizzo"), a peer that is not HTTP (0,
  // "nessuna risposta HTTP") and any status but 200 (the status and the reply's
  // "errore", or ""); transport failures as piattaforma::ErroreRete; the caller's
  // cancellation as fondamenta::Annullato.
  fondamenta::Compito<std::string> richiesta(std::string metodo, std::string percorso, std::optional<std::string> corpo,
                                             std::map<std::string, std::string> extra, fondamenta::Durata limite) const;

  // The shared local session: made once, never through a proxy.
  static std::shared_ptr<piattaforma::Sessione> sessioneCondivisa();

  // A header value with every character outside the Unicode letters, marks and
  // numbers as "%XX" per UTF-8 byte; text that is not UTF-8 gives "".
  static std::string codificaIntestazione(std::string_view testo);
};

void from_json(const nlohmann::json&, Collegamento::Salute&);

}  // namespace nucleo
