// The meeting page's questions about the import that makes its meeting, and its
// cancel, on the virtual-time loop over a real archive: imports cut short are
// queued again at launch, one works while the others wait.
#include <gtest/gtest.h>

#include <fstream>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Riunione;
using nucleo::FaseImportata;
using nucleo::RiunioniApp;

namespace {

// A transcriber whose transcription never ends until it is cancelled.
struct TrascriveSenzaFine : RiunioniApp::Trascrive {
  int avviate = 0;
  // Coroutines name every parameter: the compiler mishandles unnamed ones.
  Compito<void> trascrivi(Uuid id) override {
    (void)id;
    co_return;
  }
  Compito<void> trascriviConRiprova(Uuid id, int tentativi, Durata pausa) override {
    (void)id, (void)tentativi, (void)pausa;
    ++avviate;
    // Longer than any test: only a cancel ends it.
    co_await dormi(24h);
  }
  Compito<int> passataDefinitiva(Uuid id, int budget, bool chiusura) override {
    (void)id, (void)budget, (void)chiusura;
    co_return 0;
  }
  Compito<std::vector<RiunioniApp::Provvisoria>> avanza(Uuid id) override {
    (void)id;
    co_return std::vector<RiunioniApp::Provvisoria>{};
  }
  Compito<void> chiudiFlusso(Uuid id) override {
    (void)id;
    co_return;
  }
  Compito<void> fermaImportate(bool ferme) override {
    (void)ferme;
    co_return;
  }
  Compito<bool> grigioPronto() override { co_return false; }
};

struct AnnullaImportata : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<TrascriveSenzaFine> trascrittore = std::make_shared<TrascriveSenzaFine>();
  std::shared_ptr<RiunioniApp> app;

  void SetUp() override {
    RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [] { return RiunioniApp::Regolazioni{}; };
    app = RiunioniApp::crea(std::move(s));
  }
  void TearDown() override { env.eseguiFinoAQuiete(); }

  template <class F>
  void esegui(F f) {
    auto m = avvia(env.principale(), f, "prova");
    env.completa(m, 1min);
  }
  // An imported meeting left half transcribed, `minuti` after the epoch.
  Riunione importata(const std::string& file, int minuti) {
    Riunione r;
    r.id = Uuid::casuale();
    r.titolo = file;
    r.origine = Riunione::origineImportata;
    r.fileOrigine = file;
    r.stato = Riunione::Stato::trascrizione;
    r.durata = 60;
    r.inizio = Riunione::Data(std::chrono::minutes(minuti));
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    return r;
  }
  bool presente(const Uuid& id) {
    std::optional<Riunione> r;
    esegui([&]() -> Compito<void> { r = co_await archivio->riunione(id); });
    return r.has_value();
  }
  void annulla(const Uuid& id) {
    esegui([&]() -> Compito<void> { co_await app->annullaImportazioneRiunione(id); });
  }
};

TEST_F(AnnullaImportata, PhaseAndCancelOfTheImportBehindEachMeeting) {
  const auto prima = importata("intervista.m4a", 1);
  const auto seconda = importata("lezione.m4a", 2);
  Riunione registrata;
  registrata.id = Uuid::casuale();
  registrata.titolo = "Dal vivo";
  registrata.stato = Riunione::Stato::pronta;
  esegui([&]() -> Compito<void> { co_await archivio->crea(registrata); });
  // The imported file, somewhere of the user's: cancelling never touches it.
  const auto originale = *cartella / "intervista.m4a";
  std::ofstream(originale) << "audio";

  app->preparaTrascrittore(trascrittore);
  env.avanza(5s);
  ASSERT_EQ(app->coda().voci.size(), 2u);
  ASSERT_EQ(trascrittore->avviate, 1) << "one at a time, the oldest first";

  struct Caso {
    const char* nome;
    const Riunione* riunione;
    bool inCoda;
    std::optional<FaseImportata> fase;
  };
  const std::vector<Caso> casi = {
      {"working", &prima, true, FaseImportata{FaseImportata::Caso::trascrizione, 0}},
      {"waiting", &seconda, true, FaseImportata{FaseImportata::Caso::inCoda}},
      {"recorded live", &registrata, false, std::nullopt},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(app->voceInCoda(*c.riunione), c.inCoda) << c.nome;
    EXPECT_EQ(app->faseImportata(*c.riunione), c.fase) << c.nome;
  }

  // Without an entry nothing happens.
  annulla(registrata.id);
  EXPECT_TRUE(presente(registrata.id));
  EXPECT_EQ(app->coda().voci.size(), 2u);

  // A waiting one leaves the queue with its meeting; the working one goes on.
  annulla(seconda.id);
  EXPECT_FALSE(presente(seconda.id));
  EXPECT_FALSE(app->voceInCoda(seconda));
  ASSERT_EQ(app->coda().voci.size(), 1u);
  EXPECT_TRUE(app->inLavorazione().count(prima.id));

  // The working one is stopped, its meeting deleted, the file left where it is.
  annulla(prima.id);
  EXPECT_FALSE(presente(prima.id));
  EXPECT_TRUE(app->coda().voci.empty());
  EXPECT_FALSE(app->voceInCoda(prima));
  EXPECT_TRUE(app->inLavorazione().empty());
  EXPECT_TRUE(std::filesystem::exists(originale));
  EXPECT_TRUE(presente(registrata.id));
  EXPECT_FALSE(app->errore());
}

}  // namespace
