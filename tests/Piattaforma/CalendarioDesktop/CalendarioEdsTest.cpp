// The desktop calendar layer over the session's calendar store, on its own
// thread as the application runs it (no virtual loop): the events of a span with
// their times, whole days, repeats and attendees, and the process's default GLib
// context never used; what a test puts in the store leaves with it.
#include <future>
#include <map>

#include "Fondamenta/Asincrono.hpp"
#include "Harness.hpp"
#include "Piattaforma/Calendario/Calendario.hpp"
#include "tests/Piattaforma/CalendarioDesktop/CalendarioLocale.hpp"

namespace {

using namespace std::chrono_literals;
using piattaforma::EventoCalendario;
using prova_calendario::CalendarioLocale;
using prova_calendario::evento;
using prova_calendario::giorno;
using Invitato = EventoCalendario::Invitato;

class CalendarioEds : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    locale_.emplace();
    ASSERT_EQ(locale_->errore(), "");
    locale_->svuota();
  }

  // Awaits a call of the layer from a queue of the test's own, as the app's main
  // loop would; a deadline, not a pause: the answer usually comes at once.
  template <class T>
  T attendi(std::function<fondamenta::Compito<T>()> chiamata) {
    auto promessa = std::make_shared<std::promise<T>>();
    auto futuro = promessa->get_future();
    fondamenta::avvia(
        chiamante_,
        [chiamata, promessa]() -> fondamenta::Compito<void> {
          auto c = chiamata();
          promessa->set_value(co_await std::move(c));
        },
        "prova.calendario");
    if (futuro.wait_for(60s) != std::future_status::ready) throw std::runtime_error("il calendario non ha risposto");
    return futuro.get();
  }

  std::optional<CalendarioLocale> locale_;
  fondamenta::Seriale chiamante_{"velanto.prova.calendario"};
};

TEST_F(CalendarioEds, TheEventsOfASpanComeWithTheirTimesWholeDaysRepeatsAndAttendees) {
  const auto ora = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  locale_->aggiungi(evento("velanto-riunione", "Revisione budget\\n", ora - 30min, ora + 30min,
                           "ATTENDEE;CN=Ada Rossi:MAILTO:ada@esempio.it\r\n"
                           "ATTENDEE:mailto:bruno@esempio.it\r\n"
                           "ATTENDEE;CN=Sala Verde:urn:uuid:sala-verde\r\n"));
  locale_->aggiungi("UID:velanto-giorno\r\nDTSTART;VALUE=DATE:" + giorno(ora) + "\r\nDTEND;VALUE=DATE:" +
                    giorno(ora + 24h) + "\r\n");
  locale_->aggiungi(evento("velanto-ogni-giorno", "Punto", ora - 48h + 10min, ora - 48h + 20min,
                           "RRULE:FREQ=DAILY;COUNT=10\r\n"));
  locale_->aggiungi(evento("velanto-fuori", "Domani", ora + 26h, ora + 27h));

  auto calendario = piattaforma::creaCalendarioEds();
  EXPECT_TRUE(attendi<bool>([calendario] { return calendario->accesso(); }));
  const auto letti = attendi<std::optional<std::vector<EventoCalendario>>>(
      [calendario, ora] { return calendario->eventi(ora - 4h, ora + 15min); });
  ASSERT_TRUE(letti);
  std::map<std::string, EventoCalendario> perId;
  for (const auto& e : *letti) EXPECT_TRUE(perId.emplace(e.id, e).second) << "twice: " << e.id;

  ASSERT_TRUE(perId.count("velanto-riunione"));
  const auto& r = perId["velanto-riunione"];
  EXPECT_EQ(r.titolo, "Revisione budget\n");  // trimming is the caller's
  EXPECT_EQ(r.inizio, ora - 30min);
  EXPECT_EQ(r.fine, ora + 30min);
  EXPECT_FALSE(r.tuttoIlGiorno);
  // The address's scheme comes lower-cased, as a parsed URL gives it.
  EXPECT_EQ(r.invitati, (std::vector<Invitato>{{"Ada Rossi", "mailto:ada@esempio.it"},
                                               {std::nullopt, "mailto:bruno@esempio.it"},
                                               {"Sala Verde", "urn:uuid:sala-verde"}}));

  ASSERT_TRUE(perId.count("velanto-giorno"));
  EXPECT_TRUE(perId["velanto-giorno"].tuttoIlGiorno);
  EXPECT_FALSE(perId["velanto-giorno"].titolo);
  EXPECT_FALSE(perId["velanto-giorno"].invitati);

  // Today's occurrence of the daily event (10 minutes after now), with its own times.
  ASSERT_TRUE(perId.count("velanto-ogni-giorno"));
  EXPECT_EQ(perId["velanto-ogni-giorno"].inizio, ora + 10min);
  EXPECT_EQ(perId["velanto-ogni-giorno"].fine, ora + 20min);

  EXPECT_FALSE(perId.count("velanto-fuori"));
  EXPECT_EQ(perId.size(), 3u);

  // Nothing of the library was queued on the process's default context.
  EXPECT_FALSE(g_main_context_pending(g_main_context_default()));
}

// The store outlives each test of a run: the events a test put there must not
// name the meetings the next tests record.
TEST_F(CalendarioEds, WhatATestPutsInTheStoreLeavesWithIt) {
  const auto ora = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  {
    CalendarioLocale riempito;
    ASSERT_EQ(riempito.errore(), "");
    riempito.aggiungi(evento("velanto-lasciato", "Lasciato", ora - 5min, ora + 30min));
    riempito.aggiungi(evento("velanto-lasciato-ogni-giorno", "Punto", ora - 24h, ora - 24h + 20min,
                             "RRULE:FREQ=DAILY;COUNT=3\r\n"));
    ASSERT_EQ(locale_->quanti(), 2u);
  }
  EXPECT_EQ(locale_->quanti(), 0u);
  auto calendario = piattaforma::creaCalendarioEds();
  const auto letti = attendi<std::optional<std::vector<EventoCalendario>>>(
      [calendario, ora] { return calendario->eventi(ora - 4h, ora + 15min); });
  ASSERT_TRUE(letti);
  EXPECT_TRUE(letti->empty()) << letti->front().id;
}

}  // namespace
