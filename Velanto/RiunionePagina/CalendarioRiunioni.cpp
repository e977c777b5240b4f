/*
 * Asks the calendar store for the events around a moment and picks the one a new meeting takes its
 * title and participants from. eventoInCorso gets its span from arco, awaits the store's answer
 * and hands the list to scegli, which works on plain data and needs no store.
 */
#include "Velanto/RiunionePagina/CalendarioRiunioni.hpp"

#include <cstdint>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace velanto {

namespace {

using namespace std::chrono_literals;

constexpr auto kPrima = 4h;      // events that began up to this long ago
constexpr auto kDopo = 15min;    // the span asked for ends this long after now
constexpr auto kImminente = 10min;  // an event starting within this counts as under way

std::int64_t secondiDa(CalendarioRiunioni::Data a, CalendarioRiunioni::Data b) {
  const auto d = std::chrono::duration_cast<std::chrono::seconds>(a - b).count();
  return d < 0 ? -d : d;
}

}  // namespace

fondamenta::Compito<bool> CalendarioRiunioni::chiediAccesso() {
  // The coroutine holds its own share of the store, so nothing after the suspension has to read
  // `this`.
  auto negozio = negozio_;
  co_return co_await negozio->accesso();
}

fondamenta::Compito<std::optional<CalendarioRiunioni::Evento>> CalendarioRiunioni::eventoInCorso(Data ora) {
  auto negozio = negozio_;
  const auto [da, a] = arco(ora);
  auto letti = negozio->eventi(da, a);
  const auto eventi = co_await std::move(letti);
  if (!eventi) co_return std::nullopt;
  co_return scegli(*eventi, ora);
}

std::pair<CalendarioRiunioni::Data, CalendarioRiunioni::Data> CalendarioRiunioni::arco(Data ora) {
  return {ora - kPrima, ora + kDopo};
}

std::optional<CalendarioRiunioni::Evento> CalendarioRiunioni::scegli(
    const std::vector<piattaforma::EventoCalendario>& eventi, Data ora) {
  const piattaforma::EventoCalendario* scelto = nullptr;
  for (const auto& e : eventi) {
    // With `ora` at 10:00, an event from 10:10 to 11:00 qualifies, one starting at 10:11 does not,
    // and one that ended at 10:00 is over.
    if (e.tuttoIlGiorno || e.inizio > ora + kImminente || e.fine <= ora) continue;
    // On equal distance the one listed first stays.
    if (!scelto || secondiDa(e.inizio, ora) < secondiDa(scelto->inizio, ora)) scelto = &e;
  }
  if (!scelto) return std::nullopt;
  Evento r;
  r.id = scelto->id;
  for (const auto& i : scelto->invitati.value_or(std::vector<piattaforma::EventoCalendario::Invitato>{})) {
    constexpr std::string_view kMailto = "mailto:";
    std::optional<std::string> email;
    if (i.indirizzo && i.indirizzo->starts_with(kMailto)) email = i.indirizzo->substr(kMailto.size());
    // The address stands in for a missing name; an invitee with neither is left out.
    auto nome = i.nome ? i.nome : email;
    if (!nome) continue;
    r.partecipanti.push_back({std::move(*nome), std::move(email)});
  }
  // A title of blanks is trimmed to nothing and so takes the default too.
  r.titolo = std::string(fondamenta::testo::rifila(scelto->titolo.value_or("")));
  if (r.titolo.empty()) r.titolo = fondamenta::tr("Riunione");
  return r;
}

}  // namespace velanto
