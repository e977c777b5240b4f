// The Linux-form gate: a repository of Core ML bundles only is refused before any
// download, and the answer is remembered per revision.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Loading/HubScritto.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;
using prova::HubScritto;

class PortaLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    modelli = prova::cartellaDiProva("sonetrakit-porta");
  }
  void TearDown() override { fs::remove_all(modelli); }

  // Lists `elenco` and counts the listings.
  LinuxFormGate::Lister elenca(std::vector<RemoteFile> elenco) {
    return [this, elenco]() -> fondamenta::Compito<std::vector<RemoteFile>> {
      ++elenchi;
      co_return elenco;
    };
  }
  void controlla(LinuxFormGate& porta, Repo repo, std::string rev, NameSet nomi, std::vector<RemoteFile> elenco) {
    prova::esegui([&] { return porta.check(repo, rev, nomi, elenca(elenco)); });
  }

  fs::path modelli;
  int elenchi = 0;
};

TEST(BundleDiUnPercorso, CartelleDiModelliEPacchetti) {
  struct Caso {
    const char* percorso;
    std::optional<std::string> bundle;
  };
  for (const auto& c : std::vector<Caso>{
           {"a.mlmodelc/model.onnx", "a.mlmodelc"},
           {"a.mlmodelc", "a.mlmodelc"},
           {"coreml/lite_encoder_w48.mlmodelc/weights/weight.bin", "coreml/lite_encoder_w48.mlmodelc"},
           {"enc.mlpackage/model.onnx", "enc.mlpackage"},
           {"coreai/X.aimodel/main.mlirb", "coreai/X.aimodel"},
           {"vocab.json", std::nullopt},
           {"mlmodelc/model.onnx", std::nullopt},
           {"a.mlmodelcx/model.onnx", std::nullopt},
       }) {
    SCOPED_TRACE(c.percorso);
    EXPECT_EQ(modelBundleOf(c.percorso), c.bundle);
  }
  EXPECT_EQ(bundlesWithGraph({{"a.mlmodelc/model.onnx", 3},
                              {"b.mlmodelc/coremldata.bin", 3},
                              {"b.mlmodelc/model.mil", 3},
                              {"c.onnx", 3},
                              {"d.aimodel/model.onnx", 3},
                              {"e.mlpackage/sub/model.onnx", 3}}),
            (NameSet{"a.mlmodelc", "e.mlpackage"}));
}

TEST_F(PortaLinux, SenzaFormaLinuxRifiutaSubitoERicordaLaRisposta) {
  LinuxFormGate porta(modelli);
  std::vector<RemoteFile> soloCoreMl = {{"pyannote_segmentation.mlmodelc/coremldata.bin", 10},
                                        {"pyannote_segmentation.mlmodelc/model.mil", 10},
                                        {"wespeaker_v2.mlmodelc/coremldata.bin", 10}};
  NameSet nomi = ModelNames::requiredModelNames(Repo::diarizer);
  for (int volta = 0; volta < 2; ++volta) {
    try {
      controlla(porta, Repo::diarizer, "df2625ac79a7ac6b65ad868fee6d80f320da4232", nomi, soloCoreMl);
      ADD_FAILURE() << "accepted";
    } catch (const mlcore::DomainError& e) {
      EXPECT_EQ(e.domain(), "mlcore");
      EXPECT_EQ(e.code(), mlcore::unsupportedPlatform);
      EXPECT_TRUE(e.preservesCache());
      EXPECT_NE(e.descrizione().find("pyannote_segmentation.mlmodelc"), std::string::npos);
    }
  }
  EXPECT_EQ(elenchi, 1);  // the second time from memory
  // Another revision is another question.
  EXPECT_EQ(porta.remembered(Repo::diarizer, "main"), std::nullopt);
  EXPECT_THROW(controlla(porta, Repo::diarizer, "main", nomi, soloCoreMl), mlcore::DomainError);
  EXPECT_EQ(elenchi, 2);
}

// A refusal is the answer of the hub that gave it: a mirror named afterwards (by
// the environment, or by redirecting the repository) is asked again.
TEST_F(PortaLinux, LaRispostaEDelHubCheLaDiede) {
  std::vector<RemoteFile> soloCoreMl = {{"Segmentation.mlmodelc/coremldata.bin", 10}};
  std::vector<RemoteFile> conGrafi = {{"Segmentation.mlmodelc/model.onnx", 10}};
  const NameSet nomi = {"Segmentation.mlmodelc"};
  struct Caso {
    const char* nome;
    std::function<void()> nomina, togli;
  };
  const std::string repo(fullRemotePath(Repo::diarizer));
  const std::vector<Caso> casi = {
      {"REGISTRY_URL", [] { setenv("REGISTRY_URL", "https://specchio.esempio.it", 1); },
       [] { unsetenv("REGISTRY_URL"); }},
      {"repository redirected", [repo] { ModelRegistry::repoIdOverrides()[repo] = "Specchio/voci"; },
       [repo] { ModelRegistry::repoIdOverrides().erase(repo); }},
  };
  unsetenv("REGISTRY_URL");
  unsetenv("MODEL_REGISTRY_URL");
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(modelli);
    fs::create_directories(modelli);
    elenchi = 0;
    LinuxFormGate porta(modelli);
    EXPECT_THROW(controlla(porta, Repo::diarizer, "main", nomi, soloCoreMl), mlcore::DomainError);
    c.nomina();
    EXPECT_EQ(porta.remembered(Repo::diarizer, "main"), std::nullopt);
    EXPECT_NO_THROW(controlla(porta, Repo::diarizer, "main", nomi, conGrafi));
    EXPECT_EQ(elenchi, 2);
    c.togli();
    // Back on the first hub its own answer still stands.
    EXPECT_THROW(controlla(porta, Repo::diarizer, "main", nomi, conGrafi), mlcore::DomainError);
    EXPECT_EQ(elenchi, 2);
  }
}

TEST_F(PortaLinux, OgniBundleRichiestoDeveAvereIlSuoGrafo) {
  LinuxFormGate porta(modelli);
  std::vector<RemoteFile> misto = {{"Segmentation.mlmodelc/model.onnx", 1}, {"FBank.mlmodelc/coremldata.bin", 1}};
  EXPECT_NO_THROW(controlla(porta, Repo::diarizer, "r1", {"Segmentation.mlmodelc", "plda-parameters.json"}, misto));
  EXPECT_THROW(controlla(porta, Repo::diarizer, "r1", {"Segmentation.mlmodelc", "FBank.mlmodelc"}, misto),
               mlcore::DomainError);
  EXPECT_EQ(elenchi, 1);
  EXPECT_EQ(porta.remembered(Repo::diarizer, "r1"), (NameSet{"Segmentation.mlmodelc"}));
}

TEST_F(PortaLinux, NomiFuoriDaiBundleNonChiedonoNulla) {
  LinuxFormGate porta(modelli);
  EXPECT_NO_THROW(controlla(porta, Repo::nemotron3Diarization, "main",
                              ModelNames::requiredModelNames(Repo::nemotron3Diarization), {}));
  EXPECT_EQ(elenchi, 0);
}

TEST_F(PortaLinux, MemoriaDanneggiataSiRichiedeEPoiSiRiscrive) {
  prova::scriviFile(modelli / LinuxFormGate::kMemoryFile, "{non json");
  LinuxFormGate porta(modelli);
  EXPECT_EQ(porta.remembered(Repo::vad, "main"), std::nullopt);
  std::string vad(ModelNames::VAD::model);
  EXPECT_NO_THROW(controlla(porta, Repo::vad, "main", {vad}, {{vad + "/model.onnx", 1}}));
  EXPECT_EQ(elenchi, 1);
  EXPECT_EQ(LinuxFormGate(modelli).remembered(Repo::vad, "main"), (NameSet{vad}));
  EXPECT_EQ(fs::status(modelli / LinuxFormGate::kMemoryFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Through loading: the refusal comes before any download and keeps the cache; the
// second load asks nobody.
TEST_F(PortaLinux, IlCaricamentoNonScaricaMaiUnRepositorySoloCoreMl) {
  HubScritto hub(modelli);
  hub.repository[Repo::diarizer] = {{"Segmentation.mlmodelc/coremldata.bin", "CoreML"},
                                    {"Segmentation.mlmodelc/model.mil", "mil"},
                                    {"plda-parameters.json", "{}"}};
  int caricamenti = 0;
  for (int volta = 0; volta < 2; ++volta) {
    try {
      prova::esegui([&] {
        return ModelHub::loadWithRecovery<void>(hub, Repo::diarizer, modelli, {"Segmentation.mlmodelc"}, "offline",
                                                [&]() -> fondamenta::Compito<> {
                                                  ++caricamenti;
                                                  co_return;
                                                });
      });
      ADD_FAILURE() << "accepted";
    } catch (const mlcore::DomainError& e) {
      EXPECT_EQ(e.code(), mlcore::unsupportedPlatform);
    }
  }
  EXPECT_EQ(caricamenti, 0);
  EXPECT_EQ(hub.scaricamenti, 0);
  EXPECT_EQ(hub.elenchi, 1);
}

}  // namespace
}  // namespace sonetrakit
