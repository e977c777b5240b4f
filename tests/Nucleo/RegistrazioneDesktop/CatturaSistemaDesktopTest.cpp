// The capture of what the computer plays against the harness's sound server: a
// tone played into the null output arrives converted, with host times; a change
// of the default output rebuilds the capture on the new one.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Registrazione/CatturaSistema.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"

using namespace prova_desktop;
using nucleo::CatturaSistema;

namespace {

// The capture's callback appends while the test polls, so every method takes the lock.
struct Raccolti {
  std::mutex m;
  std::vector<float> x;
  // One entry per block that carried a time, not one per sample.
  std::vector<std::uint64_t> ospiti;
  void aggiungi(const std::vector<float>& v, std::optional<std::uint64_t> t) {
    std::lock_guard l(m);
    x.insert(x.end(), v.begin(), v.end());
    if (t) ospiti.push_back(*t);
  }
  // Correlates the samples from da on with a cosine and a sine, so the tone's phase does not
  // matter; a steady sine of peak 0.5 gives about 0.5. Assumes 16 kHz samples, and returns 0 when
  // nothing lies past da.
  double ampiezzaDa(std::size_t da, double hz) {
    std::lock_guard l(m);
    double re = 0, im = 0;
    std::size_t n = 0;
    for (std::size_t i = da; i < x.size(); ++i, ++n) {
      double w = 2 * std::numbers::pi * hz * double(i) / 16000.0;
      re += x[i] * std::cos(w);
      im += x[i] * std::sin(w);
    }
    return n ? 2 * std::hypot(re, im) / double(n) : 0;
  }
  std::size_t quanti() {
    std::lock_guard l(m);
    return x.size();
  }
};

pid_t suona(const std::string& file, const std::string& uscita) {
  return avvia({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                "--device=" + uscita, file});
}

}  // namespace

TEST(CatturaSistemaDesktop, ATonePlayedIntoTheOutputArrivesWithHostTimes) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_EQ(esegui({"pactl", "set-default-sink", "nullout"}), 0);
  auto cattura = CatturaSistema::crea();
  Raccolti r;
  cattura->avvia([&r](std::vector<float> v, std::optional<std::uint64_t> t) { r.aggiungi(v, t); });
  auto inizio = piattaforma::tempoOspite();
  auto file = tono("sistema", 48000, 2.0, 440);
  auto p = suona(file, "nullout");
  EXPECT_EQ(attendi(p), 0);
  ASSERT_TRUE(finoA([&] { return r.quanti() >= 24000; }));
  // The checks below read r.ospiti without the lock, so the capture has to be stopped first.
  cattura->ferma();
  EXPECT_GT(cattura->sonori(), 48000);
  EXPECT_GT(cattura->giri(), 50);
  auto fine = piattaforma::tempoOspite();
  ASSERT_GT(r.ospiti.size(), 10u);
  EXPECT_TRUE(std::is_sorted(r.ospiti.begin(), r.ospiti.end()));
  // The newest time may precede inizio by the margin, but may not pass fine, which was read after
  // the stop.
  EXPECT_GE(r.ospiti.back(), inizio - 500'000'000);
  EXPECT_LE(r.ospiti.back(), fine);
  // Somewhere in what arrived is the tone at its level (0.5 on one channel played to both).
  double migliore = 0;
  // Half-second windows, overlapping by half. Each holds 220 whole cycles of 440 Hz, and the step
  // of 4000 lets some window fall entirely inside the 2 s tone wherever it begins.
  for (std::size_t da = 0; da + 8000 < r.quanti(); da += 4000) {
    std::vector<float> pezzo;
    {
      // Held only for the copy: quanti() in the loop condition locks the same non-recursive mutex.
      std::lock_guard l(r.m);
      pezzo.assign(r.x.begin() + long(da), r.x.begin() + long(da + 8000));
    }
    double re = 0, im = 0;
    for (std::size_t i = 0; i < pezzo.size(); ++i) {
      double w = 2 * std::numbers::pi * 440 * double(i) / 16000.0;
      re += pezzo[i] * std::cos(w);
      im += pezzo[i] * std::sin(w);
    }
    migliore = std::max(migliore, 2 * std::hypot(re, im) / 8000.0);
  }
  EXPECT_NEAR(migliore, 0.5, 0.05);
}

TEST(CatturaSistemaDesktop, AChangeOfTheDefaultOutputRebuildsTheCaptureOnTheNewOne) {
  VELANTO_SOLO_NEL_HARNESS();
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  auto precedente = fondamenta::installaDestinazioneRegistro(registro);
  ASSERT_EQ(esegui({"pactl", "set-default-sink", "nullout"}), 0);
  // pactl prints the new module's index, kept for the unload at the end. The 44100 rate is what
  // the log check below looks for.
  auto modulo = uscitaDi({"pactl", "load-module", "module-null-sink", "sink_name=cuffie", "rate=44100"});
  ASSERT_TRUE(modulo);
  auto cattura = CatturaSistema::crea();
  Raccolti r;
  cattura->avvia([&r](std::vector<float> v, std::optional<std::uint64_t> t) { r.aggiungi(v, t); });
  ASSERT_EQ(esegui({"pactl", "set-default-sink", "cuffie"}), 0);
  EXPECT_TRUE(finoA([&] { return registro->contiene("audio di sistema: uscita cambiata, aggregate rimontato"); }));
  EXPECT_TRUE(registro->contiene("ricevuto a 44100.000000 Hz"));
  // Skips what arrived before the tone.
  auto da = r.quanti();
  auto p = suona(tono("cuffie", 48000, 1.5, 1000), "cuffie");
  EXPECT_EQ(attendi(p), 0);
  // The average also covers silence since da, which dilutes the tone: 1.5 s at 0.5 within 3 s
  // reads about 0.25, hence the low threshold.
  EXPECT_TRUE(finoA([&] { return r.ampiezzaDa(da, 1000) > 0.2; }, 5)) << r.ampiezzaDa(da, 1000);
  cattura->ferma();
  // Puts the default back on nullout before its sink is unloaded.
  esegui({"pactl", "set-default-sink", "nullout"});
  esegui({"pactl", "unload-module", *modulo});
  fondamenta::installaDestinazioneRegistro(precedente);
}
