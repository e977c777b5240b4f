/*
 * Composes an error's message once, at construction, and keeps its class and code beside it. What
 * the code means depends on the class, so testoCompleto prints it as an HTTP status, as a size in
 * KiB or in brackets after the general text.
 */
#include "Piattaforma/Rete/ErroreRete.hpp"

#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"

namespace piattaforma {

namespace {
std::string testo(ErroreRete::Tipo t) {
  using T = ErroreRete::Tipo;
  // Every Tipo is listed and there is no default, so a compiler can warn when a new one is left
  // out.
  switch (t) {
    case T::nonRaggiungibile: return fondamenta::tr("Rete: server non raggiungibile");
    case T::tempoScaduto: return fondamenta::tr("Rete: tempo scaduto senza risposta dal server");
    case T::annullata: return fondamenta::tr("Rete: richiesta annullata");
    case T::rispostaNonHTTP: return fondamenta::tr("Rete: il server non ha risposto in HTTP");
    case T::interrotta: return fondamenta::tr("Rete: risposta interrotta");
    case T::urlNonValida: return fondamenta::tr("Rete: indirizzo non valido");
    case T::sicurezza: return fondamenta::tr("Rete: connessione sicura non riuscita");
    case T::nonCifrata:
      return fondamenta::tr("Rete: indirizzo http:// rifiutato, fuori da questo computer serve https://");
    case T::stallo: return fondamenta::tr("Rete: scaricamento fermo, annullato per riprovare");
    case T::scrittura: return fondamenta::tr("Rete: impossibile scrivere il file scaricato");
    // testoCompleto words these first two itself and never passes them here.
    case T::reindirizzata:
    case T::troppoGrande:
    case T::altro: break;
  }
  return fondamenta::tr("Rete: richiesta non riuscita");
}

std::string testoCompleto(ErroreRete::Tipo t, int codice) {
  using T = ErroreRete::Tipo;
  // A redirect reads as the other unsuccessful statuses do.
  if (t == T::reindirizzata)
    return fmt::format("HTTP {}: {}", codice, fondamenta::tr("reindirizzamento non seguito"));
  // Here codice is the cap: a limit of 4 MiB arrives as 4096.
  if (t == T::troppoGrande)
    return fmt::format("{} {} KiB", fondamenta::tr("Rete: risposta interrotta, più lunga del massimo di"), codice);
  // A zero code adds no brackets; 28 adds "(28)".
  return codice ? fmt::format("{} ({})", testo(t), codice) : testo(t);
}
}  // namespace

ErroreRete::ErroreRete(Tipo tipo, int codice)
    : fondamenta::Errore(testoCompleto(tipo, codice)), tipo_(tipo), codice_(codice) {}

}  // namespace piattaforma
