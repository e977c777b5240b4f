#include "Fondamenta/Testo/Date.hpp"

#include <cstdio>
#include <ctime>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace fondamenta::testo {

using namespace std::chrono;

namespace {

Giorno daGiorni(sys_days d) {
  const year_month_day ymd(d);
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

sys_days aGiorni(Giorno g) { return sys_days(year(g.anno) / month(g.mese) / day(g.giorno)); }

bool giornoValido(int a, unsigned m, unsigned g) { return year_month_day(year(a) / month(m) / day(g)).ok(); }

// Fixed-width decimal field of `n` ASCII digits at s[i].
bool cifre(std::string_view s, std::size_t i, std::size_t n, int& valore) {
  if (i + n > s.size()) return false;
  valore = 0;
  for (std::size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    valore = valore * 10 + (s[k] - '0');
  }
  return true;
}

std::time_t aTimeT(Istante t) { return system_clock::to_time_t(floor<seconds>(t)); }

}  // namespace

std::string formattaISO8601(Istante t) {
  const std::time_t secondi = aTimeT(t);
  std::tm tm{};
  gmtime_r(&secondi, &tm);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::optional<Istante> leggiISO8601(std::string_view s) {
  int a, mo, g, h, mi, se;
  if (s.size() < 20 || !cifre(s, 0, 4, a) || s[4] != '-' || !cifre(s, 5, 2, mo) || s[7] != '-' || !cifre(s, 8, 2, g) ||
      s[10] != 'T' || !cifre(s, 11, 2, h) || s[13] != ':' || !cifre(s, 14, 2, mi) || s[16] != ':' ||
      !cifre(s, 17, 2, se))
    return std::nullopt;
  if (mo < 1 || mo > 12 || !giornoValido(a, static_cast<unsigned>(mo), static_cast<unsigned>(g)) || h > 23 || mi > 59 ||
      se > 59)
    return std::nullopt;
  int scarto = 0;  // minutes east of UTC
  const std::string_view zona = s.substr(19);
  if (zona != "Z") {
    int oh, om;
    const bool conDuePunti = zona.size() == 6 && zona[3] == ':';
    const bool senza = zona.size() == 5;
    if (!(conDuePunti || senza) || (zona[0] != '+' && zona[0] != '-') || !cifre(zona, 1, 2, oh) ||
        !cifre(zona, conDuePunti ? 4 : 3, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    scarto = (zona[0] == '-' ? -1 : 1) * (oh * 60 + om);
  }
  const sys_days giorno = aGiorni({a, static_cast<unsigned>(mo), static_cast<unsigned>(g)});
  const sys_seconds t = giorno + hours(h) + minutes(mi) + seconds(se) - minutes(scarto);
  // An instant holds about 292 years either side of 1970: a year outside them is
  // refused, not wrapped around.
  if (t < ceil<seconds>(Istante::min()) || t > floor<seconds>(Istante::max())) return std::nullopt;
  return time_point_cast<Istante::duration>(t);
}

std::string chiaveGiorno(Giorno g) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", g.anno, g.mese, g.giorno);
  return buffer;
}

std::optional<Giorno> leggiChiaveGiorno(std::string_view s) {
  int a, m, g;
  if (s.size() != 10 || !cifre(s, 0, 4, a) || s[4] != '-' || !cifre(s, 5, 2, m) || s[7] != '-' || !cifre(s, 8, 2, g) ||
      m < 1 || m > 12 || !giornoValido(a, static_cast<unsigned>(m), static_cast<unsigned>(g)))
    return std::nullopt;
  return Giorno{a, static_cast<unsigned>(m), static_cast<unsigned>(g)};
}

Giorno aggiungiGiorni(Giorno g, int n) { return daGiorni(aGiorni(g) + days(n)); }

int giorniTra(Giorno a, Giorno b) { return static_cast<int>((aGiorni(b) - aGiorni(a)).count()); }

Giorno giornoLocale(Istante t) {
  const std::time_t secondi = aTimeT(t);
  tzset();  // follow a TZ changed since the last call
  std::tm tm{};
  localtime_r(&secondi, &tm);
  return {tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)};
}

Giorno giornoUTC(Istante t) { return daGiorni(floor<days>(t)); }

std::string chiaveGiornoLocale(Istante t) { return chiaveGiorno(giornoLocale(t)); }

namespace {

std::unique_ptr<icu::TimeZone> zonaDaNome(std::string_view nome) {
  std::unique_ptr<icu::TimeZone> zona(icu::TimeZone::createTimeZone(aUnicodeString(nome)));
  if (!zona || *zona == icu::TimeZone::getUnknown()) return nullptr;
  return zona;
}

std::unique_ptr<icu::GregorianCalendar> calendario(Istante t, std::string_view nome) {
  auto zona = zonaDaNome(nome);
  if (!zona) throw Errore("Fuso orario sconosciuto: \"" + std::string(nome) + "\"");
  UErrorCode stato = U_ZERO_ERROR;
  auto cal = std::make_unique<icu::GregorianCalendar>(zona.release(), stato);
  // Proleptic Gregorian, as the rest of the day arithmetic.
  cal->setGregorianChange(-8.64e15, stato);
  cal->setTime(static_cast<UDate>(duration_cast<milliseconds>(t.time_since_epoch()).count()), stato);
  if (U_FAILURE(stato)) throw Errore("Calcolo della data non riuscito");
  return cal;
}

}  // namespace

bool zonaValida(std::string_view zona) { return zonaDaNome(zona) != nullptr; }

Giorno giornoInZona(Istante t, std::string_view zona) {
  auto cal = calendario(t, zona);
  UErrorCode stato = U_ZERO_ERROR;
  return {cal->get(UCAL_EXTENDED_YEAR, stato), static_cast<unsigned>(cal->get(UCAL_MONTH, stato) + 1),
          static_cast<unsigned>(cal->get(UCAL_DATE, stato))};
}

Istante prossimaMezzanotte(Istante t, std::string_view zona) {
  auto cal = calendario(t, zona);
  UErrorCode stato = U_ZERO_ERROR;
  cal->set(UCAL_HOUR_OF_DAY, 0);
  cal->set(UCAL_MINUTE, 0);
  cal->set(UCAL_SECOND, 0);
  cal->set(UCAL_MILLISECOND, 0);
  cal->add(UCAL_DATE, 1, stato);
  const UDate ms = cal->getTime(stato);
  if (U_FAILURE(stato)) throw Errore("Calcolo della data non riuscito");
  return Istante(duration_cast<Istante::duration>(milliseconds(static_cast<std::int64_t>(ms))));
}

}  // namespace fondamenta::testo
