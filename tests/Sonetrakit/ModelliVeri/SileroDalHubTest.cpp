// The same real weights over HTTP: the fake hub serves the wrapped Silero graph as
// the catalogue's VAD repository, the download meets a cut body and a 503 on the
// way and resumes, the cache is checked, the graph loads and finds the voice; a
// restart answers the same from the cache without a single request.
#include <gtest/gtest.h>

#include <algorithm>

#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/LinuxFormGate.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/ModelliVeri/Silero.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;
using finto_hub::FintoHub;
using finto_hub::Guasto;

class PesiVeriDalHub : public prova_download::ConHub {
 protected:
  std::shared_ptr<mlcore::Model> caricaVad() {
    auto m = completa(ModelHub::loadModelsWithRecovery(Repo::vad, {kVad}, cartella / "Models",
                                                       mlcore::ComputeUnits::cpuOnly));
    return m.at(kVad);
  }
  const std::string kVad{ModelNames::VAD::model};
};

TEST_F(PesiVeriDalHub, ElencoScaricamentoConGuastiCacheCaricamentoPrevisioneERiavvio) {
  prova::usaRuntimeDiProva();
  const std::string repo(fullRemotePath(Repo::vad));
  for (const auto& [percorso, byte] : prova::bundleSilero())
    hub.aggiungi(repo, percorso, byte, percorso.ends_with(".onnx"));
  auto grafo = FintoHub::percorsoFile(repo, "main", kVad + "/model.onnx");
  hub.guasto(grafo, 1, Guasto::troncatoDopo(1000000));
  hub.guasto(grafo, 2, Guasto::conStato(503, "3"));

  auto clip = prova::clipParlato();
  auto voce = prova::probabilitaVoce(*caricaVad(), clip);
  EXPECT_GT(*std::max_element(voce.begin(), voce.end()), 0.8f);
  EXPECT_LT(voce.front(), 0.1f);

  // The cut body resumed where it stopped, the 503 waited for its Retry-After.
  auto q = hub.richieste(grafo);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[1].range, "bytes=1000000-");
  EXPECT_EQ(q[2].range, "bytes=1000000-");
  EXPECT_EQ(*attese, (std::vector<double>{1.0, 3.0}));
  auto cartellaVad = cartella / "Models" / folderName(Repo::vad);
  EXPECT_EQ(prova_download::leggi(cartellaVad / kVad / "model.onnx"), prova::bundleSilero()[kVad + "/model.onnx"]);
  EXPECT_FALSE(fs::exists(cartellaVad / kVad / "model.onnx.partial"));
  EXPECT_EQ(LinuxFormGate(cartella / "Models").remembered(Repo::vad, "main"), (NameSet{kVad}));

  // A restart: a new model from the cache, no request at all, the same answer.
  hub.svuotaRegistro();
  EXPECT_EQ(prova::probabilitaVoce(*caricaVad(), clip), voce);
  EXPECT_TRUE(hub.richieste().empty());
  EXPECT_TRUE(registro->contiene("Found silero-vad locally, no download needed"));
}

// A damaged graph in the cache is deleted and fetched once; the load then works.
TEST_F(PesiVeriDalHub, GrafoDanneggiatoInCacheRiscaricatoUnaVolta) {
  prova::usaRuntimeDiProva();
  const std::string repo(fullRemotePath(Repo::vad));
  for (const auto& [percorso, byte] : prova::bundleSilero())
    hub.aggiungi(repo, percorso, byte, percorso.ends_with(".onnx"));
  caricaVad();
  auto grafoLocale = cartella / "Models" / folderName(Repo::vad) / kVad / "model.onnx";
  prova_download::scrivi(grafoLocale, "non è un grafo");
  hub.svuotaRegistro();
  auto modello = caricaVad();
  EXPECT_TRUE(modello);
  EXPECT_TRUE(registro->contiene("First load failed: "));
  EXPECT_EQ(hub.richieste(FintoHub::percorsoFile(repo, "main", kVad + "/model.onnx")).size(), 1u);
  EXPECT_EQ(prova_download::leggi(grafoLocale), prova::bundleSilero()[kVad + "/model.onnx"]);
}

// A graph the hub lists without a size and that is past the bound: refused at
// its answer's headers, on the load and on its one recovery, and nothing of it
// stays in the cache (once two such files of 300 MB each stayed after the load failed).
TEST_F(PesiVeriDalHub, GrafoSenzaDimensioneOltreIlLimiteRifiutatoSenzaLasciareNulla) {
  const std::string repo(fullRemotePath(Repo::vad));
  const auto limite = DownloadConfig{}.maxUnsizedFileBytes;
  hub.aggiungi(repo, kVad + "/model.onnx",
               finto_hub::FileHub{std::string(static_cast<std::size_t>(limite) + 1, 'x'), false, true, std::nullopt});
  auto e =
      errore(ModelHub::loadModelsWithRecovery(Repo::vad, {kVad}, cartella / "Models", mlcore::ComputeUnits::cpuOnly));
  EXPECT_EQ(fondamenta::descrizioneDi(e), "Failed to download " + kVad +
                                              "/model.onnx: the hub publishes no size for it and it is larger than " +
                                              std::to_string(limite) + " bytes");
  auto grafo = cartella / "Models" / folderName(Repo::vad) / kVad / "model.onnx";
  EXPECT_FALSE(fs::exists(grafo));
  EXPECT_FALSE(fs::exists(grafo.string() + ".partial"));
  EXPECT_EQ(hub.richieste(FintoHub::percorsoFile(repo, "main", kVad + "/model.onnx")).size(), 2u);
}

// A repository of Core ML bundles only: one listing, no file fetched, the
// platform refusal (cache-preserving); the second time not even the listing.
TEST_F(PesiVeriDalHub, RepositorySoloCoreMlRifiutatoDopoLElencoSenzaScaricare) {
  const std::string repo(fullRemotePath(Repo::diarizer));
  for (const char* b : {"Segmentation", "FBank", "Embedding", "PldaRho"}) {
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/coremldata.bin", prova_download::byteDi(64));
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/model.mil", prova_download::byteDi(4096), true);
  }
  hub.aggiungi(repo, "plda-parameters.json", "{}");
  std::vector<std::string> nomi = {"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc"};
  for (int volta = 0; volta < 2; ++volta) {
    auto e = errore(ModelHub::loadModelsWithRecovery(Repo::diarizer, nomi, cartella / "Models",
                                                     mlcore::ComputeUnits::cpuOnly, "offline"));
    try {
      std::rethrow_exception(e);
    } catch (const mlcore::DomainError& d) {
      EXPECT_EQ(d.code(), mlcore::unsupportedPlatform);
    } catch (...) {
      ADD_FAILURE() << fondamenta::descrizioneDi(e);
    }
    for (const auto& r : hub.richieste()) EXPECT_EQ(r.percorso.find("/resolve/"), std::string::npos) << r.percorso;
    EXPECT_EQ(hub.richieste().empty(), volta == 1);
    hub.svuotaRegistro();
  }
  EXPECT_FALSE(fs::exists(cartella / "Models" / folderName(Repo::diarizer) / "Segmentation.mlmodelc"));
}

TEST_F(PesiVeriDalHub, OfflineSenzaCacheNessunaRichiesta) {
  ModelHub::setOfflineMode(true);
  auto e = errore(ModelHub::loadModelsWithRecovery(Repo::vad, {kVad}, cartella / "Models",
                                                   mlcore::ComputeUnits::cpuOnly));
  EXPECT_EQ(fondamenta::descrizioneDi(e), "Sonetrakit offline mode: required models missing for silero-vad: " + kVad);
  EXPECT_TRUE(hub.richieste().empty());
}

// Progress of a first load: the download fills the first half, loading the rest.
TEST_F(PesiVeriDalHub, AvanzamentoDalloScaricamentoAlCaricamento) {
  prova::usaRuntimeDiProva();
  const std::string repo(fullRemotePath(Repo::vad));
  for (const auto& [percorso, byte] : prova::bundleSilero()) hub.aggiungi(repo, percorso, byte);
  std::vector<DownloadProgress> visti;
  completa(ModelHub::loadModels(Repo::vad, {kVad}, cartella / "Models", mlcore::ComputeUnits::cpuOnly, std::nullopt,
                                {}, [&](const DownloadProgress& p) { visti.push_back(p); }));
  ASSERT_GE(visti.size(), 3u);
  double prima = 0;
  for (const auto& p : visti) {
    EXPECT_GE(p.fractionCompleted, prima);
    prima = p.fractionCompleted;
    if (p.phase.kind == DownloadPhase::Kind::downloading) {
      EXPECT_LE(p.fractionCompleted, 0.5);
    }
  }
  EXPECT_EQ(visti.back(), (DownloadProgress{1.0, DownloadPhase::compiling("")}));
  EXPECT_EQ(visti[visti.size() - 2], (DownloadProgress{0.5, DownloadPhase::compiling(kVad)}));
}

TEST_F(PesiVeriDalHub, FileSingoloConIlTokenEOfflineRifiutato) {
  hub.aggiungi("o/v", "vocab.json", "{\"a\": 1}");
  hub.aggiungi("o/v", "M.mlmodelc/model.onnx", "grafo");
  setenv("HF_TOKEN", "segreto", 1);
  auto url = ModelRegistry::resolveURL("o/v", "vocab.json", "main");
  const ModelHub::HubEntry voce{{"o/v", "v"}, "main", cartella / "Models"};
  EXPECT_EQ(completa(ModelHub::fetchFile(voce, url, "vocab.json", 3, 1.0)), "{\"a\": 1}");
  ASSERT_EQ(hub.richieste().size(), 3u);  // the gate's listing (root and bundle), then the file
  EXPECT_EQ(hub.richieste().back().percorso, FintoHub::percorsoFile("o/v", "main", "vocab.json"));
  EXPECT_EQ(hub.richieste().back().autorizzazione, "Bearer segreto");
  unsetenv("HF_TOKEN");
  ModelHub::setOfflineMode(true);
  auto e = errore(ModelHub::fetchFile(voce, url, "vocab.json", 3, 1.0));
  try {
    std::rethrow_exception(e);
  } catch (const DownloadError& d) {
    EXPECT_EQ(d.kind(), DownloadError::Case::networkDisabled);
    EXPECT_EQ(d.subject(), "fetchFile(vocab.json)");
  } catch (...) {
    ADD_FAILURE() << fondamenta::descrizioneDi(e);
  }
  EXPECT_EQ(hub.richieste().size(), 3u);
}

}  // namespace
}  // namespace sonetrakit
