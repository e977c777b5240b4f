#pragma once
// Errors of the local speech service: its start, its replies and its installation,
// each with the user text shown in the pill, the menu and the settings.
#include <cstdint>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace nucleo {

class ErroreHelper : public fondamenta::Errore {
 public:
  enum class Caso {
    porta,
    uscito,
    risposta,
    installazione,
    nonInstallato,
    nonPronto,
    portaOccupata,
    tempoScaduto,
    daReinstallare
  };

  // No free port could be chosen (system error number).
  static ErroreHelper porta(int numeroErrore) { return {Caso::porta, numeroErrore, {}}; }
  // The service ended during its start with this exit code.
  static ErroreHelper uscito(int codice) { return {Caso::uscito, codice, {}}; }
  // A reply other than 200 (status 0: no reply, or no address could be made).
  static ErroreHelper risposta(int stato, std::string messaggio) {
    return {Caso::risposta, stato, std::move(messaggio)};
  }
  // The install script failed with this exit code and the tail of its errors.
  static ErroreHelper installazione(int codice, std::string messaggio) {
    return {Caso::installazione, codice, std::move(messaggio)};
  }
  static ErroreHelper nonInstallato() { return {Caso::nonInstallato, 0, {}}; }
  static ErroreHelper nonPronto() { return {Caso::nonPronto, 0, {}}; }
  static ErroreHelper portaOccupata() { return {Caso::portaOccupata, 0, {}}; }
  static ErroreHelper tempoScaduto() { return {Caso::tempoScaduto, 0, {}}; }
  static ErroreHelper daReinstallare() { return {Caso::daReinstallare, 0, {}}; }

  Caso caso() const { return caso_; }
  // The error number, exit code or HTTP status of the cases that carry one.
  std::int64_t codice() const { return codice_; }
  const std::string& messaggio() const { return messaggio_; }

  bool operator==(const ErroreHelper& o) const {
    return caso_ == o.caso_ && codice_ == o.codice_ && messaggio_ == o.messaggio_;
  }

 private:
  ErroreHelper(Caso caso, std::int64_t codice, std::string messaggio);
  Caso caso_;
  std::int64_t codice_;
  std::string messaggio_;
};

}  // namespace nucleo
