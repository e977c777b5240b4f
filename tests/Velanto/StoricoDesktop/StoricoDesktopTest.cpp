// The real application over a history whose opening is held, as a disk that
// does not answer holds it, or a large history's check of its pages: meanwhile
// it is ready, the dictation key listens and a quit closes in order; once let
// go, the history is there as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include "Harness.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "tests/Fondamenta/Basi/FileTrattenuto.hpp"

namespace {

using namespace prova_app;

TEST(StoricoDesktop, WhileTheHistoryIsStillOpeningTheAppIsReadyTheKeyListensAndAQuitCloses) {
  VELANTO_SOLO_NEL_HARNESS();
  AppVera app(VELANTO_PROGRAMMA, VELANTO_CACHE);
  ASSERT_FALSE(app.radice().empty());
  {
    nucleo::StoricoSQLite storico(app.db().parent_path());
    for (int i = 0; i < 3; ++i) {
      nucleo::VoceStorico v;
      v.data = std::chrono::sys_days{std::chrono::year{2026} / 1 / 10} + std::chrono::minutes(i);
      v.grezzo = v.finale = "vecchia " + std::to_string(i);
      storico.aggiungiSubito(v, std::nullopt);
    }
  }
  prova_basi::FileTrattenuto tenuto(app.db());
  ASSERT_TRUE(tenuto.preso()) << tenuto.perche();
  ASSERT_TRUE(app.avvia("app: avviata", 30s)) << app.coda();
  const pid_t pid = app.processo()->pid();
  ASSERT_TRUE(tenuto.attendiAttesaDa(pid, 30s)) << "l'app non apre lo storico" << app.coda();

  EXPECT_TRUE(app.attendiNelRegistro("app: pronta (motore", 0, 30s))
      << "l'app non è pronta mentre lo storico si apre" << app.coda();
  const auto pronte = app.quante("app: fase pronta");
  ASSERT_TRUE(app.tasto({"keydown", "Control_R"}));
  EXPECT_TRUE(app.attendiNelRegistro("pillola: ascolto", 0, 10s)) << "il tasto non è ascoltato" << app.coda();
  // Cancelled: no dictation to store. What tells the cancel done is the app
  // ready again, not the pill: on a first start it goes on to show the start's
  // notices (the language, the speech service ready), later on a loaded machine.
  ASSERT_TRUE(app.tasto({"key", "Escape"}));
  ASSERT_TRUE(app.tasto({"keyup", "Control_R"}));
  EXPECT_TRUE(app.attendiNelRegistro("app: fase pronta", pronte, 15s)) << "l'app non è tornata pronta" << app.coda();
  ASSERT_TRUE(tenuto.attesoDa(pid)) << "lo storico si è aperto prima: la prova non dice nulla" << app.coda();

  app.processo()->segnale(SIGTERM);
  EXPECT_TRUE(app.attendiNelRegistro("app: chiusa in ordine", 0, 30s))
      << "la chiusura aspetta lo storico" << app.coda();
  // Still waiting for the history, or already gone: its exit does not wait for
  // the open either. Between the two, as it exits, it is neither for a moment.
  EXPECT_TRUE(finoA([&] { return tenuto.attesoDa(pid) || app.processo()->uscito(); }, 10s))
      << "la chiusura ha aperto lo storico" << app.coda();
  tenuto.lascia();
  EXPECT_EQ(app.processo()->fine(30s), std::optional<int>(0)) << app.coda();
  const auto righe = dettature(app.db());
  ASSERT_EQ(righe.size(), 3u);
  EXPECT_EQ(righe[0].at("finale"), "vecchia 0");
}

}  // namespace
