/*
 * Builds the text for each failure case and passes it to the base class, keeping the raw parts in
 * fields of their own.
 */
#include "Cervello/Formattazione/ErroreFormattatore.hpp"

namespace cervello {

namespace {
std::string testoDi(ErroreFormattatore::Caso caso, int codice, const std::string& m) {
  using C = ErroreFormattatore::Caso;
  switch (caso) {
    case C::limite: return "limite: " + m;
    case C::http: return "HTTP " + std::to_string(codice) + ": " + m;
    case C::bloccata: return "bloccata: " + m;
    case C::nonDisponibile: return "non disponibile: " + m;
    case C::tempoScaduto: return "tempo scaduto";
    case C::rispostaVuota: return "risposta vuota";
    case C::troncata: return "uscita troncata al tetto di token";
  }
  return {};
}
}  // namespace

// The base is initialised before the members, so testoDi reads messaggio before the last
// initialiser moves it away.
ErroreFormattatore::ErroreFormattatore(Caso caso, int codice, std::string messaggio)
    : fondamenta::Errore(testoDi(caso, codice, messaggio)),
      caso_(caso),
      codice_(codice),
      messaggio_(std::move(messaggio)) {}

}  // namespace cervello
