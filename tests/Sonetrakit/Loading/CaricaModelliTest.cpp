// Loading the models of a repository from the cache through the model layer's real
// load path (in-process models named by their bundles), and its recovery.
#include <gtest/gtest.h>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Loading/HubScritto.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;
using prova::HubScritto;

// Runs the real load path of ModelHub against a scripted hub that serves files from a map and
// counts its listings, downloads and deletions. Each bundle carries a marker with a key, and the
// model registered under that key records its configuration and can be told to fail. A test
// usually calls carica once to fill the cache, changes the disk, the network state or the failures
// left, loads again, and then checks the counters, the files and the captured log.
class CaricaModelli : public ::testing::Test {
 protected:
  void SetUp() override {
    radice_ = prova::cartellaDiProva("sonetrakit-carica");
    modelli = radice_ / "Models";
    hub = std::make_unique<HubScritto>(modelli);
    // The online diarizer's two models, in the Linux form, as in-process models.
    for (const char* nome : {"pyannote_segmentation", "wespeaker_v2"}) {
      std::string chiave = std::string("carica-") + nome;
      mlcore::InProcessModel m;
      m.onLoad = [this, chiave](const mlcore::ModelConfiguration& c) {
        // Recorded before the possible throw, so failed loads leave a configuration too.
        configurazioni.push_back(c);
        // Each load uses up one planned failure: with 1, the first load throws and the next
        // succeeds. The count test comes first so that operator[] adds no entry for other keys.
        if (fallimentiCaricamento.count(chiave) && fallimentiCaricamento[chiave]-- > 0)
          throw std::runtime_error("grafo danneggiato: " + chiave);
      };
      // The callback holds this fixture's address, so the model must not be loaded once the
      // fixture is gone.
      registrazioni.push_back(mlcore::InProcessRegistry::shared().add(chiave, std::move(m)));
      std::string bundle = std::string(nome) + ".mlmodelc";
      // The marker leads the loader to the registered model, so the text in model.onnx need not be
      // a real graph.
      hub->repository[Repo::diarizer][bundle + "/coremldata.bin"] = mlcore::bundleMarker(chiave);
      hub->repository[Repo::diarizer][bundle + "/model.onnx"] = "grafo";
    }
    precedente_ = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente_);
    fs::remove_all(radice_);
  }

  // Both routes get the same names, folder and compute units, so a difference in outcome comes
  // from the recovery alone.
  ModelHub::LoadedModels carica(bool conRecupero = false) {
    std::vector<std::string> nomi = {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"};
    return prova::esegui([&] {
      return conRecupero ? ModelHub::loadModelsWithRecovery(*hub, Repo::diarizer, nomi, modelli,
                                                            mlcore::ComputeUnits::cpuOnly, std::nullopt)
                         : ModelHub::loadModels(*hub, Repo::diarizer, nomi, modelli, mlcore::ComputeUnits::cpuOnly,
                                                std::nullopt);
    });
  }
  fs::path cartella() const { return modelli / folderName(Repo::diarizer); }

  fs::path radice_;
  fs::path modelli;
  std::unique_ptr<HubScritto> hub;
  std::vector<mlcore::InProcessRegistry::Registration> registrazioni;
  std::vector<mlcore::ModelConfiguration> configurazioni;
  // Failures still to come, by model key; a key that is absent or at 0 loads normally.
  std::map<std::string, int> fallimentiCaricamento;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente_;
};

TEST_F(CaricaModelli, ScaricaUnaVoltaCaricaOgniModelloConLeUnitaDiCalcolo) {
  auto m = carica();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m.at("pyannote_segmentation.mlmodelc"));
  EXPECT_EQ(hub->scaricamenti, 1);
  // The pinned revision was written: the next load reads the cache only.
  EXPECT_EQ(carica().size(), 2u);
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_EQ(hub->elenchi, 1);
  // Two loads of two models each: a cached load still goes through the model layer.
  ASSERT_EQ(configurazioni.size(), 4u);
  for (const auto& c : configurazioni) {
    EXPECT_EQ(c.computeUnits, mlcore::ComputeUnits::cpuOnly);
    EXPECT_TRUE(c.allowLowPrecisionAccumulationOnGPU);
  }
  EXPECT_TRUE(registro->contiene("Compiled model wespeaker_v2.mlmodelc in "));
  EXPECT_TRUE(registro->contiene(" ms :: host di prova"));
}

TEST_F(CaricaModelli, AvanzamentoConTuttoInCache) {
  carica();
  // Drops the events of the first load, which had to download.
  hub->progressi.clear();
  carica();
  // Download takes the first half and the models share the second. Each is announced with the
  // share done before it: 0.5 + 0.5 * 0/2 = 0.5, then 0.5 + 0.5 * 1/2 = 0.75, and 1.0 with no name
  // at the end.
  std::vector<std::pair<double, std::string>> attesi = {{0.5, "downloading:"},
                                                        {0.5, "compiling:pyannote_segmentation.mlmodelc"},
                                                        {0.75, "compiling:wespeaker_v2.mlmodelc"},
                                                        {1.0, "compiling:"}};
  EXPECT_EQ(hub->progressi, attesi);
}

TEST_F(CaricaModelli, OfflineConCacheCompletaCaricaSenzaRete) {
  carica();
  hub->offline = true;
  EXPECT_EQ(carica().size(), 2u);
  EXPECT_EQ(hub->scaricamenti, 1);
}

TEST_F(CaricaModelli, BundleIncompletoNonSuperaLaVerifica) {
  carica();
  // The bundle's folder and its model.onnx stay, so the folder's presence alone must not pass as
  // complete. Being offline rules out fetching the file again.
  fs::remove(cartella() / "wespeaker_v2.mlmodelc/coremldata.bin");
  hub->offline = true;
  EXPECT_THROW(carica(), prova::ErroreModelliMancanti);
  EXPECT_TRUE(registro->contiene("[\"wespeaker_v2.mlmodelc\"]"));
}

TEST_F(CaricaModelli, RecuperoCancellaSoloLeVociNominate) {
  carica();
  // A file nobody named, which must survive, and the partial leftover of a named bundle, which
  // must go.
  prova::scriviFile(cartella() / "plda-parameters.json", "{}");
  prova::scriviFile(cartella() / "wespeaker_v2.mlmodelc.partial", "x");
  // One failure: the first attempt throws, both named bundles are deleted and fetched again, and
  // the second attempt loads. That makes two downloads with the one that filled the cache.
  fallimentiCaricamento["carica-wespeaker_v2"] = 1;
  EXPECT_EQ(carica(true).size(), 2u);
  EXPECT_TRUE(registro->contiene(
      "Deleting pyannote_segmentation.mlmodelc, wespeaker_v2.mlmodelc and re-downloading\u2026"));
  EXPECT_EQ(hub->cancellazioniVoci, 1);
  EXPECT_EQ(hub->cancellazioniCartella, 0);
  EXPECT_TRUE(fs::exists(cartella() / ".sonetrakit-revision"));
  EXPECT_TRUE(fs::exists(cartella() / "plda-parameters.json"));
  EXPECT_FALSE(fs::exists(cartella() / "wespeaker_v2.mlmodelc.partial"));
  EXPECT_EQ(hub->scaricamenti, 2);
}

// A real Core ML bundle in the cache: the platform refusal keeps the cache and
// downloads nothing again, though the dictionary form names no error protocol.
TEST_F(CaricaModelli, BundleCoreMlConservaLaCacheEnonRiscarica) {
  carica();
  // The whole bundle goes first, so neither the marker nor model.onnx remains to make it loadable
  // here. The pinned revision stays, so the cache still counts as complete.
  fs::remove_all(cartella() / "wespeaker_v2.mlmodelc");
  prova::scriviFile(cartella() / "wespeaker_v2.mlmodelc/coremldata.bin", "compiled Core ML");
  prova::scriviFile(cartella() / "wespeaker_v2.mlmodelc/model.mil", "program");
  try {
    // Recovery is on, yet the error must reach the caller: a fresh download would bring no cure
    // for an unsupported platform.
    carica(true);
    ADD_FAILURE() << "loaded";
  } catch (const mlcore::DomainError& e) {
    EXPECT_EQ(e.code(), mlcore::unsupportedPlatform);
  }
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_EQ(hub->cancellazioniVoci, 0);
  EXPECT_TRUE(fs::exists(cartella() / "wespeaker_v2.mlmodelc/coremldata.bin"));
  EXPECT_TRUE(registro->contiene("Load failed for a reason outside the model cache; preserving it."));
}

}  // namespace
}  // namespace sonetrakit
