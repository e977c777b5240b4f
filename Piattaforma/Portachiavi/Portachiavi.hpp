#pragma once
// Generic passwords by service and account. The names of the items are the
// caller's, unchanged. Calls are synchronous and may block their thread.
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

// A keychain failure with the status code the system's keychain would give
// and the store's own message for it.
class ErroreSegreto : public fondamenta::Errore {
 public:
  static constexpr int kNonTrovato = -25300;         // no such item
  static constexpr int kNonDisponibile = -25291;     // no keychain service reachable
  static constexpr int kInterazioneNegata = -25308;  // locked, and asking the user is not allowed
  static constexpr int kInterno = -26276;            // any other failure of the store

  ErroreSegreto(int codice, std::string messaggio) : fondamenta::Errore(messaggio), codice_(codice) {}
  int codice() const { return codice_; }
  // The store's message for the code (empty when it has none).
  const std::string& messaggio() const { return descrizione_; }

 private:
  int codice_;
};

class Portachiavi {
 public:
  virtual ~Portachiavi() = default;
  // Adds the item or replaces its secret. Throws ErroreSegreto.
  virtual void salva(const std::string& servizio, const std::string& account, const std::string& segreto) = 0;
  // True when an item was removed; false when there was none. Throws ErroreSegreto.
  virtual bool cancella(const std::string& servizio, const std::string& account) = 0;
  // The secret's bytes; none when there is no item, or when it is locked and
  // `interattivo` is false (the user is never asked then). Throws ErroreSegreto.
  virtual std::optional<std::string> leggi(const std::string& servizio, const std::string& account,
                                           bool interattivo) = 0;
  // Whether an item exists; needs no unlocking. Throws ErroreSegreto.
  virtual bool esiste(const std::string& servizio, const std::string& account) = 0;
};

// The process's keychain: the Secret Service, unless a test installed another.
Portachiavi& portachiavi();
// nullptr restores the Secret Service.
void installaPortachiavi(std::shared_ptr<Portachiavi> p);
// The Secret Service over libsecret, schema {service, account}.
std::shared_ptr<Portachiavi> creaPortachiaviSegreti();

}  // namespace piattaforma
