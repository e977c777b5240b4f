// The capture on the scripted sound system and the virtual-time loop: choice and
// rebuilding of the capture, the stream of 16 kHz blocks, results and errors.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "SistemaAudioProva.hpp"

using namespace fondamenta;
using nucleo::MicrofonoAUHAL;
using prova_audio::sorgente;
namespace tr = piattaforma::trasporto;

namespace {

using Blocchi = std::vector<std::vector<float>>;

std::vector<float> rampa(std::size_t n, float da = 0.001f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = da + 0.0001f * static_cast<float>(i % 1000);
  return v;
}

std::size_t totale(const Blocchi& b) {
  std::size_t n = 0;
  for (auto& x : b) n += x.size();
  return n;
}

struct Cattura : ::testing::Test {
  prova::Ambiente env;
  std::shared_ptr<prova_audio::SistemaAudioProva> sistema = std::make_shared<prova_audio::SistemaAudioProva>();

  void SetUp() override {
    sistema->elenco = {sorgente(1, "interno", tr::integrato, 48000), sorgente(2, "usb", tr::usb, 16000)};
    sistema->predefinito = 1;
  }
  std::unique_ptr<MicrofonoAUHAL> crea(std::optional<std::string> preferito = std::nullopt, bool tieneAudio = true) {
    return std::make_unique<MicrofonoAUHAL>(sistema, std::move(preferito), true, tieneAudio);
  }
  // Consumes the stream to its end in a task on the main executor.
  Maniglia<Blocchi> consuma(Flusso<std::vector<float>> f) {
    return avvia(env.principale(), [f = std::move(f)]() mutable -> Compito<Blocchi> {
      Blocchi b;
      while (auto x = co_await f.prossimo()) b.push_back(std::move(*x));
      co_return b;
    });
  }
  // Samples from the audio thread, handled on the capture's queue.
  void alimenta(const std::vector<float>& v) {
    sistema->alimenta(v);
    env.eseguiFinoAQuiete();
  }
  std::string uidAperto() const {
    using Unita = prova_audio::SistemaAudioProva::Unita;
    Unita* u = sistema->aperta;
    return u ? u->sorgente.uid : "";
  }
};

template <class F>
std::string erroreDi(F f) {
  try {
    f();
  } catch (const MicrofonoAUHAL::Errore& e) {
    return e.descrizione();
  }
  return "";
}

TEST_F(Cattura, A48kHzDeviceGivesAThirdAndTheTailArrivesBeforeTheEnd) {
  auto m = crea();
  auto consumo = consuma(m->avvia());
  for (int i = 0; i < 10; ++i) alimenta(rampa(960));
  auto r = m->ferma();
  auto blocchi = env.completa(consumo);
  EXPECT_NEAR(static_cast<double>(totale(blocchi)), 3200, 2);
  std::vector<float> tutto;
  for (auto& b : blocchi) tutto.insert(tutto.end(), b.begin(), b.end());
  EXPECT_EQ(r.audio, tutto);  // the kept audio is what the stream carried, tail included
  ASSERT_TRUE(r.dispositivo);
  EXPECT_EQ(r.dispositivo->uid, "interno");
  EXPECT_TRUE(r.note.empty());
  EXPECT_FALSE(r.microfonoMuto);
}

TEST_F(Cattura, At16kHzBlocksPassUnchangedAndWithoutKeptAudioTheResultIsEmpty) {
  auto m = crea("usb", false);
  auto consumo = consuma(m->avvia());
  auto a = rampa(320), b = rampa(17, 0.5f);
  alimenta(a);
  alimenta({});
  alimenta(b);
  auto r = m->ferma();
  EXPECT_EQ(env.completa(consumo), (Blocchi{a, b}));
  EXPECT_TRUE(r.audio.empty());
}

// The ring holds 4 s at 48 kHz (192000 samples) whatever the source's rate; the
// queue does not run between the fragments, as when it falls behind the audio thread.
TEST_F(Cattura, SamplesBeyondTheRingAreCountedInTheNotesAndTheRecordingStillEnds) {
  struct Caso {
    int frammenti;
    std::size_t tenuti;
    std::vector<std::string> note;
  };
  for (const auto& c : {Caso{24, 192000, {}}, Caso{26, 192000, {"campioni persi: 16000"}}}) {
    SCOPED_TRACE(c.frammenti);
    auto m = crea("usb");
    auto consumo = consuma(m->avvia());
    for (int i = 0; i < c.frammenti; ++i) sistema->alimenta(rampa(8000));
    auto r = m->ferma();
    EXPECT_EQ(r.audio.size(), c.tenuti);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(totale(env.completa(consumo)), c.tenuti);
    // The next recording starts with nothing lost.
    consumo = consuma(m->avvia());
    alimenta(rampa(320));
    r = m->ferma();
    EXPECT_EQ(r.audio.size(), 320u);
    EXPECT_TRUE(r.note.empty());
    env.completa(consumo);
  }
}

// The queue takes the samples at the 50 ms mark (800 at 16 kHz) and, under it,
// at the next look 50 ms after the start.
TEST_F(Cattura, SamplesReachTheStreamAtTheWakeMarkOrWithin50ms) {
  auto m = crea("usb");
  auto arrivati = std::make_shared<std::size_t>(0);
  auto consumo = avvia(env.principale(), [f = m->avvia(), arrivati]() mutable -> Compito<> {
    while (auto x = co_await f.prossimo()) *arrivati += x->size();
  });
  alimenta(rampa(320));
  env.avanza(daSecondi(0.049));
  EXPECT_EQ(*arrivati, 0u);
  env.avanza(daSecondi(0.001));
  EXPECT_EQ(*arrivati, 320u);
  alimenta(rampa(799));
  EXPECT_EQ(*arrivati, 320u);
  alimenta(rampa(1));
  EXPECT_EQ(*arrivati, 1120u);
  m->ferma();
  env.completa(consumo);
}

TEST_F(Cattura, StartingTwiceFailsAndSoDoesStartingWithoutDevices) {
  auto m = crea();
  auto f = m->avvia();
  EXPECT_EQ(erroreDi([&] { (void)m->avvia(); }), "Il microfono sta già registrando.");
  m->ferma();

  sistema->elenco.clear();
  sistema->predefinito.reset();
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(sistema->aperta, nullptr);  // the idle capture followed the devices away
  EXPECT_EQ(erroreDi([&] { (void)m->avvia(); }), "Nessun microfono collegato.");
  sistema->elenco = {sorgente(5, "nuovo", tr::usb, 44100)};
  auto consumo = consuma(m->avvia());
  EXPECT_EQ(uidAperto(), "nuovo");
  m->ferma();
  env.completa(consumo);
}

TEST_F(Cattura, KeptOpenBetweenRecordingsAndRebuiltWhenTheRateChanges) {
  auto m = crea();
  m->prepara();
  m->prepara();
  EXPECT_EQ(sistema->aperture, 1);
  (void)m->avvia();
  m->ferma();
  EXPECT_EQ(sistema->aperture, 1);
  sistema->elenco[0].frequenza = 44100;  // another program switched the device's rate
  auto consumo = consuma(m->avvia());
  EXPECT_EQ(sistema->aperture, 2);
  alimenta(rampa(4410));
  m->ferma();
  EXPECT_NEAR(static_cast<double>(totale(env.completa(consumo))), 1600, 2);
}

TEST_F(Cattura, ADeviceChangeWhileRecordingWaitsForTheEnd) {
  auto m = crea();
  auto consumo = consuma(m->avvia());
  sistema->predefinito = 2;
  sistema->elenco[0].trasporto = tr::usb;  // the built-in preference no longer applies
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(uidAperto(), "interno");
  alimenta(rampa(480));
  auto r = m->ferma();
  EXPECT_EQ(r.dispositivo->uid, "interno");
  EXPECT_EQ(uidAperto(), "usb");  // rebuilt right after the end
  env.completa(consumo);
}

TEST_F(Cattura, SettingThePreferenceRebuildsAtTheNextStartEvenUnchanged) {
  auto m = crea();
  m->prepara();
  m->impostaPreferito(std::nullopt);
  env.eseguiFinoAQuiete();
  (void)m->avvia();
  EXPECT_EQ(sistema->aperture, 2);
  m->ferma();
  m->impostaIntegrato(true);
  m->impostaPreferito("usb");
  env.eseguiFinoAQuiete();
  (void)m->avvia();
  EXPECT_EQ(uidAperto(), "usb");
  m->ferma();
}

TEST_F(Cattura, ThePreferredDeviceGoingAndComingBackWhileIdle) {
  auto m = crea("usb");
  m->prepara();
  EXPECT_EQ(uidAperto(), "usb");
  auto usb = sistema->elenco[1];
  sistema->elenco.pop_back();
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(uidAperto(), "interno");
  usb.id = 9;  // back under a new id
  sistema->elenco.push_back(usb);
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(uidAperto(), "usb");
}

TEST_F(Cattura, StopWithoutRecordingAndCancel) {
  auto m = crea();
  m->prepara();
  auto r = m->ferma();
  EXPECT_TRUE(r.audio.empty());
  ASSERT_TRUE(r.dispositivo);
  EXPECT_EQ(r.dispositivo->uid, "interno");

  auto consumo = consuma(m->avvia());
  alimenta(rampa(4800));
  m->annulla();
  auto blocchi = env.completa(consumo);  // the stream ended
  EXPECT_LT(totale(blocchi), 1600u);     // and the converter's tail was dropped
  auto r2 = m->ferma();
  EXPECT_TRUE(r2.audio.empty());
}

TEST_F(Cattura, ErrorTexts) {
  auto m = crea();
  sistema->erroreApertura = piattaforma::ErroreAudio("CurrentDevice", 5);
  EXPECT_EQ(erroreDi([&] { m->prepara(); }), "Server audio: CurrentDevice non riuscito (5).");
  EXPECT_EQ(sistema->aperta, nullptr);

  sistema->frequenzaUnita = 0;
  sistema->elenco[0].frequenza = 0;
  EXPECT_EQ(erroreDi([&] { m->prepara(); }), "Formato del microfono non gestito (0.0 Hz).");
  sistema->frequenzaUnita.reset();
  sistema->elenco[0].frequenza = 48000;

  sistema->esitoAvvio = 6;
  Flusso<std::vector<float>> f;
  EXPECT_EQ(erroreDi([&] { f = m->avvia(); }), "Server audio: AudioOutputUnitStart non riuscito (6).");
  const int aperture = sistema->aperture;
  sistema->esitoAvvio = 0;
  auto consumo = consuma(m->avvia());
  EXPECT_EQ(sistema->aperture, aperture);  // the unit stayed built
  m->ferma();
  env.completa(consumo);
}

TEST_F(Cattura, FormatTextKeepsTheFraction) {
  EXPECT_EQ(MicrofonoAUHAL::Errore::formato(44100).descrizione(), "Formato del microfono non gestito (44100.0 Hz).");
  EXPECT_EQ(MicrofonoAUHAL::Errore::formato(22050.5).descrizione(), "Formato del microfono non gestito (22050.5 Hz).");
}

TEST_F(Cattura, ALostDeviceKeepsWhatWasRecordedAndNotesTheError) {
  auto m = crea("usb");
  auto consumo = consuma(m->avvia());
  auto a = rampa(1600);
  alimenta(a);
  sistema->guasta(16);
  env.eseguiFinoAQuiete();
  EXPECT_EQ(sistema->aperta, nullptr);
  alimenta(rampa(100));  // nothing more comes
  auto r = m->ferma();
  EXPECT_EQ(r.audio, a);
  EXPECT_EQ(r.note, std::vector<std::string>{"Server audio: AudioUnitRender non riuscito (16)."});
  EXPECT_EQ(env.completa(consumo), Blocchi{a});
  EXPECT_EQ(uidAperto(), "usb");  // rebuilt at the end
}

TEST_F(Cattura, ALostDeviceWhileIdleIsReplacedAtOnce) {
  auto m = crea("usb");
  m->prepara();
  sistema->elenco.pop_back();  // the failure reaches the capture before the device-list notice
  sistema->guasta(16);
  env.eseguiFinoAQuiete();
  EXPECT_EQ(uidAperto(), "interno");
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(uidAperto(), "interno");
  EXPECT_EQ(sistema->aperture, 2);
}

// The sound server going takes every device and the unit with it; when it comes
// back, its notice opens the capture again before anyone records.
TEST_F(Cattura, AnIdleCaptureLostWithTheServerIsReopenedWhenItComesBack) {
  auto m = crea();
  m->prepara();
  auto prima = sistema->elenco;
  sistema->elenco.clear();
  sistema->predefinito.reset();
  sistema->guasta(6);
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(sistema->aperta, nullptr);
  sistema->elenco = prima;
  sistema->predefinito = 1;
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(uidAperto(), "interno");
  EXPECT_EQ(sistema->aperture, 2);
  // A capture never prepared still opens nothing on a notice.
  auto altra = crea();
  sistema->cambia();
  env.eseguiFinoAQuiete();
  EXPECT_EQ(sistema->aperture, 2);
}

TEST_F(Cattura, TheListenerGoesWithTheCapture) {
  {
    auto m = crea();
    m->prepara();
    EXPECT_EQ(sistema->ascoltatori(), 1u);
  }
  EXPECT_EQ(sistema->ascoltatori(), 0u);
  EXPECT_EQ(sistema->aperta, nullptr);
  sistema->cambia();
  env.eseguiFinoAQuiete();
}

}  // namespace
