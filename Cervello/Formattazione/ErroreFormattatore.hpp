/*
 * Carries a formatter failure as a case, a numeric code and a message. Callers go through the
 * static factories, since the constructor that takes these parts is private. The readable text is
 * made once, at construction, and equality looks only at the three stored parts.
 */
#pragma once
// Failures of formatting engines and language-model clients.
#include <string>

#include "Fondamenta/Errore.hpp"

namespace cervello {

class ErroreFormattatore : public fondamenta::Errore {
 public:
  enum class Caso { limite, http, bloccata, nonDisponibile, tempoScaduto, rispostaVuota, troncata };

  static ErroreFormattatore limite(std::string messaggio) { return {Caso::limite, 0, std::move(messaggio)}; }
  // The one factory that takes a code; the others store 0. With 503 and "x" the text becomes "HTTP
  // 503: x".
  static ErroreFormattatore http(int codice, std::string messaggio) {
    return {Caso::http, codice, std::move(messaggio)};
  }
  static ErroreFormattatore bloccata(std::string messaggio) { return {Caso::bloccata, 0, std::move(messaggio)}; }
  static ErroreFormattatore nonDisponibile(std::string messaggio) {
    return {Caso::nonDisponibile, 0, std::move(messaggio)};
  }
  static ErroreFormattatore tempoScaduto() { return {Caso::tempoScaduto, 0, {}}; }
  static ErroreFormattatore rispostaVuota() { return {Caso::rispostaVuota, 0, {}}; }
  static ErroreFormattatore troncata() { return {Caso::troncata, 0, {}}; }

  Caso caso() const { return caso_; }
  int codice() const { return codice_; }  // http only
  const std::string& messaggio() const { return messaggio_; }

  // The plain text used in fallback reasons ("HTTP 503: …", "tempo scaduto", …).
  std::string descrizione() const override { return descrizione_; }

  // The text is left out because it follows entirely from these three fields.
  bool operator==(const ErroreFormattatore& o) const {
    return caso_ == o.caso_ && codice_ == o.codice_ && messaggio_ == o.messaggio_;
  }

 private:
  ErroreFormattatore(Caso caso, int codice, std::string messaggio);
  Caso caso_;
  int codice_;
  std::string messaggio_;
};

}  // namespace cervello
