// The meeting recorder against the harness's sound server: a tone from the pipe
// source and another played into the null output recorded into both channel
// files, aligned on the meeting's timeline; pause and resume; the default output
// changing mid-recording.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Aspetta.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

using namespace prova_desktop;
using cervello::Canale;
using nucleo::RegistratoreRiunione;

namespace {

struct Registra : ::testing::Test {
  std::string cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::shared_ptr<RegistratoreRiunione> r;

  void SetUp() override {
    if (!prova_harness::nelHarness()) GTEST_SKIP() << prova_harness::kComeEseguire;
    cartella = radice() + "/riunioni-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    esegui({"pactl", "set-default-sink", "nullout"});
    archivio = nucleo::ArchivioRiunioni::apri(cartella);
    r = RegistratoreRiunione::crea(archivio,
                                   RegistratoreRiunione::fontiPredefinite(piattaforma::creaSistemaAudioPulse()));
  }
  // Waits (bounded) until the meeting's own clock has moved on by `d` seconds.
  void avanza(double d) {
    const double da = aspetta([&] { return r->secondi(); });
    for (int i = 0; i < 300 && aspetta([&] { return r->secondi(); }) < da + d; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(aspetta([&] { return r->secondi(); }), da + d) << "l'orologio della riunione non avanza";
  }
  cervello::Riunione nuova() {
    return cervello::Riunione::registrata(fondamenta::Uuid::casuale(), "Prova", std::chrono::system_clock::now(),
                                          cervello::LinguaDettatura::it, std::nullopt, {}, false,
                                          cervello::Riunione::Condivisione::privata, true, false);
  }
  std::vector<std::int16_t> canale(const fondamenta::Uuid& id, Canale c) {
    return campioni16(archivio->filePCM(id, c).string());
  }
};

// Amplitude of `hz` over [da, a) of 16 kHz 16-bit samples.
double ampiezza(const std::vector<std::int16_t>& x, std::size_t da, std::size_t a, double hz) {
  double re = 0, im = 0;
  a = std::min(a, x.size());
  if (a <= da) return 0;
  for (std::size_t i = da; i < a; ++i) {
    double w = 2 * std::numbers::pi * hz * double(i) / 16000.0;
    re += x[i] / 32768.0 * std::cos(w);
    im += x[i] / 32768.0 * std::sin(w);
  }
  return 2 * std::hypot(re, im) / double(a - da);
}

// The first 20 ms window where the tone is present.
std::optional<double> inizioTono(const std::vector<std::int16_t>& x, double hz) {
  for (std::size_t i = 0; i + 320 <= x.size(); i += 160)
    if (ampiezza(x, i, i + 320, hz) > 0.2) return double(i) / 16000.0;
  return std::nullopt;
}


}  // namespace

TEST_F(Registra, BothChannelsAreRecordedAlignedOnTheTimeline) {
  auto mic = tono("mic", 16000, 2.0, 440);
  auto sis = tono("sis", 48000, 2.0, 1000);
  auto riunione = nuova();
  aspetta([&] { return r->avvia(riunione, {}); });
  avanza(1.0);
  // Both tones start together, a second into the meeting.
  // A short playback buffer: the player starts playing at once instead of
  // filling seconds of buffer first.
  auto pa = avvia({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                   "--latency-msec=20", "--device=nullout", sis});
  auto pv = alimenta(mic, fifo(), 32000);
  EXPECT_EQ(attendi(pv), 0);
  EXPECT_EQ(attendi(pa), 0);
  avanza(1.0);
  auto id = aspetta([&] { return r->ferma(); });
  ASSERT_EQ(id, riunione.id);
  EXPECT_FALSE(aspetta([&] { return r->riunioneInCorso(); }));
  EXPECT_EQ(aspetta([&] { return r->secondi(); }), 0.0);

  auto io = canale(riunione.id, Canale::io), altri = canale(riunione.id, Canale::altri);
  EXPECT_EQ(io.size(), altri.size());
  EXPECT_GT(io.size(), 16000u * 3);
  auto t1 = inizioTono(io, 440), t2 = inizioTono(altri, 1000);
  ASSERT_TRUE(t1) << "il tono del microfono manca";
  ASSERT_TRUE(t2) << "il tono dell'uscita manca";
  // The two feeds are separate processes started one after the other: their own
  // start-up, not the recorder, accounts for a few tenths on a loaded machine.
  EXPECT_NEAR(*t1, *t2, 0.5);
  EXPECT_GE(*t1, 0.9);
  EXPECT_LT(*t1, 2.5);
  EXPECT_LT(ampiezza(io, 0, 8000, 440), 0.05);  // before the tone: nothing
  auto salvata = aspetta([&] { return archivio->riunione(riunione.id); });
  ASSERT_TRUE(salvata);
  EXPECT_EQ(salvata->stato, cervello::Riunione::Stato::trascrizione);
  EXPECT_NEAR(salvata->durata, double(io.size()) / 16000.0, 1e-9);
  EXPECT_FALSE(salvata->nota);
}

TEST_F(Registra, APauseLeavesItsTimeOutOfTheFilesAndIsNoted) {
  auto riunione = nuova();
  aspetta([&] { return r->avvia(riunione, {}); });
  avanza(1.0);
  const auto primaDellaPausa = std::chrono::steady_clock::now();
  EXPECT_TRUE(aspetta([&] { return r->pausa(); }));
  const auto inPausa = std::chrono::steady_clock::now();
  EXPECT_FALSE(aspetta([&] { return r->pausa(); }));
  EXPECT_TRUE(aspetta([&] { return r->inPausa(); }));
  auto ferme = aspetta([&] { return r->secondi(); });
  // The pause itself is the span under test: the meeting's clock stands still,
  // so only the wall clock can measure it.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(aspetta([&] { return r->secondi(); }), ferme);
  const auto primaDellaRipresa = std::chrono::steady_clock::now();
  auto p = aspetta([&] { return r->riprendi(); });
  const auto ripresa = std::chrono::steady_clock::now();
  ASSERT_TRUE(p);
  EXPECT_GE(p->a, 1.0);  // where the files ended once both sources had stopped
  EXPECT_LT(p->a, 1.8);
  // Its length lies between the span surely paused and the span the calls took,
  // however long a busy machine made them.
  const auto secondi = [](auto d) { return std::chrono::duration<double>(d).count(); };
  EXPECT_GE(p->durata, secondi(primaDellaRipresa - inPausa) - 0.01);
  EXPECT_LE(p->durata, secondi(ripresa - primaDellaPausa) + 0.01);
  EXPECT_FALSE(aspetta([&] { return r->riprendi(); }));
  avanza(1.0);
  aspetta([&] { return r->ferma(); });
  auto io = canale(riunione.id, Canale::io), altri = canale(riunione.id, Canale::altri);
  EXPECT_EQ(io.size(), altri.size());
  // About 1 s more after the pause, and the stop: the 3 s of the pause are not in the files.
  EXPECT_GT(double(io.size()) / 16000.0, p->a + 0.9);
  EXPECT_LT(double(io.size()) / 16000.0, p->a + 2.9);
  auto salvata = aspetta([&] { return archivio->riunione(riunione.id); });
  ASSERT_TRUE(salvata && salvata->pause);
  ASSERT_EQ(salvata->pause->size(), 1u);
  EXPECT_EQ(salvata->pause->front(), *p);
}

TEST_F(Registra, ASecondStartIsRefusedAndTheFirstGoesOn) {
  auto riunione = nuova();
  aspetta([&] { return r->avvia(riunione, {}); });
  try {
    aspetta([&] { return r->avvia(nuova(), {}); });
    FAIL() << "seconda registrazione partita";
  } catch (const RegistratoreRiunione::Errore& e) {
    EXPECT_EQ(e.descrizione(), "Sta già registrando una riunione.");
  }
  EXPECT_EQ(aspetta([&] { return r->riunioneInCorso(); }), riunione.id);
  EXPECT_EQ(aspetta([&] { return r->ferma(); }), riunione.id);
  EXPECT_FALSE(aspetta([&] { return r->ferma(); }));
}

TEST_F(Registra, TheDefaultOutputChangingMidRecordingIsFollowed) {
  auto modulo = uscitaDi({"pactl", "load-module", "module-null-sink", "sink_name=altoparlanti"});
  ASSERT_TRUE(modulo);
  auto riunione = nuova();
  aspetta([&] { return r->avvia(riunione, {}); });
  avanza(0.5);
  ASSERT_EQ(esegui({"pactl", "set-default-sink", "altoparlanti"}), 0);
  avanza(0.5);
  auto pa = avvia({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                   "--device=altoparlanti", tono("nuova", 48000, 1.5, 1000)});
  EXPECT_EQ(attendi(pa), 0);
  avanza(0.5);
  aspetta([&] { return r->ferma(); });
  esegui({"pactl", "set-default-sink", "nullout"});
  esegui({"pactl", "unload-module", *modulo});
  auto altri = canale(riunione.id, Canale::altri);
  auto t = inizioTono(altri, 1000);
  ASSERT_TRUE(t) << "dopo il cambio d'uscita il tono non è arrivato";
  EXPECT_GT(*t, 0.8);
  EXPECT_EQ(canale(riunione.id, Canale::io).size(), altri.size());
}
