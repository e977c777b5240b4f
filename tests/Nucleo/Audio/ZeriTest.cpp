// A microphone that gives only digital zeros, on the scripted sound system and the
// virtual-time loop: the detector's threshold, the two rebuilds (the second on
// the built-in microphone), the mute verdict, and the notes of the recording.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Audio/RilevatoreZeri.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "SistemaAudioProva.hpp"

using namespace fondamenta;
using nucleo::MicrofonoAUHAL;
using nucleo::RilevatoreZeri;
using prova_audio::sorgente;
namespace tr = piattaforma::trasporto;

namespace {

// The threshold is half the rate in whole samples, so 16001 gives 8000. Rates of 1 and 0 would
// halve to 0 and are raised to 1.
TEST(RilevatoreZeri, HalfASecondAtTheRateAtLeastOneSample) {
  EXPECT_EQ(RilevatoreZeri{}.soglia, 24000);
  EXPECT_EQ(RilevatoreZeri::per(48000).soglia, 24000);
  EXPECT_EQ(RilevatoreZeri::per(44100).soglia, 22050);
  EXPECT_EQ(RilevatoreZeri::per(16001).soglia, 8000);
  EXPECT_EQ(RilevatoreZeri::per(1).soglia, 1);
  EXPECT_EQ(RilevatoreZeri::per(0).soglia, 1);
}

// At a rate of 400 the threshold is 200. The run adds up across calls: 100 and 99 zeros make 199
// and stay below it, and one more sample fills it.
TEST(RilevatoreZeri, ARunOfZerosUpToTheThresholdAndOneSoundEndsTheWatch) {
  // The -1e-9 sample pins that sound means any value other than zero, however faint and of either
  // sign, not a level above some floor.
  const std::vector<float> zeri(100, 0.0f), suono{0.0f, -1e-9f, 0.0f};
  auto r = RilevatoreZeri::per(400);  // 200
  EXPECT_FALSE(r.pieno(zeri.data(), 100));
  EXPECT_FALSE(r.pieno(zeri.data(), 99));
  EXPECT_TRUE(r.pieno(zeri.data(), 1));
  // The reset clears the run but keeps the threshold. Had the 200 zeros stayed counted, the 100
  // that follow would answer true.
  r.azzera();
  EXPECT_EQ(r.soglia, 200);
  EXPECT_FALSE(r.pieno(zeri.data(), 0));
  EXPECT_FALSE(r.pieno(zeri.data(), 100));
  // The run reads 0 although the last sample is a zero, because counting stops at the first sound.
  // The 200 zeros that follow would fill the threshold in a fresh detector.
  EXPECT_FALSE(r.pieno(suono.data(), 3));
  EXPECT_TRUE(r.sentitoQualcosa);
  EXPECT_EQ(r.zeriDiFila, 0);
  EXPECT_FALSE(r.pieno(zeri.data(), 100));
  EXPECT_FALSE(r.pieno(zeri.data(), 100));
}

using Blocchi = std::vector<std::vector<float>>;

// Counts samples of any value across the blocks received, at the output rate of 16 kHz and not at
// the device rate.
std::size_t totaleZeri(const Blocchi& b) {
  std::size_t n = 0;
  for (auto& x : b) n += x.size();
  return n;
}

// The received blocks are shared with the consuming coroutine, so both the test and the coroutine
// keep them alive.
struct Zeri : ::testing::Test {
  prova::Ambiente env;
  std::shared_ptr<prova_audio::SistemaAudioProva> sistema = std::make_shared<prova_audio::SistemaAudioProva>();
  std::shared_ptr<Blocchi> ricevuti = std::make_shared<Blocchi>();
  Maniglia<> consumo;

  void SetUp() override {
    // Both sources run at 48 kHz, so the threshold stays at 24000 device samples after the capture
    // moves from one to the other.
    sistema->elenco = {sorgente(1, "usb", tr::usb, 48000), sorgente(2, "interno", tr::integrato, 48000)};
    sistema->predefinito = 1;
  }
  // The stream is taken while the lambda is being built, so the unit is already open and started
  // on return. The first fragment depends on this, because it is fed before the loop runs.
  std::unique_ptr<MicrofonoAUHAL> avviaSu(std::optional<std::string> preferito = std::nullopt) {
    auto m = std::make_unique<MicrofonoAUHAL>(sistema, std::move(preferito), false, true);
    consumo = avvia(env.principale(), [f = m->avvia(), r = ricevuti]() mutable -> Compito<> {
      while (auto x = co_await f.prossimo()) r->push_back(std::move(*x));
    });
    return m;
  }
  // `n` device samples in fragments of 4800, handled on the capture's queue.
  void alimenta(std::size_t n, float valore = 0.0f) {
    // The loop is run to rest after each fragment, so a rebuild caused by one fragment is finished
    // before the next is fed to whichever unit is then open. The last fragment may be shorter:
    // 23999 samples make four of 4800 and one of 4799.
    for (std::size_t i = 0; i < n; i += 4800) {
      sistema->alimenta(std::vector<float>(std::min<std::size_t>(4800, n - i), valore));
      env.eseguiFinoAQuiete();
    }
  }
  std::string uidAperto() const {
    using Unita = prova_audio::SistemaAudioProva::Unita;
    Unita* u = sistema->aperta;
    return u ? u->sorgente.uid : "";
  }
};

// The 14400 zeros stay below the threshold of 24000. With the 9600 sounding samples they make
// 24000 at 48 kHz, which is 8000 at 16 kHz.
TEST_F(Zeri, ZerosThenSoundUnderHalfASecondAreKeptWithoutRecovery) {
  auto m = avviaSu();
  alimenta(14400);  // 0.3 s
  alimenta(9600, 0.25f);
  auto r = m->ferma();
  env.completa(consumo);
  EXPECT_EQ(sistema->aperture, 1);
  EXPECT_TRUE(r.note.empty());
  EXPECT_FALSE(r.microfonoMuto);
  EXPECT_NEAR(static_cast<double>(totaleZeri(*ricevuti)), 8000, 2);  // the zeros delivered too
}

// Every run of 24000 zeros here is exactly one threshold: the first reopens the same source, the
// second moves to the built-in one, the third gives the verdict. Sound heard after that is
// delivered but does not withdraw it.
TEST_F(Zeri, TwoRebuildsTheSecondOnTheBuiltInMicrophoneThenMute) {
  auto m = avviaSu();
  alimenta(24000);
  EXPECT_EQ(sistema->aperture, 2);
  EXPECT_EQ(uidAperto(), "usb");
  alimenta(24000);
  EXPECT_EQ(sistema->aperture, 3);
  EXPECT_EQ(uidAperto(), "interno");
  alimenta(24000);
  EXPECT_EQ(sistema->aperture, 3);  // the verdict rebuilds nothing
  const auto primaDelMuto = totaleZeri(*ricevuti);
  alimenta(48000);  // further zeros are dropped
  EXPECT_EQ(totaleZeri(*ricevuti), primaDelMuto);
  alimenta(4800, 0.5f);  // sound again: delivered
  EXPECT_GT(totaleZeri(*ricevuti), primaDelMuto);
  auto r = m->ferma();
  env.completa(consumo);
  EXPECT_TRUE(r.microfonoMuto);
  EXPECT_EQ(r.note, (std::vector<std::string>{"microfono a zero: AUHAL ricreato su Microfono usb",
                                              "microfono a zero: AUHAL ricreato su Microfono interno",
                                              "microfono muto: solo zeri anche dopo il recupero"}));
  EXPECT_EQ(uidAperto(), "usb") << "dopo la registrazione si torna alla scelta normale";
  // The next recording starts clean.
  consumo = avvia(env.principale(), [f = m->avvia(), r = ricevuti]() mutable -> Compito<> {
    while (auto x = co_await f.prossimo()) r->push_back(std::move(*x));
  });
  alimenta(4800, 0.5f);
  r = m->ferma();
  env.completa(consumo);
  EXPECT_TRUE(r.note.empty());
  EXPECT_FALSE(r.microfonoMuto);
}

// The 48000 zeros are two thresholds, so there are two rebuilds, and the second finds the built-in
// source already in use. The verdict would take a third run.
TEST_F(Zeri, ASilentBuiltInMicrophoneIsRebuiltOnItselfTheSecondTime) {
  sistema->predefinito = 2;
  auto m = avviaSu();
  alimenta(48000);
  EXPECT_EQ(sistema->aperture, 3);
  EXPECT_EQ(uidAperto(), "interno");
  auto r = m->ferma();
  env.completa(consumo);
  EXPECT_EQ(r.note, (std::vector<std::string>{"microfono a zero: AUHAL ricreato su Microfono interno",
                                              "microfono a zero: AUHAL ricreato su Microfono interno"}));
  EXPECT_FALSE(r.microfonoMuto);
}

TEST_F(Zeri, AFailedRebuildDeclaresTheMicrophoneMute) {
  auto m = avviaSu();
  // Set after the start so that it strikes the rebuild. The scripted system clears it once thrown,
  // which lets the reopening at the end of the recording succeed.
  sistema->erroreApertura = piattaforma::ErroreAudio("pa_stream_connect_record", -3);
  alimenta(24000);
  EXPECT_EQ(sistema->aperta, nullptr);
  alimenta(4800, 0.5f);  // nothing is open: nothing more arrives
  auto r = m->ferma();
  env.completa(consumo);
  EXPECT_TRUE(r.microfonoMuto);
  ASSERT_EQ(r.note.size(), 1u);
  EXPECT_EQ(r.note[0], "recupero del microfono non riuscito: Server audio: pa_stream_connect_record non riuscito (-3).");
  EXPECT_EQ(uidAperto(), "usb") << "ricostruito alla fine";
}

TEST_F(Zeri, ARebuildThatDoesNotStartSaysSo) {
  auto m = avviaSu();
  // The rebuilt unit opens but answers 7 when started. That ends up as a suffix on the rebuild's
  // note and is not a mute verdict.
  sistema->esitoAvvio = 7;
  alimenta(24000);
  auto r = m->ferma();
  env.completa(consumo);
  ASSERT_EQ(r.note.size(), 1u);
  EXPECT_EQ(r.note[0], "microfono a zero: AUHAL ricreato su Microfono usb (avvio non riuscito: 7)");
  EXPECT_FALSE(r.microfonoMuto);
}

// The dictation's recorder turns the verdict into the notice the user reads,
// and only the verdict: one device sample short of it there is none.
TEST_F(Zeri, TheDictationRecorderSaysAMuteMicrophoneGivesOnlySilence) {
  for (bool muto : {false, true}) {
    // A fresh system for each pass, filled by calling SetUp again, since the run of the fixture's
    // own SetUp filled the one replaced here.
    sistema = std::make_shared<prova_audio::SistemaAudioProva>();
    SetUp();
    nucleo::RegistratoreAUHAL registratore(std::make_shared<MicrofonoAUHAL>(sistema, std::nullopt, false, true),
                                           std::make_shared<nucleo::LivelliOnda>());
    auto avvio = avvia(env.principale(), [&]() -> Compito<std::shared_ptr<nucleo::FlussoAudio>> {
      co_return co_await registratore.avvia();
    });
    auto flusso = env.completa(avvio);
    // The blocks are thrown away, but the stream must still be drained to its end for this task to
    // complete.
    consumo = avvia(env.principale(), [flusso]() -> Compito<> {
      while (co_await flusso->prossimo()) {
      }
    });
    alimenta(24000);
    alimenta(24000);
    // The first two runs are spent on the rebuilds, so this third one decides: 24000 zeros reach
    // the verdict, 23999 do not.
    alimenta(muto ? 24000 : 23999);
    // The verdict comes out as an error thrown when the recorder stops. Its sentence is returned
    // as a value, and a normal stop gives none.
    auto fine = avvia(env.principale(), [&]() -> Compito<std::optional<std::string>> {
      try {
        co_await registratore.ferma();
      } catch (const nucleo::RegistratoreAUHAL::Errore& e) {
        co_return e.descrizione();
      }
      co_return std::nullopt;
    });
    EXPECT_EQ(env.completa(fine), muto ? std::optional<std::string>("Il microfono dà solo silenzio") : std::nullopt)
        << (muto ? "muto" : "un campione prima");
    env.completa(consumo);
  }
}

}  // namespace
