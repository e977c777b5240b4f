// The self-update as the app state starts it: an update never installs while a
// meeting records, nor before the quiet period after the last dictation has
// passed, and the automatic-install setting reaches it the moment it changes.
// A `gh` on PATH serves a release made at test time; meetings record through
// the controller the start-up makes, on a recorder that only notes its calls.
#include <fstream>

#include "BancoStato.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"
#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "tests/Nucleo/Aggiornamenti/Rilasci.hpp"

namespace prova_stato {
namespace {

namespace fs = std::filesystem;
namespace rp = nucleo::Aggiornamento::prova;
using nucleo::Aggiornamenti;
namespace PostoInstallazione = nucleo::PostoInstallazione;

// A meeting recorder that keeps the meeting it was given in the archive.
struct RegistraRiunioneFinto : nucleo::RiunioniApp::Registra {
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::optional<fondamenta::Uuid> id;
  explicit RegistraRiunioneFinto(std::shared_ptr<nucleo::ArchivioRiunioni> a) : archivio(std::move(a)) {}
  fondamenta::Compito<void> avvia(cervello::Riunione r, nucleo::OpzioniRegistrazione) override {
    co_await archivio->crea(r);
    id = r.id;
  }
  fondamenta::Compito<bool> pausa() override { co_return false; }
  fondamenta::Compito<void> riprendi() override { co_return; }
  fondamenta::Compito<std::optional<fondamenta::Uuid>> ferma() override { co_return std::exchange(id, std::nullopt); }
  fondamenta::Compito<double> secondi() override { co_return 0.0; }
};

struct AggiornamentiApp : BancoStato {
  fs::path home = *cartella / "home";
  fs::path rilascio = *cartella / "rilascio";
  fs::path bin = *cartella / "bin";
  rp::Chiavi chiavi;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(
      *cartella / "riunioni", [](const std::vector<std::pair<fs::path, double>>&, const fs::path& f) {
        std::ofstream(f) << "m4a";
        return 1.0;
      });
  std::vector<fs::path> rilanci;
  int terminata = 0;
  std::shared_ptr<Aggiornamenti> agg;

  AggiornamentiApp() {
    fs::create_directories(home);
    rp::creaGhFinto(bin, rilascio);
    rp::creaAlbero(*cartella / "vecchia", "1.0.0");
    EXPECT_EQ(PostoInstallazione::installaPerUtente(home, *cartella / "vecchia", "1.0.0"), std::nullopt);
    rp::creaRilascio(rilascio, "2.0.0", chiavi, rp::Guasto::nessuno);
    riunioni = [this](velanto::StatoApp&) {
      nucleo::RiunioniApp::Servizi s;
      s.archivio = archivio;
      s.registratore = std::make_shared<RegistraRiunioneFinto>(archivio);
      s.importazioni = *cartella / "importazioni";
      return nucleo::RiunioniApp::crea(std::move(s));
    };
  }
  ~AggiornamentiApp() override {
    agg.reset();
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
  }

  // The updater of an installed 1.0.0, started by the app state as the application does.
  void collega() {
    Aggiornamenti::Contesto c;
    c.home = home;
    c.eseguibile = PostoInstallazione::radicePerUtente(home) / "1.0.0/bin/velanto";
    c.attuale = "1.0.0";
    c.path = bin.string();
    c.chiave = chiavi.pubblica();
    c.rilancia = [this](const fs::path& e, int, const std::vector<std::string>&) {
      rilanci.push_back(e);
      return true;
    };
    c.termina = [this] { ++terminata; };
    agg = std::make_shared<Aggiornamenti>(std::move(c));
    stato->collegaAggiornamenti(agg);
  }
  // Ctrl+Alt+R: a meeting starts or stops.
  void alternaRiunione() {
    ASSERT_TRUE(tasti->pressione);
    tasti->pressione(102);
    amb.eseguiFinoAQuiete();
  }
  bool installata() const { return !rilanci.empty(); }
  // The moment the app state took the last dictation into its recent list.
  std::shared_ptr<fondamenta::Istante> fineDettatura() {
    auto r = std::make_shared<fondamenta::Istante>();
    sottoscrizioni.push_back(stato->cambiato.collega([r](const std::string& n) {
      if (n == "ultime") *r = fondamenta::orologio().adesso();
    }));
    return r;
  }
  void finoA(fondamenta::Istante t) { amb.avanza(t - fondamenta::orologio().adesso()); }
};

TEST_F(AggiornamentiApp, AReadyUpdateWaitsForTheMeetingAndTheQuietAfterTheLastDictationThenInstallsAfterTheShutdown) {
  auto& s = avvia();
  collega();
  alternaRiunione();
  ASSERT_TRUE(s.riunioni()->registrando());
  amb.avanza(60s);
  ASSERT_EQ(agg->prontaDaInstallare(), "2.0.0");
  amb.avanza(10min);
  EXPECT_FALSE(installata());
  EXPECT_EQ(agg->prontaDaInstallare(), "2.0.0");

  alternaRiunione();
  ASSERT_FALSE(s.riunioni()->registrando());
  auto fine = fineDettatura();
  detta();
  ASSERT_NE(*fine, fondamenta::Istante{});
  finoA(*fine + 179s);
  EXPECT_FALSE(installata());
  EXPECT_FALSE(s.chiusa());
  // The updater looks again every 30 s.
  finoA(*fine + 181s + 30s);
  ASSERT_TRUE(installata());
  EXPECT_EQ(rilanci[0], PostoInstallazione::eseguibileCorrente(home));
  EXPECT_EQ(fs::read_symlink(PostoInstallazione::radicePerUtente(home) / "current"), "2.0.0");
  EXPECT_TRUE(s.chiusa());
  EXPECT_EQ(terminata, 1);
}

// The shutdown stops the dictation key before it ends a meeting's recording, so
// no dictation can start while the rest closes.
TEST_F(AggiornamentiApp, TheShutdownStopsTheKeyBeforeItEndsTheMeetingsRecording) {
  auto& s = avvia();
  alternaRiunione();
  ASSERT_TRUE(s.riunioni()->registrando());
  ASSERT_TRUE(tasto->salute().tapVivo);
  std::optional<bool> tastoVivoAllaFine;
  // Only what the shutdown does counts: the start's own late notices come first.
  bool inChiusura = false;
  sottoscrizioni.push_back(s.riunioni()->cambiato.collega([&](const std::string& n) {
    if (inChiusura && n == "registrando" && !tastoVivoAllaFine) tastoVivoAllaFine = tasto->salute().tapVivo;
  }));
  inChiusura = true;
  completa(s.chiudi());
  EXPECT_FALSE(s.riunioni()->registrando());
  ASSERT_TRUE(tastoVivoAllaFine.has_value()) << "the recording was not ended by the shutdown";
  EXPECT_FALSE(*tastoVivoAllaFine);
  EXPECT_TRUE(s.chiusa());
}

TEST_F(AggiornamentiApp, TheAutomaticInstallSettingReachesTheUpdaterTheMomentItChanges) {
  auto& s = avvia();
  collega();
  EXPECT_TRUE(agg->automatico);
  auto fine = fineDettatura();
  detta();
  amb.avanza(60s);
  ASSERT_EQ(agg->prontaDaInstallare(), "2.0.0");
  // Off while the quiet period still runs: the pending install does not happen.
  s.impostazioni().assegna("aggiornaDaSola", false);
  EXPECT_FALSE(agg->automatico);
  EXPECT_EQ(agg->rigaMenu(), "Aggiornamento 2.0.0 pronto");
  finoA(*fine + 10min);
  EXPECT_FALSE(installata());
  EXPECT_EQ(agg->prontaDaInstallare(), "2.0.0");
  // On again: the next look installs.
  s.impostazioni().assegna("aggiornaDaSola", true);
  EXPECT_EQ(agg->rigaMenu(), "Aggiornamento 2.0.0 pronto: si installa quando non detti");
  amb.avanza(30s);
  EXPECT_TRUE(installata());
}

TEST_F(AggiornamentiApp, BusyAndQuietFollowMeetingsDictationAndTheTimeSinceTheLastOne) {
  struct Voce {
    const char* nome;
    std::function<void()> azione;
    bool occupata;
    bool quiete;
  };
  std::shared_ptr<fondamenta::Istante> fine;
  const auto dopoDettatura = [&](fondamenta::Durata d) {
    fine = fineDettatura();
    detta();
    finoA(*fine + d);
  };
  const Voce casi[] = {
      {"nothing since the start", [&] { amb.avanza(181s); }, false, true},
      {"a dictation 179 s ago", [&] { dopoDettatura(179s); }, false, false},
      {"a dictation 181 s ago", [&] { dopoDettatura(181s); }, false, true},
      {"a meeting recording", [&] {
         alternaRiunione();
         amb.avanza(181s);
       }, true, false},
      {"a dictation still processed", [&] {
         motore->ritardo = 600s;
         parla();
         amb.avanza(200s);
       }, true, false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    motore->ritardo = {};
    auto& s = riavvia();
    c.azione();
    EXPECT_EQ(s.occupata(), c.occupata);
    EXPECT_EQ(s.inQuiete(), c.quiete);
  }
}

}  // namespace
}  // namespace prova_stato
