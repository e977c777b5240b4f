#pragma once
// Our own synthetic key events carry no tag on X: the code that sends them keeps
// an `Invio` alive around each one, and the key listener takes an XTEST event that
// arrives meanwhile (or just after: the server echoes it asynchronously) as ours.
// Keys other programs send through XTEST outside that window are user keys.
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma {

class EventiNostri {
 public:
  class Invio {
   public:
    Invio();
    ~Invio();
    Invio(const Invio&) = delete;
    Invio& operator=(const Invio&) = delete;
  };
  // How long after an `Invio` ends its events still count as ours.
  static constexpr fondamenta::Durata kCoda = std::chrono::milliseconds(250);
  // Whether an XTEST event that reached the listener at `arrivo` (uptime clock) is ours.
  static bool inVolo(fondamenta::Istante arrivo);
};

}  // namespace piattaforma
