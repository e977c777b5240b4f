#pragma once
// Generic passwords by service and account. The names of the items are the
// caller's, unchanged. Calls are synchronous and may block their thread: the
// desktop's keyring for a few seconds at most when it does not answer, and for as
// long as the user takes when it asks them something in a window of its own. The
// application makes them on the keychain's own queue (CodaPortachiavi.hpp).
#include <chrono>
#include <functional>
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
  static constexpr int kAnnullata = -128;            // the user cancelled what the keychain asked
  // The store's own: the desktop's keyring did not answer within the bound (a
  // local keychain never keeps its caller waiting, so no system code says this).
  static constexpr int kNonRisponde = -25200;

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

// While it lives, the keychain calls this thread makes tell `f` when they start
// (true) and stop (false) waiting for the user to answer the desktop's keyring in a
// window of its own (the password of a new keyring, an unlock). `f` runs on this
// thread, inside the call.
class AvvisoRichiesta {
 public:
  explicit AvvisoRichiesta(std::function<void(bool)> f);
  ~AvvisoRichiesta();
  AvvisoRichiesta(const AvvisoRichiesta&) = delete;
  AvvisoRichiesta& operator=(const AvvisoRichiesta&) = delete;

 private:
  std::function<void(bool)> f_;
  AvvisoRichiesta* precedente_;
  friend void annunciaRichiesta(bool);
};
// Said by a keychain while one of its calls on this thread waits for the user.
void annunciaRichiesta(bool inCorso);

// The process's keychain: the Secret Service, unless a test installed another.
Portachiavi& portachiavi();
// nullptr restores the Secret Service.
void installaPortachiavi(std::shared_ptr<Portachiavi> p);
// The Secret Service over libsecret, schema {service, account}. Each call waits
// for each answer of the keyring at most `limite` (the time the user takes to
// answer a window of the keyring's own does not count); past it the call fails
// with kNonRisponde, and so does every call for the `riposo` that follows, at
// once, without asking.
struct LimitiSegreti {
  std::chrono::milliseconds limite{3000};
  std::chrono::milliseconds riposo{30000};
};
std::shared_ptr<Portachiavi> creaPortachiaviSegreti(LimitiSegreti limiti = {});

}  // namespace piattaforma
