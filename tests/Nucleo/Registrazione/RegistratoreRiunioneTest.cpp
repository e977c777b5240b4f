// The meeting recorder when its sources fail, on the virtual-time loop with a
// real archive: no source at all removes the meeting and says why; idle
// operations answer nothing.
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

struct MonitorRotto : piattaforma::MonitorUscita {
  piattaforma::FormatoMonitor avvia(Ricevi, std::function<void()>) override {
    throw piattaforma::ErroreMonitor("tap", "'!obj'");
  }
  piattaforma::FormatoMonitor rimonta() override { return {}; }
  void ferma() override {}
};

struct Registratore : ::testing::Test {
  prova::Ambiente env;
  prova_registrazione::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<RegistratoreRiunione> r = RegistratoreRiunione::crea(
      archivio, RegistratoreRiunione::Fonti{
                    [](const nucleo::OpzioniRegistrazione&) -> std::unique_ptr<nucleo::MicrofonoAUHAL> {
                      throw nucleo::MicrofonoAUHAL::Errore::nessunMicrofono();
                    },
                    [] { return nucleo::CatturaSistema::crea(std::make_unique<MonitorRotto>()); }});

  template <class F>
  auto esegui(F f) {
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
    EXPECT_EQ(e.descrizione(), "La registrazione non parte: microfono: " +
                                   nucleo::MicrofonoAUHAL::Errore::nessunMicrofono().descrizione() +
                                   "; audio del computer: Audio di sistema: tap non riuscito ('!obj').");
  }
  EXPECT_FALSE(std::filesystem::exists(archivio->cartellaRiunione(riunione.id)));
  auto tutte = esegui([&]() -> Compito<std::vector<cervello::Riunione>> { co_return co_await archivio->tutte(); });
  EXPECT_TRUE(tutte.empty());
  EXPECT_FALSE(esegui([&]() -> Compito<std::optional<Uuid>> { co_return co_await r->riunioneInCorso(); }));
}

TEST_F(Registratore, IdleOperationsAnswerNothing) {
  EXPECT_FALSE(esegui([&]() -> Compito<bool> { co_return co_await r->pausa(); }));
  EXPECT_FALSE(esegui([&]() -> Compito<std::optional<cervello::Pausa>> { co_return co_await r->riprendi(); }));
  EXPECT_FALSE(esegui([&]() -> Compito<std::optional<Uuid>> { co_return co_await r->ferma(); }));
  EXPECT_FALSE(esegui([&]() -> Compito<bool> { co_return co_await r->inPausa(); }));
  EXPECT_EQ(esegui([&]() -> Compito<double> { co_return co_await r->secondi(); }), 0.0);
}
