// The meetings' speaker recogniser as the app makes it: the package's real
// offline diarizer, its models fetched from a hub named by the environment (a
// loopback fake serving the generated two-voice bundles), checked by the
// Linux-form gate, loaded once. Without a Linux form on the hub the recogniser
// says why it is not available after one listing, and a later launch with the
// models in the folder turns it on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/MLCore/Materiale.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Diarizer/DiarizationDER.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Download/RepositoryListing.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"
#include "tests/NucleoVoci/VociVere/MaterialeVoci.hpp"

namespace {

namespace fs = std::filesystem;
using nucleo::VociSonetrakit;

using prova_voci::materiale;
using prova_voci::modelliGenerati;

class VociVere : public ::testing::Test {
 protected:
  void SetUp() override {
    mlcoreprove::usaRuntimeDiProva();
    for (const char* v : {"http_proxy", "https_proxy", "HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN",
                          "MODEL_REGISTRY_URL"})
      unsetenv(v);
    hub.avvia();
    // The mirror is named the way a user names it: by the environment.
    setenv("REGISTRY_URL", hub.base().c_str(), 1);
    sonetrakit::ModelHub::setOfflineMode(false);
    cartella = fs::temp_directory_path() / ("velanto-vocivere-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cartella);
    fs::create_directories(cartella);
  }
  void TearDown() override {
    hub.rilascia();
    unsetenv("REGISTRY_URL");
    fs::remove_all(cartella);
  }

  void servi(bool conGrafi) { prova_voci::servi(hub, conGrafi); }

  // A generous watchdog, not a wait: the task's end stops the loop at once.
  template <class T>
  T completa(fondamenta::Compito<T> c) {
    auto m = prova_download::avviaSulPrincipale(std::move(c));
    if (!ciclo.attendi(m, std::chrono::seconds(600))) throw std::runtime_error("compito non finito");
    if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    if constexpr (!std::is_void_v<T>) return *std::static_pointer_cast<fondamenta::StatoCompitoT<T>>(m.stato())->valore;
  }

  std::vector<std::string> percorsiRichiesti() const {
    std::vector<std::string> r;
    for (const auto& q : hub.richieste()) r.push_back(q.percorso);
    return r;
  }

  finto_hub::FintoHub hub;
  prova_rete::CicloReale ciclo;
  fs::path cartella;
};

// Whether the model runtime's library is mapped into this (the app's) process.
bool runtimeQui() {
  const auto nome = piattaforma::mlcore::Model::runtimeLibraryPath().filename().string();
  std::ifstream mappe("/proc/self/maps");
  for (std::string riga; std::getline(mappe, riga);)
    if (riga.find(nome) != std::string::npos) return true;
  return false;
}

struct Piantati {
  std::vector<sonetrakit::DERSpeakerSegment> turni;
};
Piantati piantati() {
  std::ifstream in(materiale() / "due" / "turni.json");
  const auto j = nlohmann::json::parse(in);
  Piantati p;
  for (const auto& t : j["turni"]) p.turni.push_back({t["speaker"], t["start"], t["end"]});
  return p;
}

TEST_F(VociVere, DueVociDalHubNeiTurniPiantatiEModelliCaricatiUnaVolta) {
  servi(true);
  auto voci = VociSonetrakit::crea(cartella / "voci");
  EXPECT_FALSE(voci->modelliPresenti());
  EXPECT_EQ(completa(voci->verifica()), std::nullopt);
  EXPECT_TRUE(voci->modelliPresenti());
  EXPECT_EQ(voci->nonDisponibile(), std::nullopt);
  const auto scaricati = hub.richieste().size();
  EXPECT_GT(scaricati, 1u) << "the listing, then the files";
  // The download was checked by its files here: the runtime is loaded by the helper only.
  EXPECT_FALSE(runtimeQui());

  const auto canale = completa(voci->riconosci(materiale() / "due" / "registrazione.wav"));
  std::set<long long> numeri;
  std::vector<sonetrakit::DERSpeakerSegment> trovati;
  for (const auto& t : canale.turni) {
    numeri.insert(t.voce);
    trovati.push_back({std::to_string(t.voce), t.da, t.a});
  }
  EXPECT_EQ(numeri, (std::set<long long>{0, 1}));
  const auto der = sonetrakit::DiarizationDER::compute(piantati().turni, trovati, 0.01, 0.0);
  EXPECT_LT(der.der, 0.15) << "confusione " << der.confusion << " mancati " << der.miss;
  EXPECT_EQ(canale.impronte.size(), 2u);
  EXPECT_FALSE(canale.impronteTurni.empty());

  // A dictation's print comes from the same folder, with nothing asked of the hub.
  std::vector<float> parlato(32000);
  for (std::size_t i = 0; i < parlato.size(); ++i) parlato[i] = 0.3f * static_cast<float>(std::sin(i * 0.12));
  const auto stampa = completa(voci->impronta(parlato));
  ASSERT_TRUE(stampa.has_value());
  EXPECT_EQ(stampa->size(), 256u);
  // The meetings' diarizer was prepared once: a second meeting asks nothing either.
  completa(voci->riconosci(materiale() / "uno" / "registrazione.wav"));
  EXPECT_EQ(hub.richieste().size(), scaricati);
  EXPECT_FALSE(runtimeQui());
}

// A download whose model the helper cannot load (the hub sent junk of the right
// length once) is deleted and fetched again, and the second one serves.
TEST_F(VociVere, UnoScaricamentoGuastoSiScaricaDiNuovo) {
  servi(true);
  std::string onnx;
  for (const auto& e : fs::recursive_directory_iterator(modelliGenerati() / "Segmentation.mlmodelc"))
    if (e.path().extension() == ".onnx") onnx = fs::relative(e.path(), modelliGenerati()).generic_string();
  ASSERT_FALSE(onnx.empty());
  const std::string repo(sonetrakit::fullRemotePath(sonetrakit::Repo::diarizer));
  const auto percorso =
      finto_hub::FintoHub::percorsoFile(repo, std::string(sonetrakit::revision(sonetrakit::Repo::diarizer)), onnx);
  finto_hub::Guasto guasto;
  guasto.stato = 200;
  guasto.corpo = std::string(fs::file_size(modelliGenerati() / onnx), 'x');
  guasto.tipoContenuto = "application/octet-stream";
  hub.guasto(percorso, 1, guasto);

  auto voci = VociSonetrakit::crea(cartella / "voci");
  EXPECT_EQ(completa(voci->verifica()), std::nullopt);
  const auto richieste = percorsiRichiesti();
  EXPECT_EQ(std::count(richieste.begin(), richieste.end(), percorso), 2);
  EXPECT_EQ(prova_voci::leggiFile(cartella / "voci" / VociSonetrakit::kSottocartella / onnx),
            prova_voci::leggiFile(modelliGenerati() / onnx));
  const auto canale = completa(voci->riconosci(materiale() / "due" / "registrazione.wav"));
  std::set<long long> numeri;
  for (const auto& t : canale.turni) numeri.insert(t.voce);
  EXPECT_EQ(numeri.size(), 2u);
  EXPECT_FALSE(runtimeQui());
}

TEST_F(VociVere, SenzaFormaLinuxNonDisponibileDopoUnElencoPoiAccesoDaiModelliNellaCartella) {
  servi(false);
  auto voci = VociSonetrakit::crea(cartella / "voci");
  const auto motivo = completa(voci->verifica());
  ASSERT_TRUE(motivo.has_value());
  EXPECT_EQ(*motivo,
            "Il riconoscimento delle voci non è disponibile su questo sistema: i modelli delle voci non esistono in "
            "una versione per Linux. Se li hai, metti i quattro modelli per Linux in " +
                (cartella / "voci" / "speaker-diarization").string() +
                ", o indica in REGISTRY_URL un mirror che li ha, e riapri Velanto.");
  EXPECT_EQ(voci->nonDisponibile(), motivo);
  // The repository's listing (its tree, folder by folder), no file of it.
  const auto richieste = percorsiRichiesti();
  ASSERT_FALSE(richieste.empty());
  const std::string albero =
      "/api/models/" + std::string(sonetrakit::fullRemotePath(sonetrakit::Repo::diarizer)) + "/tree/";
  for (const auto& r : richieste) EXPECT_TRUE(r.starts_with(albero)) << r;
  // A voice print of a dictation gives nothing and asks nobody.
  hub.svuotaRegistro();
  EXPECT_EQ(completa(voci->impronta(std::vector<float>(32000, 0.1f))), std::nullopt);
  // A later launch asks nobody: the answer is remembered.
  auto dopo = VociSonetrakit::crea(cartella / "voci");
  EXPECT_EQ(completa(dopo->verifica()), motivo);
  EXPECT_TRUE(hub.richieste().empty());

  // The models placed in the folder: the next launch has speakers, still offline.
  fs::copy(modelliGenerati(), cartella / "voci" / "speaker-diarization", fs::copy_options::recursive);
  auto conModelli = VociSonetrakit::crea(cartella / "voci");
  EXPECT_EQ(completa(conModelli->verifica()), std::nullopt);
  const auto canale = completa(conModelli->riconosci(materiale() / "due" / "registrazione.wav"));
  std::set<long long> numeri;
  for (const auto& t : canale.turni) numeri.insert(t.voce);
  EXPECT_EQ(numeri.size(), 2u);
  EXPECT_EQ(conModelli->nonDisponibile(), std::nullopt);
  EXPECT_TRUE(hub.richieste().empty());
}

// The models in the folder but no runtime to run them (it comes with the speech
// service): the helper's refusal reaches the user as the reason, and a meeting
// gets no speakers instead of an error on every try.
TEST_F(VociVere, SenzaIlMotoreDeiModelliNonDisponibileConIlMotivo) {
  fs::create_directories(cartella / "voci");
  fs::copy(modelliGenerati(), cartella / "voci" / "speaker-diarization", fs::copy_options::recursive);
  piattaforma::mlcore::Model::setRuntimeLibraryPath(cartella / "nessun-runtime.so");
  auto voci = VociSonetrakit::crea(cartella / "voci");
  EXPECT_THROW(completa(voci->riconosci(materiale() / "due" / "registrazione.wav")), std::exception);
  mlcoreprove::usaRuntimeDiProva();
  EXPECT_EQ(voci->nonDisponibile(),
            "Il riconoscimento delle voci non è disponibile su questo sistema: manca il motore che esegue i modelli, "
            "che arriva con il servizio vocale di Velanto.");
  EXPECT_TRUE(hub.richieste().empty());
}

// A disk without the room for the speakers' models (the room downloads keep
// free and 8 MiB more): whether the hub's published sizes say so before any file
// or a file it lists without a size says so as its bytes arrive, the user is told
// that the disk lacks room and where to free some, and the disk keeps nothing of
// the download.
TEST_F(VociVere, UnDiscoSenzaSpazioPerIModelliSiDiceAllUtente) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const auto margine = static_cast<std::size_t>(sonetrakit::DownloadConfig::defaults().minFreeBytes);
  struct Caso {
    const char* nome;
    finto_hub::FileHub pesi;
  } casi[] = {
      {"published sizes past the free room", {std::string(1000, 'p'), false, false, 64 * kMiB}},
      {"an unsized file past it", {std::string(16 * kMiB, 'p'), false, true, std::nullopt}},
  };
  const std::string repo(sonetrakit::fullRemotePath(sonetrakit::Repo::diarizer));
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    prova_basi::DiscoPiccolo disco(margine + 8 * kMiB);
    ASSERT_TRUE(disco.montato()) << disco.perche();
    servi(true);
    hub.aggiungi(repo, "Segmentation.mlmodelc/pesi.bin", c.pesi);
    auto voci = VociSonetrakit::crea(disco / "voci");
    EXPECT_EQ(completa(voci->verifica()), std::nullopt) << "no refusal: the models could come";
    EXPECT_EQ(voci->senzaVoci(),
              "Non c'è abbastanza spazio libero sul disco per scaricare i modelli delle voci, e le riunioni restano "
              "senza le voci di chi parla. Libera un po' di spazio sul disco che contiene " +
                  (disco / "voci" / VociSonetrakit::kSottocartella).string() +
                  ": Velanto riprova alla prossima riunione.");
    EXPECT_FALSE(fs::exists(disco / "voci" / VociSonetrakit::kSottocartella));
    EXPECT_FALSE(runtimeQui());
  }
}

}  // namespace
