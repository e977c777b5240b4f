#include "Piattaforma/Rete/ErroreRete.hpp"

#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"

namespace piattaforma {

namespace {
std::string testo(ErroreRete::Tipo t) {
  using T = ErroreRete::Tipo;
  switch (t) {
    case T::nonRaggiungibile: return fondamenta::tr("Rete: server non raggiungibile");
    case T::tempoScaduto: return fondamenta::tr("Rete: tempo scaduto senza risposta dal server");
    case T::annullata: return fondamenta::tr("Rete: richiesta annullata");
    case T::rispostaNonHTTP: return fondamenta::tr("Rete: il server non ha risposto in HTTP");
    case T::interrotta: return fondamenta::tr("Rete: risposta interrotta");
    case T::urlNonValida: return fondamenta::tr("Rete: indirizzo non valido");
    case T::sicurezza: return fondamenta::tr("Rete: connessione sicura non riuscita");
    case T::altro: break;
  }
  return fondamenta::tr("Rete: richiesta non riuscita");
}
}  // namespace

ErroreRete::ErroreRete(Tipo tipo, int codice)
    : fondamenta::Errore(codice ? fmt::format("{} ({})", testo(tipo), codice) : testo(tipo)),
      tipo_(tipo),
      codice_(codice) {}

}  // namespace piattaforma
