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
    altro,
  };

  ErroreRete(Tipo tipo, int codice);
  Tipo tipo() const { return tipo_; }
  // The transport's own code (libcurl's), 0 when the failure is ours.
  int codice() const { return codice_; }

 private:
  Tipo tipo_;
  int codice_;
};

}  // namespace piattaforma
