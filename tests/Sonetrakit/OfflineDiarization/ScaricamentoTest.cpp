// The offline diarizer's models through the package's model cache: one
// download of the repository's offline variant, a forced reload that fetches
// it again, a repository without a Linux form refused before any download.
#include <gtest/gtest.h>

#include "Sonetrakit/Loading/HubScritto.hpp"
#include "Sonetrakit/OfflineDiarization/ModelliScritti.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

namespace sonetrakit {
namespace {

using namespace offlineprove;
namespace fs = std::filesystem;

// Sets up a scripted hub whose repository holds four model bundles and the PLDA parameters, with
// each bundle's marker leading to a model registered in this process. Tests then compare the hub's
// download counter and the recorded compute units with what they expect.
class ScaricamentoOffline : public ::testing::Test {
 protected:
  void SetUp() override {
    radice = prova::cartellaDiProva("offline-scarica");
    hub = std::make_unique<prova::HubScritto>(radice);
    Scritti scritti;
    scritti.frameFbank = 10;
    SegmentazioneSemplice segmentazione;
    const std::vector<std::pair<std::string, InProcessModel>> modelli = {{"Segmentation.mlmodelc", segmentazione.modello()},
                                                                         {"FBank.mlmodelc", scritti.fbank()},
                                                                         {"Embedding.mlmodelc", scritti.embedding()},
                                                                         {"PldaRho.mlmodelc", scritti.plda()}};
    for (const auto& [nome, m] : modelli) {
      const std::string chiave = "offline-scarica-" + nome;
      // The list's models are const, so the load hook goes on a copy, which must have it before
      // being registered.
      InProcessModel copia = m;
      // Appends to the fixture at each load, so `unita` lists compute units in load order. The
      // hook holds `this` and must not run after the fixture is gone.
      copia.onLoad = [this](const ModelConfiguration& c) { unita.push_back(c.computeUnits); };
      registrazioni.push_back(InProcessRegistry::shared().add(chiave, copia));
      // The marker names the same key as the registration above, tying the downloaded bundle to
      // its scripted model.
      hub->repository[Repo::diarizer][nome + "/coremldata.bin"] = bundleMarker(chiave);
      // The last test removes exactly this file from each bundle to make the repository unusable
      // on Linux.
      hub->repository[Repo::diarizer][nome + "/model.onnx"] = "grafo";
    }
    // The first test expects these parameters to be read as the two values 1.0 and 2.0.
    hub->repository[Repo::diarizer]["plda-parameters.json"] =
        R"({"tensors": {"psi": {"data_base64": "AACAPwAAAEA="}}})";
  }
  void TearDown() override { fs::remove_all(radice); }

  fs::path radice;
  std::unique_ptr<prova::HubScritto> hub;
  // Kept in the fixture because the models are loaded in the test bodies, after SetUp has
  // returned.
  std::vector<InProcessRegistry::Registration> registrazioni;
  std::vector<ComputeUnits> unita;
};

TEST_F(ScaricamentoOffline, UnoScaricamentoPoiDallaCacheConLeUnitaDiCalcolo) {
  ModelConfiguration c;
  c.computeUnits = ComputeUnits::cpuAndGPU;
  const auto m = prova::esegui([&] { return OfflineDiarizerModels::download(*hub, radice, c); });
  ASSERT_TRUE(m.segmentationModel && m.fbankModel && m.embeddingModel && m.pldaRhoModel);
  // Checks that the parameters file was parsed as well as fetched.
  EXPECT_EQ(m.pldaPsi, (std::vector<double>{1.0, 2.0}));
  // Main group on the caller's units, FBANK on the CPU; one download for the variant's five files.
  EXPECT_EQ(unita, (std::vector<ComputeUnits>{ComputeUnits::cpuAndGPU, ComputeUnits::cpuAndGPU,
                                              ComputeUnits::cpuAndGPU, ComputeUnits::cpuOnly}));
  // The counter rises once for the whole variant, not once per file.
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_TRUE(fs::exists(radice / "speaker-diarization" / "plda-parameters.json"));
  // Same folder again: the files are already there, so the counter must stay at 1. The compute
  // units are compared before this call, since further loads would lengthen the list.
  prova::esegui([&] { return OfflineDiarizerModels::download(*hub, radice, std::nullopt); });
  EXPECT_EQ(hub->scaricamenti, 1);
}

TEST_F(ScaricamentoOffline, IlGestoreRicaricaDaCapoSoloSeForzato) {
  OfflineDiarizerManager g;
  prova::esegui([&] { return g.prepareModelsFromHub(*hub, radice); });
  // Kept to tell by identity whether a later call reused the loaded model or built another.
  const auto primo = g.models()->segmentationModel;
  // Without force, an already prepared manager keeps its models: same pointer, no new download.
  prova::esegui([&] { return g.prepareModelsFromHub(*hub, radice); });
  EXPECT_EQ(g.models()->segmentationModel, primo);
  EXPECT_EQ(hub->scaricamenti, 1);
  // The last argument forces the reload, which must both replace the model object and fetch the
  // files again, taking the counter to 2.
  prova::esegui([&] { return g.prepareModelsFromHub(*hub, radice, std::nullopt, true); });
  EXPECT_NE(g.models()->segmentationModel, primo);
  EXPECT_EQ(hub->scaricamenti, 2);
}

TEST_F(ScaricamentoOffline, SenzaFormaLinuxRifiutatoPrimaDiScaricare) {
  // The markers stay in place, so the refusal must come from the absent graph files and not from
  // an empty repository.
  for (const char* nome : {"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc"})
    hub->repository[Repo::diarizer].erase(std::string(nome) + "/model.onnx");
  OfflineDiarizerManager g;
  try {
    prova::esegui([&] { return g.prepareModelsFromHub(*hub, radice); });
    FAIL();
  } catch (const piattaforma::mlcore::DomainError& e) {
    EXPECT_EQ(e.code(), piattaforma::mlcore::unsupportedPlatform);
  }
  // Zero downloads shows that the check works from the repository's file list, before anything is
  // fetched.
  EXPECT_EQ(hub->scaricamenti, 0);
  // A refused preparation must leave the manager without models rather than half prepared.
  EXPECT_FALSE(g.models());
}

}  // namespace
}  // namespace sonetrakit
