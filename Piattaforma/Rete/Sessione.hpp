#pragma once
// An HTTP session: a configuration over the process's one transfer engine, so
// every session shares the engine's connection cache (a warm-up opens the
// connection the next request finds). Safe for concurrent use.
#include <cstddef>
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
  // The most body bytes an answer may bring, counted after decompression; past it
  // the transfer is cut and fails (ErroreRete troppoGrande). JSON replies are small.
  std::size_t massimoCorpo = std::size_t{4} << 20;
};

class Sessione {
 public:
  virtual ~Sessione() = default;
  // Performs the request and returns the whole answer, whatever its status; the
  // awaiting task resumes on its own executor. A transport failure throws
  // ErroreRete; cancelling the awaiting task cancels the transfer (ErroreRete
  // annullata). Redirects are never followed (a key or a dictation would go to
  // whatever host the server names): a 3xx other than 304 fails as reindirizzata.
  // Plain http:// is sent only to this machine (127.0.0.0/8, ::1, localhost),
  // anything else fails as nonCifrata before a connection is opened.
  virtual fondamenta::Compito<RispostaRete> esegui(RichiestaRete richiesta) = 0;
};

// A session over libcurl. Proxies come only from the lower-case https_proxy /
// http_proxy variables (and no_proxy), read when each request starts. Must not be
// first created under the virtual test loop: its engine needs a real thread.
std::shared_ptr<Sessione> creaSessione(ConfigurazioneSessione configurazione = {});

}  // namespace piattaforma
