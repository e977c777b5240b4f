// The meeting recorder when its sources fail, on the virtual-time loop with a
// real archive: no source at all removes the meeting and says why; a computer's
// audio that stayed silent for more than 30 s leaves a note; idle operations
// answer nothing.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Registrazione/CatturaSistema.hpp"
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"
#include "ProvaRegistrazione.hpp"

using namespace fondamenta;
using nucleo::RegistratoreRiunione;

namespace {

// A source of computer audio that cannot start: avvia throws, and the two texts given here
// reappear in the message the recorder makes for the user.
struct MonitorRotto : piattaforma::MonitorUscita {
  piattaforma::FormatoMonitor avvia(Ricevi, std::function<void()>) override {
    throw piattaforma::ErroreMonitor("tap", "'!obj'");
  }
  piattaforma::FormatoMonitor rimonta() override { return {}; }
  void ferma() override {}
};

// A monitor that starts and delivers only what the test hands it.
struct MonitorMuto : piattaforma::MonitorUscita {
  Ricevi ricevi;
  piattaforma::FormatoMonitor avvia(Ricevi r, std::function<void()>) override {
    // Kept so the test can deliver samples itself, in place of a running audio stream.
    ricevi = std::move(r);
    return {16000, 1, 16000};
  }
  piattaforma::FormatoMonitor rimonta() override { return {16000, 1, 16000}; }
  // Drops the callback: once stopped, there is nothing left to deliver sound to.
  void ferma() override { ricevi = nullptr; }
};

struct Registratore : ::testing::Test {
  // Declared first, so the loop is destroyed after the archive and the recorder that run on it.
  prova::Ambiente env;
  prova_registrazione::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  // Both sources fail here: the microphone's factory throws and the computer's audio breaks when
  // started. Tests that need one to work build their own recorder.
  std::shared_ptr<RegistratoreRiunione> r = RegistratoreRiunione::crea(
      archivio, RegistratoreRiunione::Fonti{
                    [](const nucleo::OpzioniRegistrazione&) -> std::unique_ptr<nucleo::MicrofonoAUHAL> {
                      throw nucleo::MicrofonoAUHAL::Errore::nessunMicrofono();
                    },
                    [] { return nucleo::CatturaSistema::crea(std::make_unique<MonitorRotto>()); }});

  template <class F>
  auto esegui(F f) {
    // Gives back the coroutine's result and lets its exceptions through to the test.
    return env.completa(avvia(env.principale(), f), std::chrono::seconds(5));
  }
};

}  // namespace

TEST_F(Registratore, NoSourceRemovesTheMeetingAndSaysWhy) {
  auto riunione = cervello::Riunione::registrata(Uuid::casuale(), "Prova", env.adessoParete(),
                                                 cervello::LinguaDettatura::it, std::nullopt, {}, false,
                                                 cervello::Riunione::Condivisione::privata, true, false);
  try {
    esegui([&]() -> Compito<void> { co_await r->avvia(riunione, {}); });
    FAIL() << "registrazione partita senza fonti";
  } catch (const RegistratoreRiunione::Errore& e) {
    EXPECT_EQ(e.caso(), RegistratoreRiunione::Errore::Caso::nessunAudio);
    // Both reasons are joined in one sentence, the microphone first. Its part is taken from the
    // error itself, so a change of that wording does not break the test.
    EXPECT_EQ(e.descrizione(), "La registrazione non parte: microfono: " +
                                   nucleo::MicrofonoAUHAL::Errore::nessunMicrofono().descrizione() +
                                   "; audio del computer: Audio di sistema: tap non riuscito ('!obj').");
  }
  // The meeting has to disappear both from disk and from the archive's list, and the recorder must
  // be idle again with no meeting in progress.
  EXPECT_FALSE(std::filesystem::exists(archivio->cartellaRiunione(riunione.id)));
  auto tutte = esegui([&]() -> Compito<std::vector<cervello::Riunione>> { co_return co_await archivio->tutte(); });
  EXPECT_TRUE(tutte.empty());
  EXPECT_FALSE(esegui([&]() -> Compito<std::optional<Uuid>> { co_return co_await r->riunioneInCorso(); }));
}

// The note goes on the computer's silence alone, and only past 30 s: exactly 30 s
// of nothing says nothing, one sample more does; a channel that delivered sound
// once never gets it.
TEST_F(Registratore, AComputerAudioSilentForMoreThanThirtySecondsLeavesANote) {
  // The microphone fails in each case, so its note is always there and the recording stands on the
  // computer's audio alone; the note on silence is added after it, following a space.
  const std::string microfono = "microfono: " + nucleo::MicrofonoAUHAL::Errore::nessunMicrofono().descrizione();
  const std::string silenzio =
      "Dall'audio del computer non è arrivato niente: se la chiamata aveva l'audio, controlla nelle impostazioni del "
      "suono che l'uscita della chiamata sia quella in uso.";
  struct Caso {
    const char* nome;
    Durata durata;
    bool suono;
    std::string nota;
  };
  // 62500 ns is 1/16000 s, one sample at 16 kHz: the shortest step past the limit that the
  // recording can tell apart.
  const Caso casi[] = {
      {"30 s esatti", std::chrono::seconds(30), false, microfono},
      {"un campione oltre", std::chrono::seconds(30) + std::chrono::nanoseconds(62'500), false,
       microfono + " " + silenzio},
      {"suono arrivato", std::chrono::seconds(40), true, microfono},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Only a view: the capture owns the monitor. It is set when the recorder calls the factory and
    // used before the stop.
    MonitorMuto* monitor = nullptr;
    auto registratore = RegistratoreRiunione::crea(
        archivio, RegistratoreRiunione::Fonti{
                      [](const nucleo::OpzioniRegistrazione&) -> std::unique_ptr<nucleo::MicrofonoAUHAL> {
                        throw nucleo::MicrofonoAUHAL::Errore::nessunMicrofono();
                      },
                      [&monitor] {
                        auto m = std::make_unique<MonitorMuto>();
                        monitor = m.get();
                        return nucleo::CatturaSistema::crea(std::move(m));
                      }});
    auto riunione = cervello::Riunione::registrata(Uuid::casuale(), "Chiamata", env.adessoParete(),
                                                   cervello::LinguaDettatura::it, std::nullopt, {}, false,
                                                   cervello::Riunione::Condivisione::privata, true, false);
    esegui([&]() -> Compito<void> { co_await registratore->avvia(riunione, {}); });
    // The recording has started on one source, and the monitor holds the callback needed below.
    ASSERT_TRUE(monitor && monitor->ricevi);
    if (c.suono) {
      // A tenth of a second of sound, delivered once; in a recording of 40 s that is enough to
      // keep the note away.
      const std::vector<float> tono(1600, 0.25f);
      monitor->ricevi(tono.data(), tono.size(), 1, std::nullopt);
    }
    // Virtual time: the 30 or 40 s pass without waiting, and exactly, which the case of one sample
    // needs.
    env.avanza(c.durata);
    const auto fermata = esegui([&]() -> Compito<std::optional<Uuid>> { co_return co_await registratore->ferma(); });
    ASSERT_EQ(fermata, riunione.id);
    const auto letta =
        esegui([&]() -> Compito<std::optional<cervello::Riunione>> { co_return co_await archivio->riunione(riunione.id); });
    ASSERT_TRUE(letta);
    // The length follows the clock and not the samples received: the last case lasts 40 s with 0.1
    // s of sound, the others receive none.
    EXPECT_NEAR(letta->durata, std::chrono::duration<double>(c.durata).count(), 1e-9);
    EXPECT_EQ(letta->nota, c.nota);
  }
}

TEST_F(Registratore, IdleOperationsAnswerNothing) {
  // With no meeting in progress, each call answers false, none or zero instead of throwing, so
  // callers need not ask first whether one is running.
  EXPECT_FALSE(esegui([&]() -> Compito<bool> { co_return co_await r->pausa(); }));
  EXPECT_FALSE(esegui([&]() -> Compito<std::optional<cervello::Pausa>> { co_return co_await r->riprendi(); }));
  EXPECT_FALSE(esegui([&]() -> Compito<std::optional<Uuid>> { co_return co_await r->ferma(); }));
  EXPECT_FALSE(esegui([&]() -> Compito<bool> { co_return co_await r->inPausa(); }));
  EXPECT_EQ(esegui([&]() -> Compito<double> { co_return co_await r->secondi(); }), 0.0);
}
