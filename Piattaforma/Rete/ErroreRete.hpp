#pragma once
// Transport failures of the HTTP layer, classed so callers can tell a missing
// network, a time-out and a cancellation apart. Texts never carry headers or URLs.
#include <string>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

class ErroreRete : public fondamenta::Errore {
 public:
  enum class Tipo {
    nonRaggiungibile,  // DNS, refused or unreachable connection, proxy not found
    tempoScaduto,      // no data within the session's time-out
    annullata,         // the awaiting task was cancelled
    rispostaNonHTTP,   // the peer did not answer with HTTP
    interrotta,        // the connection closed before the whole answer came
    urlNonValida,      // the URL text does not parse
    sicurezza,         // TLS handshake or certificate failure
    reindirizzata,     // the server answered with a redirect, never followed
    troppoGrande,      // the body passed the session's cap and was cut
    nonCifrata,        // plain http to a host other than this machine, never sent
    stallo,            // a download received too few bytes in a watchdog window
    scrittura,         // a download's file could not be opened or written
    altro,
  };

  ErroreRete(Tipo tipo, int codice);
  Tipo tipo() const { return tipo_; }
  // The transport's own code (libcurl's), 0 when the failure is ours; for
  // reindirizzata the HTTP status, for troppoGrande the cap in KiB.
  int codice() const { return codice_; }

 private:
  Tipo tipo_;
  int codice_;
};

}  // namespace piattaforma
