#pragma once
// The desktop's calendar store, read-only: the events of a span of time in all
// the user's calendars, as the store lists them. Linux keeps no per-application
// grant for calendars, so access means that the store answers now.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace piattaforma {

struct EventoCalendario {
  // Someone invited to the event: the name shown, and the address as a URL
  // ("mailto:" followed by the e-mail for the usual invitation).
  struct Invitato {
    std::optional<std::string> nome;
    std::optional<std::string> indirizzo;
    bool operator==(const Invitato&) const = default;
  };
  std::string id;  // the same for every occurrence of a repeating event
  std::optional<std::string> titolo;
  std::chrono::system_clock::time_point inizio, fine;
  bool tuttoIlGiorno = false;
  std::optional<std::vector<Invitato>> invitati;  // none: the event has no attendee list
  bool operator==(const EventoCalendario&) const = default;
};

class Calendario {
 public:
  virtual ~Calendario() = default;
  // Whether the events can be read now. Never throws.
  virtual fondamenta::Compito<bool> accesso() = 0;
  // The events that overlap [da, a), repeating ones once per occurrence, calendar
  // by calendar; none without access. Never throws.
  virtual fondamenta::Compito<std::optional<std::vector<EventoCalendario>>> eventi(
      std::chrono::system_clock::time_point da, std::chrono::system_clock::time_point a) = 0;
};

// The store of the session's Evolution Data Server, read on a thread of its own.
std::shared_ptr<Calendario> creaCalendarioEds();

}  // namespace piattaforma
