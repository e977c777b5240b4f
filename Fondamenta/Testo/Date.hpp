#pragma once
// Dates: ISO 8601 internet date-time (UTC, whole seconds), day keys in the
// user's zone or a named zone, and day arithmetic.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace fondamenta::testo {

using Istante = std::chrono::system_clock::time_point;

// "2024-05-01T09:30:00Z": seconds truncated toward the past.
std::string formattaISO8601(Istante t);
// Reads "yyyy-MM-ddTHH:mm:ssZ" or with a numeric offset (+hh:mm, -hh:mm);
// refuses fractional seconds and anything else.
std::optional<Istante> leggiISO8601(std::string_view testo);

// A Gregorian calendar day.
struct Giorno {
  int anno = 1970;
  unsigned mese = 1;    // 1-12
  unsigned giorno = 1;  // 1-31
  auto operator<=>(const Giorno&) const = default;
};

// "yyyy-MM-dd".
std::string chiaveGiorno(Giorno g);
std::optional<Giorno> leggiChiaveGiorno(std::string_view testo);
// g + n days (n may be negative), in UTC calendar arithmetic.
Giorno aggiungiGiorni(Giorno g, int n);
// Days from a to b.
int giorniTra(Giorno a, Giorno b);

// The day of t in the user's current zone (follows TZ) / in UTC.
Giorno giornoLocale(Istante t);
Giorno giornoUTC(Istante t);
std::string chiaveGiornoLocale(Istante t);

// Named IANA zones ("America/Los_Angeles"): validity, the day of t there,
// and the next midnight there strictly after t.
bool zonaValida(std::string_view zona);
// Throw fondamenta::Errore for an unknown zone.
Giorno giornoInZona(Istante t, std::string_view zona);
Istante prossimaMezzanotte(Istante t, std::string_view zona);

}  // namespace fondamenta::testo
