// The capture of what the computer plays, over a scripted monitor on the
// virtual-time loop: conversion and delivery with host times, the rate
// measurement and its converter swap, folding to mono, the output change, the
// stop's drained tail, start failures.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Registrazione/CatturaSistema.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"

using namespace fondamenta;
using nucleo::BufferAudio;
using nucleo::CatturaSistema;
using nucleo::MisuraFrequenza;

namespace {

// Runs the system audio capture over a fake monitor that the tests drive by hand. Starting the
// capture hands its callbacks to the monitor; buffer() then pushes stereo samples through them and
// runs the loop until idle, and what comes out of the converter collects in consegnati. The
// capture must therefore be started before any buffer is sent. Log lines go to memory, where tests
// read them as evidence of rebuilds and failures. The closing tests call the rate measurement, the
// mono folding and the status text directly.
struct MonitorProva : piattaforma::MonitorUscita {
  piattaforma::FormatoMonitor formato{48000, 2, 48000};
  std::optional<piattaforma::ErroreMonitor> errore;
  // Kept apart from errore so that a start can succeed and a later rebuild fail.
  std::optional<piattaforma::ErroreMonitor> erroreRimonta;
  Ricevi ricevi;
  std::function<void()> cambiata;
  int rimontaggi = 0;
  bool fermo = false;

  piattaforma::FormatoMonitor avvia(Ricevi r, std::function<void()> c) override {
    // Thrown before the callbacks are stored, so a failed start leaves the monitor with nothing to
    // call.
    if (errore) throw *errore;
    ricevi = std::move(r);
    cambiata = std::move(c);
    return formato;
  }
  piattaforma::FormatoMonitor rimonta() override {
    ++rimontaggi;
    if (erroreRimonta) throw *erroreRimonta;
    return formato;
  }
  void ferma() override {
    fermo = true;
    // After a stop no buffer can be delivered: calling the emptied function would throw.
    ricevi = nullptr;
  }
};

struct Consegnato {
  std::vector<float> campioni;
  // Empty for samples drained from the converter, and for buffers that came without a time.
  std::optional<std::uint64_t> ospite;
};

struct Cattura : ::testing::Test {
  prova::Ambiente env;
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  std::shared_ptr<DestinazioneRegistro> precedente;
  // Not owned: the capture holds the monitor, so this pointer is good only until cattura is reset.
  MonitorProva* monitor = nullptr;
  std::shared_ptr<CatturaSistema> cattura;
  std::vector<Consegnato> consegnati;

  void SetUp() override {
    precedente = installaDestinazioneRegistro(registro);
    auto m = std::make_unique<MonitorProva>();
    monitor = m.get();
    cattura = CatturaSistema::crea(std::move(m));
  }
  void TearDown() override {
    // The capture goes while the in-memory log is still installed, so anything it logs on closing
    // stays out of the previous destination.
    cattura.reset();
    installaDestinazioneRegistro(precedente);
  }
  void avvia() {
    cattura->avvia([this](std::vector<float> x, std::optional<std::uint64_t> t) { consegnati.push_back({x, t}); });
  }
  // `fotogrammi` stereo frames of value v from the server's thread.
  void buffer(std::size_t fotogrammi, float v, std::optional<std::uint64_t> t) {
    std::vector<float> x(fotogrammi * 2, v);
    // The second argument counts samples, not frames: 960 stereo frames are passed as 1920.
    monitor->ricevi(x.data(), x.size(), 2, t);
    env.eseguiFinoAQuiete();
  }
  std::size_t totale() const {
    std::size_t n = 0;
    for (auto& c : consegnati) n += c.campioni.size();
    return n;
  }
  // Buffers of 20 ms of host time, each holding `fotogrammi` frames.
  void flusso(int quanti, std::size_t fotogrammi, std::uint64_t& t) {
    // On return t is the time of the next buffer, so a second call carries on without a gap, and
    // the last buffer sent had t minus 20 ms.
    for (int i = 0; i < quanti; ++i, t += 20'000'000) buffer(fotogrammi, 0.1f, t);
  }
};

}  // namespace

TEST_F(Cattura, DeliversSixteenKilohertzMonoWithTheBuffersHostTime) {
  avvia();
  EXPECT_TRUE(registro->contiene("audio di sistema: tap a 48000.000000 Hz, ricevuto a 48000.000000 Hz, 2 canali"));
  std::uint64_t t = 5'000'000'000;
  flusso(50, 960, t);  // one second
  ASSERT_FALSE(consegnati.empty());
  EXPECT_EQ(consegnati.back().ospite, t - 20'000'000);
  EXPECT_NEAR(double(totale()), 16000, 1000);  // the converter holds back its latency
  EXPECT_NEAR(consegnati.back().campioni.back(), 0.1f, 1e-3);  // the mean of both channels
  EXPECT_EQ(cattura->giri(), 50);
  // Sound is counted in frames: 50 buffers of 960 give 48 000, although twice as many samples went
  // in.
  EXPECT_EQ(cattura->sonori(), 50 * 960);
}

TEST_F(Cattura, BuffersOfZerosAreDeliveredButNotCountedAsSound) {
  avvia();
  for (int i = 0; i < 20; ++i) buffer(960, 0.0f, std::uint64_t(i) * 20'000'000 + 1);
  EXPECT_GT(totale(), 0u);
  EXPECT_EQ(cattura->sonori(), 0);
  EXPECT_EQ(cattura->giri(), 20);
}

TEST_F(Cattura, AMeasuredRateFarFromTheFormatRebuildsTheConverter) {
  avvia();
  std::uint64_t t = 1'000'000'000;
  // 480 frames every 20 ms: 24 000 frames per second while the format says 48 000.
  flusso(300, 480, t);  // three windows of 2 s, then one buffer more
  // 300 buffers span only 299 intervals, or 5.98 s, just short of three windows. The two that
  // follow bring the span to 6.02 s.
  EXPECT_FALSE(registro->contiene("frequenza misurata"));
  flusso(2, 480, t);
  EXPECT_TRUE(
      registro->contiene("audio di sistema: frequenza misurata 24000.000000 Hz invece di 48000.000000: convertitore rifatto"));
  // The swap drained the old converter's tail without a host time.
  bool coda = false;
  // Every buffer sent here had a time, so a delivery without one can only be the drained tail.
  for (auto& c : consegnati) coda = coda || !c.ospite;
  EXPECT_TRUE(coda);
  // Now converting from 24 000: one more second yields about 16 000 samples.
  auto prima = totale();
  flusso(50, 480, t);
  // 50 buffers of 480 frames are one second at 24 000. A converter still set to 48 000 would give
  // about 8000 samples.
  EXPECT_NEAR(double(totale() - prima), 16000, 600);
}

TEST_F(Cattura, ARateWithinTwentyPercentChangesNothing) {
  avvia();
  std::uint64_t t = 1'000'000'000;
  flusso(700, 882, t);  // 44 100 frames per second against 48 000
  // 44 100 is about 8 % below 48 000, and 14 s of buffers leave ample time for a swap to show up.
  EXPECT_FALSE(registro->contiene("frequenza misurata"));
}

TEST_F(Cattura, ABufferWithoutHostTimeIsDeliveredWithoutOne) {
  avvia();
  for (int i = 0; i < 10; ++i) buffer(960, 0.2f, std::nullopt);
  ASSERT_FALSE(consegnati.empty());
  for (auto& c : consegnati) EXPECT_FALSE(c.ospite);
}

TEST_F(Cattura, AnInterleavedBufferShorterThanItsChannelsDeliversNothing) {
  avvia();
  float uno = 0.5f;
  // One sample for two channels holds no whole frame. The call is still counted as a round, but
  // its non-zero value is not counted as sound.
  monitor->ricevi(&uno, 1, 2, 1000);
  env.eseguiFinoAQuiete();
  EXPECT_TRUE(consegnati.empty());
  EXPECT_EQ(cattura->giri(), 1);
  EXPECT_EQ(cattura->sonori(), 0);
}

TEST_F(Cattura, AnOutputChangeRebuildsTheCaptureAndTheStreamGoesOn) {
  avvia();
  buffer(960, 0.1f, 1000);
  monitor->cambiata();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(monitor->rimontaggi, 1);
  EXPECT_TRUE(registro->contiene("audio di sistema: uscita cambiata, aggregate rimontato"));
  auto prima = totale();
  for (int i = 0; i < 10; ++i) buffer(960, 0.1f, 20'000'000 * std::uint64_t(i + 1));
  // rimonta() takes no callbacks, so the one stored at the start has to keep working after the
  // rebuild.
  EXPECT_GT(totale(), prima);

  monitor->erroreRimonta = piattaforma::ErroreMonitor("aggregate device", "nessun dispositivo");
  monitor->cambiata();
  env.eseguiFinoAQuiete();
  // A failed rebuild ends up in the log; nothing is thrown at whoever signalled the change.
  EXPECT_TRUE(registro->contiene(
      "audio di sistema: rimontaggio non riuscito: Audio di sistema: aggregate device non riuscito (nessun dispositivo)."));
}

TEST_F(Cattura, StopDeliversTheConvertersTailLastAndTearsDown) {
  avvia();
  for (int i = 0; i < 5; ++i) buffer(960, 0.3f, 20'000'000 * std::uint64_t(i + 1));
  auto prima = consegnati.size();
  cattura->ferma();
  EXPECT_TRUE(monitor->fermo);
  // No loop run comes between the stop and this check: the tail is delivered before ferma()
  // returns.
  ASSERT_GT(consegnati.size(), prima);
  EXPECT_FALSE(consegnati.back().ospite);
  // 5 buffers of 960 frames at 48 000 Hz last 0.1 s, which is 1600 samples at 16 000 Hz.
  EXPECT_NEAR(double(totale()), 5 * 320, 2);  // nothing lost in the converter
  cattura->ferma();  // twice: harmless
}

TEST_F(Cattura, AFailedStartIsTheCapturesErrorAfterATeardown) {
  monitor->errore = piattaforma::ErroreMonitor("avvio", "3");
  try {
    avvia();
    FAIL() << "partita";
  } catch (const CatturaSistema::Errore& e) {
    EXPECT_EQ(e.caso(), CatturaSistema::Errore::Caso::coreAudio);
    EXPECT_EQ(e.descrizione(), "Audio di sistema: avvio non riuscito (3).");
  }
  // The monitor is stopped even though its own start threw.
  EXPECT_TRUE(monitor->fermo);
}

TEST_F(Cattura, AFormatWithoutChannelsIsRefused) {
  // The fake monitor starts normally with this format, so the refusal comes from the capture.
  monitor->formato.canali = 0;
  try {
    avvia();
    FAIL() << "partita";
  } catch (const CatturaSistema::Errore& e) {
    EXPECT_EQ(e.caso(), CatturaSistema::Errore::Caso::formato);
    EXPECT_EQ(e.descrizione(), "Audio di sistema in un formato che Velanto non sa leggere.");
  }
}

TEST(MisuraFrequenza, SnapsToTheNearestStandardRateTiesGoingLower) {
  // 9512.5 lies exactly midway between 8000 and 11 025, and the tie goes to the lower rate.
  EXPECT_EQ(MisuraFrequenza::aggancia(9512.5), 8000);
  EXPECT_EQ(MisuraFrequenza::aggancia(9513), 11025);
  EXPECT_EQ(MisuraFrequenza::aggancia(47000), 48000);
  EXPECT_EQ(MisuraFrequenza::aggancia(200000), 96000);
}

TEST(MisuraFrequenza, AGapBreaksTheChainButKeepsThePartialSums) {
  MisuraFrequenza m;
  double t = 10;
  // 110 buffers cover about 2.2 s: enough to close one 2 s window, too little for a second.
  for (int i = 0; i < 110; ++i, t += 0.02) EXPECT_FALSE(m.aggiungi(480, t));  // one window of 24 000
  ASSERT_TRUE(m.uguali);
  EXPECT_EQ(m.uguali->frequenza, 24000);
  for (int i = 0; i < 50; ++i, t += 0.02) m.aggiungi(480, t);
  auto campioni = m.campioni;
  auto secondi = m.secondi;
  // t already stands one step past the last buffer, so the distance between the two is 0.32 s.
  m.aggiungi(480, t + 0.3);  // a gap of 0.3 s
  EXPECT_FALSE(m.uguali);
  // The frames of the buffer after the gap are left out of the sums as well.
  EXPECT_EQ(m.campioni, campioni);
  EXPECT_DOUBLE_EQ(m.secondi, secondi);
}

TEST(CampioniMono, FoldsInterleavedAndSeparateBuffers) {
  const float a[] = {0.2f, 0.4f, 0.6f, 0.8f};
  const float b[] = {1.0f, 0.0f};
  // Interleaved: only the last buffer, by its own channel count.
  auto x = nucleo::campioniMono({BufferAudio{b, 8, 1}, BufferAudio{a, 16, 2}}, 2, false);
  ASSERT_TRUE(x);
  // Sizes are in bytes: 16 bytes are four floats, or two stereo frames, with means (0.2 + 0.4) / 2
  // and (0.6 + 0.8) / 2. Nothing of b is used.
  ASSERT_EQ(x->size(), 2u);
  EXPECT_FLOAT_EQ((*x)[0], 0.3f);
  EXPECT_FLOAT_EQ((*x)[1], 0.7f);
  EXPECT_FALSE(nucleo::campioniMono({}, 2, false));
  EXPECT_FALSE(nucleo::campioniMono({BufferAudio{nullptr, 16, 2}}, 2, false));
  // Separate: the last `canali` buffers, the length of the first used one, averaged.
  x = nucleo::campioniMono({BufferAudio{a, 16, 1}, BufferAudio{b, 8, 1}}, 2, true);
  ASSERT_TRUE(x);
  ASSERT_EQ(x->size(), 4u);
  // (0.2 + 1.0) / 2 is 0.6. From the third sample on b has run out and adds zero, yet the sum is
  // still halved: 0.6 / 2 is 0.3.
  EXPECT_FLOAT_EQ((*x)[0], 0.6f);
  EXPECT_FLOAT_EQ((*x)[1], 0.2f);
  EXPECT_FLOAT_EQ((*x)[2], 0.3f);
  x = nucleo::campioniMono({BufferAudio{a, 16, 1}, BufferAudio{nullptr, 8, 1}}, 2, true);
  EXPECT_FLOAT_EQ((*x)[0], 0.1f);  // a buffer without data still counts
  EXPECT_FALSE(nucleo::campioniMono({BufferAudio{a, 16, 1}}, 0, true));
}

TEST(DescriviStato, PrintableBytesInQuotesElseTheNumber) {
  // The four bytes are read from the most significant down. For -50 and 0 they are not all
  // printable, so the decimal number is shown.
  EXPECT_EQ(nucleo::descriviStato(0x77686174), "'what'");
  EXPECT_EQ(nucleo::descriviStato(-50), "-50");
  EXPECT_EQ(nucleo::descriviStato(0), "0");
}
