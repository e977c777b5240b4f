// The microphone capture on the harness's PulseAudio: known audio in through a
// pipe source, 16 kHz blocks out; devices appearing and vanishing mid-recording;
// no microphone; a server that goes away. Real threads, bounded waits.
#include <gtest/gtest.h>

#include <regex>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/Convertitore.hpp"
#include "Nucleo/Audio/ElencoMicrofoni.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Conversione/ProvaSegnali.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

using namespace prova_desktop;
using nucleo::MicrofonoAUHAL;

namespace {

// Consumes a capture's stream on a serial queue of its own.
// Declare it before the capture: the capture ends the stream when it goes, and the
// queue (last member, so destroyed first) runs the consumer to its end.
struct Consumatore {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<float>> blocchi;
  std::size_t totale = 0;
  bool finito = false;
  fondamenta::Seriale coda{"velanto.prova.consumo"};

  void consuma(fondamenta::Flusso<std::vector<float>> f) {
    fondamenta::avvia(coda, [this, f = std::move(f)]() mutable -> fondamenta::Compito<> {
      while (auto b = co_await f.prossimo()) {
        std::lock_guard l(m);
        totale += b->size();
        blocchi.push_back(std::move(*b));
        cv.notify_all();
      }
      std::lock_guard l(m);
      finito = true;
      cv.notify_all();
    });
  }
  bool almeno(std::size_t n, double secondi = 10) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::duration<double>(secondi), [&] { return totale >= n; });
  }
  bool fine(double secondi = 10) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::duration<double>(secondi), [&] { return finito; });
  }
  std::vector<float> tutto() {
    std::lock_guard l(m);
    std::vector<float> v;
    for (auto& b : blocchi) v.insert(v.end(), b.begin(), b.end());
    return v;
  }
};

struct RegistroInMemoria {
  std::shared_ptr<fondamenta::MemoriaRegistro> memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(memoria);
  ~RegistroInMemoria() { fondamenta::installaDestinazioneRegistro(prima); }
};

// The default input is put back at the end, whatever the test did.
struct PredefinitoRipristinato {
  ~PredefinitoRipristinato() { esegui({"pactl", "set-default-source", "fifomic"}); }
};

std::vector<float> comeFloat(const std::vector<std::int16_t>& v) {
  std::vector<float> f(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) f[i] = static_cast<float>(v[i] / 32768.0);
  return f;
}

void confronta(const std::vector<float>& x, const std::vector<float>& atteso) {
  ASSERT_EQ(x.size(), atteso.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], atteso[i], 1e-6) << "campione " << i;
}

const std::regex kPerso(R"(Server audio: AudioUnitRender non riuscito \(-?[0-9]+\)\.)");

TEST(MicrofonoDesktop, SpeechFromThePipeSourceArrivesWholeIn16kHzBlocks) {
  VELANTO_SOLO_NEL_HARNESS();
  auto file = parlato("frase", "The quick brown fox jumps over the lazy dog.");
  auto atteso = comeFloat(campioni16(file));
  ASSERT_GT(atteso.size(), 16000u) << "espeak-ng non ha prodotto il parlato";
  Consumatore c;
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(), std::nullopt, true, true);
  c.consuma(m.avvia());
  auto pv = alimenta(file, fifo(), 32000);
  ASSERT_TRUE(c.almeno(atteso.size())) << "arrivati " << c.tutto().size() << " di " << atteso.size();
  attendi(pv);
  auto r = m.ferma();
  ASSERT_TRUE(c.fine());
  auto x = c.tutto();
  confronta(x, atteso);  // no gap, no repeat, the level unchanged
  EXPECT_EQ(r.audio, x);
  EXPECT_GT(rms(x), 0.01);
  ASSERT_TRUE(r.dispositivo);
  EXPECT_EQ(r.dispositivo->uid, "fifomic");
  EXPECT_TRUE(r.note.empty());
}

TEST(MicrofonoDesktop, A48kHzMicrophoneIsConvertedTo16kHz) {
  VELANTO_SOLO_NEL_HARNESS();
  SorgenteTubo mic("mic48", 48000);
  ASSERT_TRUE(mic.caricata());
  Consumatore c;
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(), "mic48", true, true);
  c.consuma(m.avvia());
  auto file = tono("tono48", 48000, 1.0, 1000);
  // What the converter gives before its drain once all the input is in (less a
  // few samples: how much it emits early depends on how the input was cut): then
  // the capture may stop without losing anything.
  std::size_t primaDelloSvuotamento = 0;
  {
    auto campioni = comeFloat(campioni16(file));
    auto conv = nucleo::Convertitore::crea(48000);
    for (std::size_t i = 0; i < campioni.size(); i += 960)
      primaDelloSvuotamento +=
          conv->converti(std::vector<float>(campioni.begin() + long(i),
                                            campioni.begin() + long(std::min(i + 960, campioni.size()))))
              .size();
  }
  auto pv = alimenta(file, mic.file, 96000);
  primaDelloSvuotamento -= 32;
  ASSERT_TRUE(c.almeno(primaDelloSvuotamento)) << "arrivati " << c.tutto().size() << " di " << primaDelloSvuotamento;
  attendi(pv);
  auto r = m.ferma();
  ASSERT_TRUE(c.fine());
  auto x = c.tutto();
  EXPECT_NEAR(static_cast<double>(x.size()), 16000, 2);
  EXPECT_EQ(r.audio, x);
  // One clean 1 kHz sine at the level that went in.
  auto seno = prova_segnali::adattaSeno(x, 16000, 1000);
  EXPECT_GT(seno.snr, 70);
  EXPECT_NEAR(seno.ampiezza, 0.5, 0.01);
  EXPECT_EQ(r.dispositivo->frequenza, 48000);
}

TEST(MicrofonoDesktop, ANewDefaultMidRecordingWaitsForTheNextRecording) {
  VELANTO_SOLO_NEL_HARNESS();
  PredefinitoRipristinato ripristino;
  Consumatore c, c2;
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(), std::nullopt, true, true);
  c.consuma(m.avvia());
  SorgenteTubo nuova("nuova", 16000);
  ASSERT_TRUE(nuova.caricata());
  ASSERT_EQ(esegui({"pactl", "set-default-source", "nuova"}), 0);
  auto file = tono("breve", 16000, 0.25);
  auto pv = alimenta(file, fifo(), 32000);
  ASSERT_TRUE(c.almeno(4000)) << "la registrazione in corso non riceve più dal suo dispositivo";
  attendi(pv);
  auto r = m.ferma();
  EXPECT_EQ(r.dispositivo->uid, "fifomic");
  ASSERT_TRUE(c.fine());

  c2.consuma(m.avvia());
  pv = alimenta(file, nuova.file, 32000);
  ASSERT_TRUE(c2.almeno(4000)) << "la registrazione dopo non usa il nuovo predefinito";
  attendi(pv);
  auto r2 = m.ferma();
  EXPECT_EQ(r2.dispositivo->uid, "nuova");
  confronta(c2.tutto(), comeFloat(campioni16(file)));
}

// Records a quarter second of tone from `tubo`, takes the device away with `togli`
// once it has all arrived, and checks what the capture kept: every sample, and one
// note with the error and the server's code.
void perdiDuranteLaRegistrazione(MicrofonoAUHAL& m, Consumatore& c, const std::string& tubo,
                                 const std::function<void()>& togli) {
  RegistroInMemoria registro;
  c.consuma(m.avvia());
  auto file = tono("quarto", 16000, 0.25);
  auto pv = alimenta(file, tubo, 32000);
  ASSERT_TRUE(c.almeno(4000));
  attendi(pv);
  togli();
  ASSERT_TRUE(finoA([&] { return registro.memoria->contiene("AudioUnitRender"); })) << "la perdita non è stata vista";
  auto r = m.ferma();
  ASSERT_TRUE(c.fine());
  confronta(r.audio, comeFloat(campioni16(file)));
  ASSERT_EQ(r.note.size(), 1u);
  EXPECT_TRUE(std::regex_match(r.note[0], kPerso)) << r.note[0];
}

TEST(MicrofonoDesktop, ADeviceUnpluggedMidRecordingKeepsTheAudioAndNotesTheError) {
  VELANTO_SOLO_NEL_HARNESS();
  SorgenteTubo via("via", 16000);
  ASSERT_TRUE(via.caricata());
  Consumatore c, c2;
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(), "via", true, true);
  perdiDuranteLaRegistrazione(m, c, via.file, [&] { via.scarica(); });
  if (HasFatalFailure()) return;
  // The next recording falls back to the device that is left.
  c2.consuma(m.avvia());
  auto file = tono("quarto", 16000, 0.25);
  auto pv = alimenta(file, fifo(), 32000);
  ASSERT_TRUE(c2.almeno(4000));
  attendi(pv);
  EXPECT_EQ(m.ferma().dispositivo->uid, "fifomic");
}

TEST(MicrofonoDesktop, NoMicrophone) {
  VELANTO_SOLO_NEL_HARNESS();
  DemoneProprio demone("pa-senza", false);  // only a null sink: its monitor is no microphone
  ASSERT_TRUE(demone.pronto());
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(demone.server), std::nullopt, true, true);
  try {
    (void)m.avvia();
    FAIL() << "registrazione avviata senza microfono";
  } catch (const MicrofonoAUHAL::Errore& e) {
    EXPECT_EQ(e.descrizione(), "Nessun microfono collegato.");
  }
}

TEST(MicrofonoDesktop, AServerThatGoesAwayMidRecording) {
  VELANTO_SOLO_NEL_HARNESS();
  DemoneProprio demone("pa-cade", true);
  ASSERT_TRUE(demone.pronto());
  Consumatore c;
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(demone.server), std::nullopt, true, true);
  perdiDuranteLaRegistrazione(m, c, demone.fifoTubo, [&] { demone.uccidi(); });
  if (HasFatalFailure()) return;
  try {
    (void)m.avvia();
    FAIL() << "registrazione avviata senza server";
  } catch (const MicrofonoAUHAL::Errore& e) {
    EXPECT_EQ(e.descrizione(), "Nessun microfono collegato.");
  }
}

// The sound server restarted under an idle app: the microphone list empties and
// fills again, and the capture opens its device on the new server by itself, so
// the next recording simply works.
TEST(MicrofonoDesktop, ARestartedSoundServerIsFoundAgainByTheListAndTheCapture) {
  VELANTO_SOLO_NEL_HARNESS();
  std::optional<DemoneProprio> demone;
  demone.emplace("pa-riparte", true);
  ASSERT_TRUE(demone->pronto());
  Consumatore c;
  fondamenta::Seriale principale{"velanto.prova.principale"};
  auto sistema = piattaforma::creaSistemaAudioPulse(demone->server);
  MicrofonoAUHAL m(sistema, std::nullopt, true, true);
  m.prepara();
  auto elenco = principale.esegui([&] { return nucleo::ElencoMicrofoni::crea(sistema, principale); });
  const auto uid = [&] {
    return principale.esegui([&] {
      std::string v;
      for (auto& d : elenco->microfoni()) v += d.uid + " ";
      return v;
    });
  };
  EXPECT_EQ(uid(), "tubo ");
  RegistroInMemoria registro;
  demone->uccidi();
  ASSERT_TRUE(finoA([&] { return uid().empty(); })) << "l'elenco tiene il microfono del server sparito";
  demone.emplace("pa-riparte", true);
  ASSERT_TRUE(demone->pronto());
  ASSERT_TRUE(finoA([&] { return uid() == "tubo "; })) << "l'elenco non ha ritrovato il microfono";
  ASSERT_TRUE(finoA([&] { return registro.memoria->contiene("microfono pronto: "); }))
      << "la cattura non si è riaperta da sé";
  c.consuma(m.avvia());
  auto file = tono("ritorno", 16000, 0.25);
  auto pv = alimenta(file, demone->fifoTubo, 32000);
  ASSERT_TRUE(c.almeno(4000)) << "la registrazione dopo il ritorno non riceve";
  attendi(pv);
  auto r = m.ferma();
  ASSERT_TRUE(c.fine());
  confronta(r.audio, comeFloat(campioni16(file)));
  EXPECT_EQ(r.dispositivo->uid, "tubo");
  principale.esegui([&] { elenco.reset(); });
}

TEST(MicrofonoDesktop, AMicrophoneGivingOnlyZerosIsRebuiltThenReportedMute) {
  VELANTO_SOLO_NEL_HARNESS();
  SorgenteTubo zeri("zeri", 16000);
  ASSERT_TRUE(zeri.caricata());
  RegistroInMemoria registro;
  Consumatore c;
  MicrofonoAUHAL m(piattaforma::creaSistemaAudioPulse(), "zeri", true, true);
  c.consuma(m.avvia());
  auto pv = alimenta("/dev/zero", zeri.file, 32000);  // exact digital silence, at the pace of a device
  const bool muto = finoA([&] { return registro.memoria->contiene("microfono muto anche dopo il recupero"); });
  kill(pv, SIGTERM);
  attendi(pv);
  ASSERT_TRUE(muto) << "nessun verdetto dopo i recuperi";
  auto r = m.ferma();
  ASSERT_TRUE(c.fine());
  EXPECT_TRUE(r.microfonoMuto);
  // No built-in microphone in the harness: both rebuilds stay on the silent device.
  EXPECT_EQ(r.note, (std::vector<std::string>{"microfono a zero: AUHAL ricreato su " + r.dispositivo->nome,
                                              "microfono a zero: AUHAL ricreato su " + r.dispositivo->nome,
                                              "microfono muto: solo zeri anche dopo il recupero"}));
  EXPECT_EQ(r.dispositivo->uid, "zeri");
  // The two half-second runs before each rebuild reached the stream, minus each
  // run's last block; nothing after the verdict.
  EXPECT_LT(c.tutto().size(), 3u * 8000u);

  // A mute source is a state of the desktop, not a fault: said once as a warning,
  // and quietly at the next recording on it (a new capture, as each meeting makes).
  auto livelli = [&] {
    std::vector<fondamenta::Livello> v;
    for (const auto& riga : registro.memoria->righe())
      if (riga.messaggio == "microfono muto anche dopo il recupero") v.push_back(riga.livello);
    return v;
  };
  EXPECT_EQ(livelli(), std::vector<fondamenta::Livello>{fondamenta::Livello::avviso});
  MicrofonoAUHAL altro(piattaforma::creaSistemaAudioPulse(), "zeri", true, false);
  Consumatore c2;
  c2.consuma(altro.avvia());
  pv = alimenta("/dev/zero", zeri.file, 32000);
  const bool ancora = finoA([&] { return livelli().size() == 2; });
  kill(pv, SIGTERM);
  attendi(pv);
  ASSERT_TRUE(ancora) << "no verdict at the second recording";
  EXPECT_TRUE(altro.ferma().microfonoMuto);
  ASSERT_TRUE(c2.fine());
  EXPECT_EQ(livelli(), (std::vector<fondamenta::Livello>{fondamenta::Livello::avviso, fondamenta::Livello::info}));
}

}  // namespace
