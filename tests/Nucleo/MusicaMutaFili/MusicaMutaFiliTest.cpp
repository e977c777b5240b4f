// The muting while dictating on real threads: its own queue and timers, options
// changed from another thread while dictations start and end, the quit's
// synchronous restore; every change put back at the end.
#include <gtest/gtest.h>

#include <thread>

#include "../../Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Nucleo/Audio/MusicaMuta.hpp"
#include "sostituti/Nucleo/UsciteProva.hpp"

namespace {

using namespace std::chrono_literals;
using piattaforma::ProprietaUscita;

// Polls every millisecond. The condition is tested before the deadline, so it runs at least once
// even with a limit of zero.
bool finoA(const std::function<bool()>& c, std::chrono::seconds limite = 5s) {
  auto fine = std::chrono::steady_clock::now() + limite;
  while (!c()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(MusicaMutaFili, DictationsAndOptionsFromOtherThreadsLeaveEverythingPutBack) {
  prova_basi::CartellaProvvisoria cartella;
  auto uscite = std::make_shared<prova_uscite::UsciteProva>();
  uscite->predefinita = "casse";
  uscite->uscite["casse"].muto = {{0, 0.0f}};
  uscite->suonano = std::vector<piattaforma::ProcessoCheSuona>{{4242, std::nullopt, false}};
  auto comandi = std::make_shared<prova_uscite::ComandiProva>();
  comandi->suonano = {{piattaforma::AppMusicale::spotify(), 300}};
  // Atomic because the sound callback may run on another thread than the test's. It is declared
  // before `mm`, so it outlives the reference that the callback holds.
  std::atomic<int> suoni{0};
  auto mm = nucleo::MusicaMuta::crea(
      uscite, comandi,
      [&](nucleo::MusicaMuta::Suono) {
        ++suoni;
        return 0.001;
      },
      *cartella / "musica-muta.json", {1ms, 1ms}, 1, true, true);
  mm->impostaPausaAltrove(true);

  // One dictation muted and put back, on the real clock.
  mm->inizia();
  // Waiting for the mute before ending makes sure this dictation really changes the output; ended
  // at once, it could pass without muting anything.
  ASSERT_TRUE(finoA([&] { return uscite->valore("casse", ProprietaUscita::muto, 0) == 1.0f; }));
  mm->finisci();
  mm->ripristinaSubito();
  EXPECT_EQ(uscite->valore("casse", ProprietaUscita::muto, 0), 0.0f);

  std::atomic<bool> fine{false};
  // Flips all three options together on each turn, with sounds opposite to the other two, so that
  // dictations start and end under changing settings.
  std::thread opzioni([&] {
    bool v = false;
    while (!fine) {
      mm->impostaPausaAltrove(v);
      mm->impostaSuoni(!v);
      mm->impostaApp(v);
      v = !v;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 50; ++i) {
    mm->inizia();
    // Lengths run from 0 to 1200 microseconds, around the 1 ms values given to `crea`, so
    // dictations end at different stages of their start.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
    mm->finisci();
  }
  fine = true;
  // Joined before the final restore, so no option can change while or after everything is put
  // back.
  opzioni.join();
  mm->ripristinaSubito();
  EXPECT_EQ(uscite->valore("casse", ProprietaUscita::muto, 0), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(*cartella / "musica-muta.json"));
  std::lock_guard l(comandi->m);
  auto pause = std::count(comandi->comandi.begin(), comandi->comandi.end(), "pausa Spotify");
  auto riprese = std::count(comandi->comandi.begin(), comandi->comandi.end(), "riprendi Spotify");
  // How many dictations pause the player depends on timing, so no fixed number is expected, only
  // one resume for each pause.
  EXPECT_EQ(pause, riprese);
  EXPECT_GE(suoni.load(), 1);
}

}  // namespace
