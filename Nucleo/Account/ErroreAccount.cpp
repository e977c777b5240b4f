/*
 * Builds the account's failures and gives each one two texts. The translated text for the user is
 * composed at construction and handed to the base class, while registro() composes the
 * untranslated one from the stored fields when asked. The factories decide which fields carry
 * data: a status and a code come only with server errors, a message only with network and server
 * errors. The free functions at the end choose the text of a caught exception and name HTTP
 * statuses.
 */
#include "Nucleo/Account/ErroreAccount.hpp"

#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

namespace {
std::string testoUtente(ErroreAccount::Caso c, int stato, const std::string& messaggio) {
  using fondamenta::tr;
  switch (c) {
    case ErroreAccount::Caso::rete: return tr("Problema di rete: ") + messaggio;
    case ErroreAccount::Caso::server: return fmt::format("{}{}: {}", tr("Il server ha risposto "), stato, messaggio);
    case ErroreAccount::Caso::nonCollegato: return tr("Nessun account collegato su questo computer.");
    case ErroreAccount::Caso::sessioneRevocata:
      return tr("Questo computer non è più collegato al tuo account: accedi di nuovo.");
    case ErroreAccount::Caso::ritornoNonValido: return tr("Il collegamento dal browser non è valido: riprova.");
  }
  return {};
}
}  // namespace

// The base is initialised before the members, so testoUtente still sees the whole message; codice
// and messaggio are moved from only afterwards.
ErroreAccount::ErroreAccount(Caso caso, int stato, std::string codice, std::string messaggio)
    : fondamenta::Errore(testoUtente(caso, stato, messaggio)),
      caso_(caso),
      stato_(stato),
      codice_(std::move(codice)),
      messaggio_(std::move(messaggio)) {}

ErroreAccount ErroreAccount::rete(std::string m) { return {Caso::rete, 0, {}, std::move(m)}; }
ErroreAccount ErroreAccount::server(int s, std::string c, std::string m) {
  return {Caso::server, s, std::move(c), std::move(m)};
}
ErroreAccount ErroreAccount::nonCollegato() { return {Caso::nonCollegato, 0, {}, {}}; }
ErroreAccount ErroreAccount::sessioneRevocata() { return {Caso::sessioneRevocata, 0, {}, {}}; }
ErroreAccount ErroreAccount::ritornoNonValido() { return {Caso::ritornoNonValido, 0, {}, {}}; }

std::string ErroreAccount::registro() const {
  switch (caso_) {
    case Caso::rete: return "rete: " + messaggio_;
    // For example, status 409, code "doppio" and message "Conflict" read "409 doppio: Conflict".
    case Caso::server: return fmt::format("{} {}: {}", stato_, codice_, messaggio_);
    case Caso::nonCollegato: return "nessun account collegato";
    case Caso::sessioneRevocata: return "questo computer non è più collegato";
    case Caso::ritornoNonValido: return "il collegamento dal browser non è valido";
  }
  return {};
}

std::string descrizioneErrore(const std::exception& e) {
  // The most derived type is tested first: an ErroreAccount is also an Errore, and the other order
  // would put its translated user text into the logs.
  if (auto* a = dynamic_cast<const ErroreAccount*>(&e)) return a->registro();
  if (auto* f = dynamic_cast<const fondamenta::Errore*>(&e)) return f->descrizione();
  return e.what();
}

std::string frasePerStato(int stato) {
  switch (stato) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
  }
  // Statuses outside the table fall back on their class: 418 gives "Client Error", 599 "Server
  // Error", while 302 or 0 gives an empty text.
  if (stato >= 400 && stato < 500) return "Client Error";
  if (stato >= 500 && stato < 600) return "Server Error";
  return "";
}

}  // namespace nucleo
