// The choice of the calendar event a new meeting is named after, over events as
// the calendar store lists them, and the lookup over a store that answers or not.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Velanto/RiunionePagina/CalendarioRiunioni.hpp"

namespace {

using namespace std::chrono_literals;
using piattaforma::EventoCalendario;
using velanto::CalendarioRiunioni;
using Invitato = EventoCalendario::Invitato;

const auto kGiorno = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2};

EventoCalendario evento(std::string id, std::chrono::minutes da, std::chrono::minutes a,
                        std::optional<std::string> titolo = "Riunione di progetto") {
  EventoCalendario e;
  e.id = std::move(id);
  e.titolo = std::move(titolo);
  e.inizio = kGiorno + da;
  e.fine = kGiorno + a;
  return e;
}
constexpr auto ore(int h, int m) { return std::chrono::hours(h) + std::chrono::minutes(m); }

TEST(SceltaEvento, TheCandidateStartingNearestToNowWinsTheFirstListedOnEqualDistance) {
  auto tuttoIlGiorno = evento("giorno", ore(0, 0), ore(24, 0));
  tuttoIlGiorno.tuttoIlGiorno = true;
  struct Caso {
    const char* nome;
    std::chrono::minutes ora;
    std::vector<EventoCalendario> eventi;
    std::optional<std::string> scelto;
  };
  const Caso casi[] = {
      {"5 minutes away against 55", ore(9, 55), {evento("a", ore(9, 0), ore(10, 0)), evento("b", ore(10, 0), ore(11, 0))}, "b"},
      {"starts more than 10 minutes later", ore(9, 55), {evento("a", ore(9, 30), ore(10, 30)), evento("b", ore(10, 20), ore(11, 0))}, "a"},
      {"starts exactly 10 minutes later", ore(9, 55), {evento("a", ore(9, 30), ore(10, 30)), evento("b", ore(10, 5), ore(11, 0))}, "b"},
      {"starts 11 minutes later", ore(9, 55), {evento("a", ore(9, 30), ore(10, 30)), evento("b", ore(10, 6), ore(11, 0))}, "a"},
      {"ended at now exactly", ore(10, 0), {evento("a", ore(9, 0), ore(10, 0))}, std::nullopt},
      {"ends a minute after now", ore(10, 0), {evento("a", ore(9, 0), ore(10, 1))}, "a"},
      {"an all-day event going on", ore(10, 0), {tuttoIlGiorno}, std::nullopt},
      {"all-day events are passed over", ore(10, 0), {tuttoIlGiorno, evento("a", ore(9, 0), ore(11, 0))}, "a"},
      {"same start: the first listed", ore(10, 0), {evento("a", ore(9, 30), ore(11, 0)), evento("b", ore(9, 30), ore(10, 30))}, "a"},
      {"same distance before and after", ore(10, 0), {evento("a", ore(9, 55), ore(11, 0)), evento("b", ore(10, 5), ore(10, 30))}, "a"},
      {"nothing at all", ore(10, 0), {}, std::nullopt},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const auto r = CalendarioRiunioni::scegli(c.eventi, kGiorno + c.ora);
    EXPECT_EQ(r ? std::optional(r->id) : std::nullopt, c.scelto);
  }
}

TEST(SceltaEvento, TitleIsTrimmedAndABlankOneBecomesRiunione) {
  const std::pair<std::optional<std::string>, std::string> casi[] = {
      {"  Revisione budget \n", "Revisione budget"},
      {" \t\n ", "Riunione"},
      {std::nullopt, "Riunione"},
  };
  for (const auto& [titolo, atteso] : casi) {
    const auto r = CalendarioRiunioni::scegli({evento("a", ore(9, 0), ore(11, 0), titolo)}, kGiorno + ore(10, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->titolo, atteso);
  }
}

TEST(SceltaEvento, AttendeesBecomeParticipantsInTheirOrder) {
  auto e = evento("a", ore(9, 0), ore(11, 0));
  e.invitati = std::vector<Invitato>{
      {"Ada Rossi", "mailto:ada@esempio.it"},     // name and address
      {std::nullopt, "mailto:bruno@esempio.it"},  // the address stands for the name
      {"Carla", "https://esempio.it/carla"},      // another kind of address: no e-mail
      {std::nullopt, "urn:uuid:1234"},            // neither: skipped
      {std::nullopt, std::nullopt},               // neither: skipped
      {"Dario", std::nullopt},
  };
  const auto r = CalendarioRiunioni::scegli({e}, kGiorno + ore(10, 0));
  ASSERT_TRUE(r);
  const std::vector<cervello::Partecipante> attesi{{"Ada Rossi", "ada@esempio.it"},
                                                   {"bruno@esempio.it", "bruno@esempio.it"},
                                                   {"Carla", std::nullopt},
                                                   {"Dario", std::nullopt}};
  EXPECT_EQ(r->partecipanti, attesi);

  e.invitati.reset();
  const auto senza = CalendarioRiunioni::scegli({e}, kGiorno + ore(10, 0));
  ASSERT_TRUE(senza) << "an event without attendees is still the event";
  EXPECT_TRUE(senza->partecipanti.empty());
}

// A store that answers with its events, or not at all, and notes the spans asked.
struct NegozioProva : piattaforma::Calendario {
  std::optional<std::vector<EventoCalendario>> eventiDati;
  std::vector<std::pair<std::chrono::system_clock::time_point, std::chrono::system_clock::time_point>> chiesti;
  fondamenta::Compito<bool> accesso() override { co_return eventiDati.has_value(); }
  fondamenta::Compito<std::optional<std::vector<EventoCalendario>>> eventi(
      std::chrono::system_clock::time_point da, std::chrono::system_clock::time_point a) override {
    chiesti.emplace_back(da, a);
    co_return eventiDati;
  }
};

TEST(CalendarioRiunioni, TheLookupAsksFromFourHoursBeforeToAQuarterAfterAndNeedsAccess) {
  fondamenta::prova::Ambiente amb;
  auto negozio = std::make_shared<NegozioProva>();
  CalendarioRiunioni calendario(negozio);
  const CalendarioRiunioni::Data ora = kGiorno + ore(10, 0);
  auto cerca = [&] {
    return amb.completa(fondamenta::avvia(amb.principale(), [&]() { return calendario.eventoInCorso(ora); }));
  };
  auto chiedi = [&] {
    return amb.completa(fondamenta::avvia(amb.principale(), [&]() { return calendario.chiediAccesso(); }));
  };

  EXPECT_FALSE(chiedi());
  EXPECT_FALSE(cerca());

  negozio->eventiDati = std::vector{evento("a", ore(9, 0), ore(11, 0))};
  EXPECT_TRUE(chiedi());
  const auto r = cerca();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, "a");
  EXPECT_EQ(r->titolo, "Riunione di progetto");
  ASSERT_EQ(negozio->chiesti.size(), 2u);
  EXPECT_EQ(negozio->chiesti.back(), std::pair(ora - 4h, ora + 15min));
}

}  // namespace
