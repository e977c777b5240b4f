/*
 * Remembers until when a careful model is out of quota and works that moment out from the refusal
 * text. registra takes a refusal, gets the wait from attesa and stores the end under service and
 * key; finitaPer and esaurita then consult that record, and descrizione words it for the user. The
 * time is always passed in, so each decision depends on the caller's `adesso`. The map is changed
 * only by registra, which also drops the expired records that the lookups merely ignore.
 */
#include "Cervello/Prompt/QuotePrompt.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "Fondamenta/Testo/Date.hpp"
#include "Fondamenta/Testo/Numeri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello {

namespace {

using Istante = QuotePrompt::Istante;
using namespace std::chrono;

FONDAMENTA_SCHEMA_FISSO(ritardo, R"re("retryDelay"\s*:\s*"\d+(?:\.\d+)?s")re");

// Must match the text that RispostaHTTP::verifica writes for a 429.
constexpr std::string_view kPrefisso = "HTTP 429, riprova fra ";

// Accepts digits with at most one point, so "30", "1.5" and "5." pass, while a sign, an exponent,
// a lone point or trailing text gives nothing. Checking the whole text first matters because stod
// would stop quietly at the first odd character.
std::optional<double> numero(std::string_view t) {
  t = fondamenta::testo::rifila(t, fondamenta::testo::Insieme::spazi);
  if (t.empty()) return std::nullopt;
  std::size_t i = 0, cifre = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++cifre;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++cifre;
  }
  if (i != t.size() || cifre == 0) return std::nullopt;
  double v = std::stod(std::string(t));
  if (!std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

// "HTTP 429, riprova fra 30 s: quota" gives 30. A Retry-After that holds a date instead of seconds
// is refused by numero, and the caller falls back on other sources.
std::optional<double> cifraIntestazione(std::string_view rifiuto) {
  if (rifiuto.substr(0, kPrefisso.size()) != kPrefisso) return std::nullopt;
  auto resto = rifiuto.substr(kPrefisso.size());
  auto fine = resto.find(" s: ");
  // Covers a message that ends right after the colon, without the blank.
  if (fine == std::string_view::npos) fine = resto.find(" s:");
  if (fine == std::string_view::npos) return std::nullopt;
  return numero(resto.substr(0, fine));
}

bool perGiorno(std::string_view rifiuto) {
  const auto minuscolo = fondamenta::testo::minuscolo(rifiuto);
  for (auto segno : {"perday", "per day", "per-day", "daily"})
    if (minuscolo.find(segno) != std::string::npos) return true;
  return false;
}

// The largest midnight in `zona` not after t.
Istante inizioGiorno(Istante t, std::string_view zona) {
  // Starting fifty hours back leaves room for a day lengthened by a clock change, so the first
  // midnight found is not after t. The loop then steps forward and relies on each call returning a
  // later instant.
  auto m = fondamenta::testo::prossimaMezzanotte(t - hours(50), zona);
  for (auto dopo = fondamenta::testo::prossimaMezzanotte(m, zona); dopo <= t;
       dopo = fondamenta::testo::prossimaMezzanotte(m, zona))
    m = dopo;
  return m;
}

std::optional<Istante> prossimoAzzeramento(Istante adesso) {
  if (!fondamenta::testo::zonaValida(QuotePrompt::zonaAzzeramento)) return std::nullopt;
  const auto inizio = inizioGiorno(adesso, QuotePrompt::zonaAzzeramento);
  // In the first hour after midnight there is no answer, and attesa keeps its default: a refusal
  // at 00:20 in that zone waits one hour, not until the following midnight. From 01:00 on, the
  // next midnight counts.
  if (adesso - inizio < seconds(3600)) return std::nullopt;
  return fondamenta::testo::prossimaMezzanotte(adesso, QuotePrompt::zonaAzzeramento);
}

// A missing value becomes "00", so the sentence can still be built when the calendar fails.
std::string dueCifre(std::optional<int> v) {
  if (!v) return "00";
  std::string s = std::to_string(*v);
  if (*v < 10) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

// Mixes both members that equality compares, so equal providers hash alike and one service with
// two keys usually lands in different buckets.
std::size_t QuotePrompt::HashFornitore::operator()(const Fornitore& f) const noexcept {
  auto h = std::hash<std::string_view>{}(ScritturaPrompt::nome(f.servizio));
  return h ^ (std::hash<std::string>{}(f.chiave) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::optional<QuotePrompt::Finita> QuotePrompt::finitaPer(Servizio servizio, const std::string& chiave,
                                                           Istante adesso) const {
  auto it = finite.find({servizio, chiave});
  if (it == finite.end() || it->second.fino <= adesso) return std::nullopt;
  return it->second;
}

QuotePrompt::Qualita QuotePrompt::esaurita(Qualita richiesta, Servizio servizio, const std::string& chiave,
                                           Istante adesso) const {
  // A request for the fast model is answered without looking at the records, since they concern
  // only the careful one.
  if (richiesta == Qualita::veloce) return Qualita::veloce;
  return finitaPer(servizio, chiave, adesso) ? Qualita::veloce : Qualita::curato;
}

// Sources in order: the daily reset, the figure in the message prefix, a "retryDelay" in the body,
// then the default. The daily case comes first because a short retry figure would otherwise end
// the wait long before the reset.
double QuotePrompt::attesa(std::string_view rifiuto, Servizio servizio, Istante adesso) {
  const auto intestazione = cifraIntestazione(rifiuto);
  if (servizio == Servizio::gemini && perGiorno(rifiuto)) {
    double a = attesaPredefinita;
    if (auto reset = prossimoAzzeramento(adesso)) a = duration<double>(*reset - adesso).count();
    // The longer wait wins: with the reset 7200 seconds away, a figure of 10 leaves 7200 and one
    // of 9000 replaces it.
    if (intestazione && *intestazione > a) a = *intestazione;
    return a;
  }
  if (intestazione) return *intestazione;
  if (auto m = ritardo().cerca(rifiuto)) {
    // Splits the match at its quotes and keeps the last piece that is not empty. For "retryDelay":
    // "37s" that is 37s, because the empty piece after the closing quote is skipped; without its
    // final s it gives 37.
    std::string_view ultimo;
    auto t = m->testo();
    std::size_t i = 0;
    while (i <= t.size()) {
      auto j = t.find('"', i);
      if (j == std::string_view::npos) j = t.size();
      if (j > i) ultimo = t.substr(i, j - i);
      i = j + 1;
    }
    if (!ultimo.empty())
      if (auto v = numero(ultimo.substr(0, ultimo.size() - 1))) return *v;
  }
  return attesaPredefinita;
}

// Returns the stored record, or nothing when there is none to make: another kind of failure, or
// equal models, where switching would change nothing. A new refusal replaces the earlier record
// for the same service and key, even if that one ended later.
std::optional<QuotePrompt::Finita> QuotePrompt::registra(const Ripiego& motivo, Servizio servizio,
                                                         const std::string& chiave, const std::string& curato,
                                                         const std::string& veloce, Istante adesso) {
  if (motivo.caso != Ripiego::Caso::limite || curato == veloce) return std::nullopt;
  // Clears expired records of all providers, so the map does not keep keys that are no longer
  // used.
  std::erase_if(finite, [&](const auto& voce) { return voce.second.fino <= adesso; });
  // Without the floor, a wait of 0 would store an end equal to `adesso`, which finitaPer already
  // treats as expired.
  const double secondi = std::max(attesa(motivo.messaggio, servizio, adesso), attesaMinima);
  Finita f{adesso + duration_cast<system_clock::duration>(duration<double>(secondi)), perGiorno(motivo.messaggio),
           curato, veloce};
  finite[{servizio, chiave}] = f;
  return f;
}

std::string QuotePrompt::Finita::descrizione(Istante adesso, std::string_view zona) const {
  // Rounds up to the whole minute, so the time shown does not come before the real end: 09:00:01
  // reads 09:01, while 09:00:00 stays.
  const auto secondi = duration_cast<duration<double>>(fino.time_since_epoch()).count();
  const auto arrotondato = Istante(seconds(static_cast<long long>(std::ceil(secondi / 60.0) * 60)));
  std::optional<int> giorno, mese, ora, minuto;
  std::optional<int> giorni;
  // No zone: the user's current one (it follows TZ).
  std::unique_ptr<icu::TimeZone> tz(zona.empty() ? icu::TimeZone::createDefault()
                                                 : icu::TimeZone::createTimeZone(fondamenta::testo::aUnicodeString(zona)));
  UErrorCode stato = U_ZERO_ERROR;
  // The calendar takes ownership of the zone, hence release().
  icu::GregorianCalendar cal(tz.release(), stato);
  if (U_SUCCESS(stato)) {
    cal.setTime(static_cast<UDate>(duration_cast<milliseconds>(arrotondato.time_since_epoch()).count()), stato);
    auto campo = [&](UCalendarDateFields f, int scarto) -> std::optional<int> {
      // Each field has its own status, so one failed read leaves the others usable.
      UErrorCode s = U_ZERO_ERROR;
      int v = cal.get(f, s);
      return U_SUCCESS(s) ? std::optional<int>(v + scarto) : std::nullopt;
    };
    giorno = campo(UCAL_DATE, 0);
    // ICU months start at 0, so March is read as 2 and shown as 03.
    mese = campo(UCAL_MONTH, 1);
    ora = campo(UCAL_HOUR_OF_DAY, 0);
    minuto = campo(UCAL_MINUTE, 0);
    // Counts calendar days, not spans of 24 hours: from 23:50 to 00:10 is one day and reads
    // "domani". The rounded end is used, so the day agrees with the time shown.
    if (zona.empty())
      giorni = fondamenta::testo::giorniTra(fondamenta::testo::giornoLocale(adesso),
                                            fondamenta::testo::giornoLocale(arrotondato));
    else if (fondamenta::testo::zonaValida(zona))
      giorni = fondamenta::testo::giorniTra(fondamenta::testo::giornoInZona(adesso, zona),
                                            fondamenta::testo::giornoInZona(arrotondato, zona));
  }
  const auto orario = dueCifre(ora) + ":" + dueCifre(minuto);
  std::string quando;
  // An unknown day count also ends here and gives the time alone. From two days on the date is
  // written, as in "fino al 05/03 alle 09:00".
  if (!giorni || *giorni < 1)
    quando = "fino alle " + orario;
  else if (*giorni == 1)
    quando = "fino a domani alle " + orario;
  else
    quando = "fino al " + dueCifre(giorno) + "/" + dueCifre(mese) + " alle " + orario;
  return curato + ": " + (delGiorno ? "quota del giorno finita" : "quota finita") + ", uso " + veloce + " " + quando;
}

}  // namespace cervello
