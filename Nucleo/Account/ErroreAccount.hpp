#pragma once
// The failures of the product's API server as the account service reports them.
// descrizione() is the user's text (views); registro() the shorter text written
// into logs and composed into other messages. Neither ever carries a token.
#include <string>

#include "Fondamenta/Errore.hpp"

namespace nucleo {

class ErroreAccount : public fondamenta::Errore {
 public:
  enum class Caso { rete, server, nonCollegato, sessioneRevocata, ritornoNonValido };

  static ErroreAccount rete(std::string messaggio);
  static ErroreAccount server(int stato, std::string codice, std::string messaggio);
  static ErroreAccount nonCollegato();
  static ErroreAccount sessioneRevocata();
  static ErroreAccount ritornoNonValido();

  Caso caso() const { return caso_; }
  int stato() const { return stato_; }
  const std::string& codice() const { return codice_; }
  const std::string& messaggio() const { return messaggio_; }
  std::string registro() const;

  bool operator==(const ErroreAccount& o) const {
    return caso_ == o.caso_ && stato_ == o.stato_ && codice_ == o.codice_ && messaggio_ == o.messaggio_;
  }

 private:
  ErroreAccount(Caso caso, int stato, std::string codice, std::string messaggio);
  Caso caso_;
  int stato_ = 0;
  std::string codice_;
  std::string messaggio_;
};

// The text of a caught failure for logs and composed messages: an account
// error's registro(), another Errore's description, else what().
std::string descrizioneErrore(const std::exception& e);

// The short English reason phrase of an HTTP status ("Not Found"); "" for an unknown one.
std::string frasePerStato(int stato);

}  // namespace nucleo
