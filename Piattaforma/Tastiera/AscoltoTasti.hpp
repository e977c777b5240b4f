#pragma once
// Hearing the keyboard everywhere on the display: every key press and release and
// every button press of the user, whoever has the focus, on the thread that owns
// the listener. X cannot swallow an event after the fact, so keys that must not
// reach the focused application are held with grabs while the caller says so.
// Key codes are the core's positions (CodiciMac.hpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace piattaforma {

struct EventoTastiera {
  enum class Tipo : std::uint8_t { giu, su, clic, layout };
  Tipo tipo = Tipo::giu;
  std::uint16_t codice = 0;
  bool ripetuto = false;  // an automatic repeat of a key already down
  bool daXTest = false;   // sent through the XTEST device (another program's or ours)
};

class AscoltoTasti {
 public:
  virtual ~AscoltoTasti() = default;
  // Connects and starts listening. False with the reason in `errore`.
  virtual bool apri(std::string& errore) = 0;
  // The descriptor to poll for readability while open.
  virtual int descrittore() const = 0;
  // Hands every waiting event to `f`. False when the connection is gone.
  virtual bool leggi(const std::function<void(const EventoTastiera&)>& f) = 0;
  // Holds exactly these keys from now on (with any modifier); the others go back.
  virtual void prendi(const std::set<std::uint16_t>& codici) = 0;
  // The keys down now, after handing every event that came before the answer to
  // `f`; events after it wait for `rimandati` or the next `leggi`. Absent when the
  // connection is gone.
  virtual std::optional<std::set<std::uint16_t>> premuti(const std::function<void(const EventoTastiera&)>& f) = 0;
  // Hands the events read along with the last `premuti` answer but made after it
  // (already read from the connection, so its descriptor will not signal them).
  virtual void rimandati(const std::function<void(const EventoTastiera&)>& f) { (void)f; }
  // Asks again for the events (after some were seen to be lost). False when it fails.
  virtual bool riarma() = 0;
  virtual void chiudi() = 0;
};

// The listener on an X display (the one named by DISPLAY when `display` is empty):
// XInput2 raw events, XKB layout notices, passive key grabs on the root window.
std::unique_ptr<AscoltoTasti> creaAscoltoX(std::string display = {});

}  // namespace piattaforma
