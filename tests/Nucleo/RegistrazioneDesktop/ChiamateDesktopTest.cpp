// Call detection against the harness's sound server: a player and a recorder
// that declare one process id are a call; the call ends when they stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "Nucleo/Registrazione/RilevaChiamate.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Registrazione/ProcessiAudio.hpp"

using namespace prova_desktop;

namespace {

// A process id no real process of the test has: both children declare it, so
// the server sees one program that plays and records.
constexpr std::int32_t kPidChiamata = 3999999;

std::optional<piattaforma::ProcessoCheSuona> trova(piattaforma::ProcessiAudio& p, std::int32_t pid) {
  auto lista = p.processiCheSuonano();
  if (!lista) return std::nullopt;
  for (auto& x : *lista)
    if (x.pid == pid) return x;
  return std::nullopt;
}

}  // namespace

TEST(ChiamateDesktop, APlayerAndARecorderOfOneProcessAreACallAndItsEndIsNoticed) {
  VELANTO_SOLO_NEL_HARNESS();
  auto processi = piattaforma::creaProcessiAudioPulse();
  ASSERT_TRUE(processi->processiCheSuonano()) << "server non leggibile";
  auto file = tono("chiamata", 48000, 60.0);
  std::string prop = "PULSE_PROP=application.process.id=" + std::to_string(kPidChiamata);
  auto suona = avvia({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1", file}, "", "",
                     {prop});
  // Playing alone is not a call.
  ASSERT_TRUE(finoA([&] { return trova(*processi, kPidChiamata).has_value(); }));
  EXPECT_FALSE(trova(*processi, kPidChiamata)->ascolta);
  auto registra = avvia({"parecord", "--raw", "--device=fifomic", "/dev/null"}, "", "", {prop});
  ASSERT_TRUE(finoA([&] {
    auto p = trova(*processi, kPidChiamata);
    return p && p->ascolta;
  })) << "il registratore non è visto";
  // A recorder of an output's monitor does not make a player a call.
  auto monitor = avvia({"parecord", "--raw", "--device=nullout.monitor", "/dev/null"}, "", "",
                       {"PULSE_PROP=application.process.id=" + std::to_string(kPidChiamata + 1)});
  auto altro = avvia({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1", file}, "", "",
                     {"PULSE_PROP=application.process.id=" + std::to_string(kPidChiamata + 1)});
  ASSERT_TRUE(finoA([&] { return trova(*processi, kPidChiamata + 1).has_value(); }));
  EXPECT_FALSE(trova(*processi, kPidChiamata + 1)->ascolta);

  // Steps on an invented clock, as the controller's loop takes them every 3 s.
  nucleo::RilevaChiamate r;
  auto t = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
  std::optional<nucleo::RilevaChiamate::Evento> evento;
  int passi = 0;
  while (!evento && passi < 10) {
    auto lista = processi->processiCheSuonano();
    ASSERT_TRUE(lista);
    evento = r.aggiorna(*lista, getpid(), t + std::chrono::seconds(3 * passi++));
  }
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento->tipo, nucleo::RilevaChiamate::Evento::Tipo::iniziata);
  EXPECT_EQ(passi, 5);
  EXPECT_EQ(evento->bundleID, "pacat");  // the program, as the application table names unknown ones

  for (pid_t p : {suona, registra, monitor, altro}) kill(p, SIGTERM);
  for (pid_t p : {suona, registra, monitor, altro}) attendi(p);
  ASSERT_TRUE(finoA([&] { return !trova(*processi, kPidChiamata).has_value(); }));
  evento.reset();
  int dopo = 0;
  while (!evento && dopo < 10) {
    auto lista = processi->processiCheSuonano();
    ASSERT_TRUE(lista);
    evento = r.aggiorna(*lista, getpid(), t + std::chrono::seconds(3 * passi++));
    ++dopo;
  }
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento->tipo, nucleo::RilevaChiamate::Evento::Tipo::finita);
  EXPECT_EQ(dopo, 4);
}
