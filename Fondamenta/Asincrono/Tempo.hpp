#pragma once
// Clocks and timers. The continuous clock (CLOCK_BOOTTIME) keeps counting through
// system suspend and drives instants and sleeps; the uptime clock (CLOCK_MONOTONIC)
// stops during suspend, for event stamps. Both, the wall clock and the timer service
// are replaced by virtual ones in tests (prova::Ambiente).
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>

namespace fondamenta {

using Durata = std::chrono::nanoseconds;  // integer: equal times compare exactly
using namespace std::chrono_literals;

struct Istante {
  Durata t{};
  auto operator<=>(const Istante&) const = default;
  Istante operator+(Durata d) const { return Istante{t + d}; }
  Istante operator-(Durata d) const { return Istante{t - d}; }
  Durata operator-(Istante o) const { return t - o.t; }
  Istante& operator+=(Durata d) {
    t += d;
    return *this;
  }
};

inline double secondi(Durata d) { return std::chrono::duration<double>(d).count(); }
inline Durata daSecondi(double s) { return std::chrono::duration_cast<Durata>(std::chrono::duration<double>(s)); }

class Orologio {
 public:
  virtual ~Orologio() = default;
  virtual Istante adesso() const = 0;
};

class OrologioParete {
 public:
  virtual ~OrologioParete() = default;
  virtual std::chrono::system_clock::time_point adesso() const = 0;
};

// One-shot timers on the continuous clock. The callback runs on an unspecified
// thread (the timer thread, or the test thread): it must only post work.
class ServizioTempo {
 public:
  using Id = std::uint64_t;
  virtual ~ServizioTempo() = default;
  virtual Id programma(Istante scadenza, std::function<void()> azione) = 0;
  // True when the timer was removed before firing.
  virtual bool annulla(Id) = 0;
};

Orologio& orologio();       // continuous
Orologio& orologioAvvio();  // uptime
OrologioParete& orologioParete();
ServizioTempo& servizioTempo();

// Replaced by the test environment; nullptr restores the real ones.
void installaTempo(Orologio* continuo, Orologio* avvio, OrologioParete* parete, ServizioTempo* timer);

}  // namespace fondamenta
