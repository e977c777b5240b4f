#pragma once
// An HTTP session: a configuration over the process's one transfer engine, so
// every session shares the engine's connection cache (a warm-up opens the
// connection the next request finds). Safe for concurrent use.
#include <memory>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Rete/RichiestaRete.hpp"

namespace piattaforma {

struct ConfigurazioneSessione {
  // How long a request may wait for data (connection included) before it fails.
  fondamenta::Durata tempoRichiesta = std::chrono::seconds(15);
  // False: never through a proxy, whatever the environment says (loopback services).
  bool proxy = true;
};

class Sessione {
 public:
  virtual ~Sessione() = default;
  // Performs the request and returns the whole answer, whatever its status; the
  // awaiting task resumes on its own executor. A transport failure throws
  // ErroreRete; cancelling the awaiting task cancels the transfer (ErroreRete
  // annullata).
  virtual fondamenta::Compito<RispostaRete> esegui(RichiestaRete richiesta) = 0;
};

// A session over libcurl. Proxies come only from the lower-case https_proxy /
// http_proxy variables (and no_proxy), read when each request starts. Must not be
// first created under the virtual test loop: its engine needs a real thread.
std::shared_ptr<Sessione> creaSessione(ConfigurazioneSessione configurazione = {});

}  // namespace piattaforma
