// A new meeting named after the event under way in the desktop's calendar,
// through the application's own composition (the app state's start-up calling
// creaRiunioni). The calendar store is the session's: the harness's private bus
// starts its source registry and calendar factory on demand, and the test fills
// the store's built-in local calendar through the store's own client library.
#include "Harness.hpp"
#include "tests/Piattaforma/CalendarioDesktop/CalendarioLocale.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"
#include "Velanto/RiunioniFinestra/VistaImpostazioniRiunioni.hpp"
#include "Velanto/StatoApp/BancoRiunioni.hpp"

namespace prova_stato {
namespace {

using cervello::Partecipante;

using prova_calendario::CalendarioLocale;
using prova_calendario::evento;
using prova_calendario::giorno;

struct CalendarioDesktop : BancoRiunioni {
  std::optional<CalendarioLocale> calendario;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    componiRiunioni();
    calendario.emplace();
    ASSERT_EQ(calendario->errore(), "");
  }
};

TEST_F(CalendarioDesktop, ANewMeetingTakesTheTitleAndAttendeesOfTheEventUnderWayOrKeepsTheDefaultTitle) {
  using namespace std::chrono_literals;
  avvia();
  ASSERT_TRUE(stato->riunioni());
  // Whole seconds, as the calendar keeps them.
  const auto ora = std::chrono::floor<std::chrono::seconds>(fondamenta::orologioParete().adesso());
  struct Caso {
    const char* nome;
    std::vector<std::string> eventi;
    std::optional<std::string> uid;  // none: no event names the meeting
    std::string titolo;
    std::vector<Partecipante> partecipanti;
  };
  const Caso casi[] = {
      {"today's events: the one starting nearest to now",
       {"UID:velanto-ferie\r\nSUMMARY:Ferie\r\nDTSTART;VALUE=DATE:" + giorno(ora) + "\r\nDTEND;VALUE=DATE:" +
            giorno(ora + 24h) + "\r\n",
        evento("velanto-standup", "Standup", ora - 55min, ora + 5min),
        evento("velanto-budget", "Revisione budget", ora + 5min, ora + 65min,
               "ORGANIZER;CN=Ada Rossi:mailto:ada@esempio.it\r\n"
               "ATTENDEE;CN=Ada Rossi:MAILTO:ada@esempio.it\r\n"
               "ATTENDEE:mailto:bruno@esempio.it\r\n"
               "ATTENDEE;CN=Sala Verde:urn:uuid:sala-verde\r\n")},
       "velanto-budget",
       "Revisione budget",
       {{"Ada Rossi", "ada@esempio.it"}, {"bruno@esempio.it", "bruno@esempio.it"}, {"Sala Verde", std::nullopt}}},
      {"today's occurrence of a daily event, its title trimmed",
       {evento("velanto-quotidiano", "Punto quotidiano\\n", ora - 24h - 2min, ora - 24h + 28min,
               "RRULE:FREQ=DAILY;COUNT=5\r\n"),
        evento("velanto-dopo", "Dopo", ora + 8min, ora + 40min)},
       "velanto-quotidiano",
       "Punto quotidiano",
       {}},
      {"no event today", {}, std::nullopt, "", {}},
      {"only an event already over and one that begins later",
       {evento("velanto-finito", "Finito", ora - 60min, ora), evento("velanto-tardi", "Tardi", ora + 20min, ora + 50min)},
       std::nullopt,
       "",
       {}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    calendario->svuota();
    for (const auto& e : c.eventi) calendario->aggiungi(e);
    completa(app().avvia(false, std::nullopt));
    const auto r = app().riunioneInCorso();
    ASSERT_TRUE(r) << app().errore().value_or("");
    EXPECT_EQ(r->eventoCalendario, c.uid);
    EXPECT_EQ(r->titoloFisso, c.uid.has_value());
    EXPECT_EQ(r->titolo,
              c.uid ? c.titolo : nucleo::RiunioniApp::titoloPredefinito(std::nullopt, r->lingua, r->inizio));
    EXPECT_EQ(r->partecipanti, c.partecipanti);
    completa(app().scarta());
    ASSERT_FALSE(app().registrando());
  }
}

// The store answers: the meetings settings show the calendar switch on, and it
// cannot be turned off there.
TEST_F(CalendarioDesktop, TheMeetingsSettingsShowTheCalendarSwitchOnWhenTheStoreAnswers) {
  avvia();
  velanto::VistaImpostazioniRiunioni vista(velanto::impostazioniRiunioni(stato));
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(vista.calendario());
  EXPECT_EQ(vista.calendarioAssente(), QString());
}

}  // namespace
}  // namespace prova_stato
