// The families that fetch their own folder (FSMN, CAM++, Paraformer, SenseVoice), one table: a
// first download through the fake hub, then presence without a request, a forced
// download, packages compiled for the load only, and a missing model.
#include <gtest/gtest.h>

#include "Famiglie.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Embedding/CampPlus.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Paraformer/ParaformerManager.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceManager.hpp"
#include "Sonetrakit/Vad/FsmnVad.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;

// One row of the table test. The two closures hide each family's own types, so a single test body
// can drive them all. `generati` names both the folder under `grafi()` and the row's own package
// folder, so it must differ between rows: `copy_file` without an overwrite option throws when the
// target exists.
struct Famiglia {
  const char* nome;
  Repo repo;
  const char* generati;
  // At least two names are needed: the test deletes entry 1 and expects the error to name it,
  // which works because entry 0 is still there and loads first.
  std::vector<std::string> modelli;  // base names, in load order
  std::function<fondamenta::Compito<fs::path>(bool)> scarica;
  std::function<void(const fs::path&)> carica;
  bool annunciaRiuscita;  // "Successfully downloaded <family> models" after a download
};

// Each `carica` loads the folder and then runs one inference, so a load that yields an unusable
// model fails too.
std::vector<Famiglia> famiglieTabella() {
  return {
      {"FSMN-VAD", Repo::fsmnVad, "fsmn", {"FsmnVadPreprocessor", "FsmnVad"},
       [](bool f) { return FsmnVadModels::download(f); },
       [](const fs::path& c) {
         FsmnVadManager m(FsmnVadModels::load(c));
         // One score per 160 samples: 1600 / 160 = 10.
         EXPECT_EQ(m.frameScores(std::vector<float>(1600, 0.0f)).size(), 10u);
       },
       false},
      {"CAM++", Repo::campPlus, "campplus", {"CamPlusPreprocessor_v2", "CamPlusPlus_v2"},
       [](bool f) { return CampPlusModels::download(f); },
       [](const fs::path& c) {
         CampPlusEmbedder e(CampPlusModels::load(c));
         EXPECT_EQ(e.embed(std::vector<float>(1600, 0.1f)).size(), 192u);
       },
       false},
      {"Paraformer", Repo::paraformerLargeZh, "paraformer",
       {"ParaformerPreprocessor", "ParaformerEncoder_int8", "ParaformerCifAlphas", "ParaformerDecoder_int8"},
       [](bool f) { return ParaformerModels::download(ParaformerPrecision::int8, f); },
       [](const fs::path& c) {
         ParaformerManager m(ParaformerModels::load(c, ParaformerPrecision::int8));
         // 960 samples are one 60 ms frame at 16 kHz. Its amplitude of 1.0 is read as a full
         // weight, so exactly one token fires.
         EXPECT_EQ(m.transcribe(std::vector<float>(960, 1.0f)), "你");
       },
       true},
      {"SenseVoice", Repo::senseVoiceSmall, "sensevoice", {"SenseVoicePreprocessor", "SenseVoiceSmall"},
       [](bool f) { return SenseVoiceModels::download(SenseVoiceEncoderPrecision::fp16, f); },
       [](const fs::path& c) {
         SenseVoiceManager m(SenseVoiceModels::load(c, SenseVoiceEncoderPrecision::fp16));
         EXPECT_EQ(m.transcribe(std::vector<float>(960, 0.3f)), "ciao");
       },
       true},
  };
}

struct ScaricamentoFamiglie : ConHubEDati {};

TEST_F(ScaricamentoFamiglie, ScaricataPresenteForzataPacchettiEMancante) {
  for (const auto& f : famiglieTabella()) {
    SCOPED_TRACE(f.nome);
    servi(std::string(fullRemotePath(f.repo)), f.generati);
    const fs::path attesa = modelli() / folderName(f.repo);
    EXPECT_EQ(completa(f.scarica(false)), attesa);
    EXPECT_FALSE(hub.richieste().empty());
    f.carica(attesa);
    const std::string riuscita = "Successfully downloaded " + std::string(f.nome) + " models";
    EXPECT_TRUE(registro->contiene("Downloading " + std::string(f.nome) + " models from HuggingFace..."));
    // Compared with the flag rather than expected true: for FSMN-VAD and CAM++ the line must be
    // absent.
    EXPECT_EQ(registro->contiene(riuscita), f.annunciaRiuscita);

    // Both records are emptied so that the checks below see only the second call; the first
    // download's requests and success line would otherwise make them fail.
    hub.svuotaRegistro();
    registro->svuota();
    EXPECT_EQ(completa(f.scarica(false)), attesa);
    EXPECT_TRUE(hub.richieste().empty());
    EXPECT_TRUE(registro->contiene(std::string(f.nome) + " models already present at: " + attesa.string()));
    EXPECT_FALSE(registro->contiene(riuscita));  // nothing was downloaded

    // With this folder gone, the `model.onnx` found after the forced call can only have been put
    // there by that call.
    fs::remove_all(attesa / (f.modelli[1] + ".mlmodelc"));
    EXPECT_EQ(completa(f.scarica(true)), attesa);
    EXPECT_FALSE(hub.richieste().empty());
    EXPECT_TRUE(fs::exists(attesa / (f.modelli[1] + ".mlmodelc" ) / "model.onnx"));
    // The log still holds the unforced call, but that one was just shown to lack the success line,
    // so a match here belongs to the forced download.
    EXPECT_EQ(registro->contiene(riuscita), f.annunciaRiuscita);

    // Only the packages: compiled for the load, the folder left as it was.
    const fs::path pacchetti = cartella / "pacchetti" / f.generati;
    // Same contents as the compiled folders, only under the `.mlpackage` suffix, so no `.mlmodelc`
    // is there to load directly.
    for (const auto& m : f.modelli) {
      fs::create_directories(pacchetti / (m + ".mlpackage"));
      for (const char* file : {"model.onnx", "descrizione.json"})
        fs::copy_file(grafi() / f.generati / (m + ".mlmodelc") / file, pacchetti / (m + ".mlpackage") / file);
    }
    // Not every family has a vocabulary, and copying an absent file would throw.
    if (fs::exists(grafi() / f.generati / "vocab.json"))
      fs::copy_file(grafi() / f.generati / "vocab.json", pacchetti / "vocab.json");
    // Listed before the load, so a compiled model left beside the packages would show up as a
    // difference.
    const auto prima = elenco(pacchetti);
    f.carica(pacchetti);
    EXPECT_EQ(elenco(pacchetti), prima);

    // The second model missing: the family's text names it.
    fs::remove_all(pacchetti / (f.modelli[1] + ".mlpackage"));
    try {
      f.carica(pacchetti);
      ADD_FAILURE();
    } catch (const ASRError& e) {
      // The name appears without its suffix, for example "CAM++ model not found: CamPlusPlus_v2".
      EXPECT_EQ(e.descrizione(), "ASR processing failed: " + std::string(f.nome) + " model not found: " + f.modelli[1]);
    }
  }
}

// A repository that publishes its models for Core ML only is refused before any
// file is fetched, and nothing lands in the models folder.
TEST_F(ScaricamentoFamiglie, SoloCoreMlRifiutatoSenzaScaricare) {
  // Kept as functions so that each download starts inside the `try` below. The precisions are the
  // opposite of those in the table.
  const std::function<fondamenta::Compito<fs::path>()> scaricamenti[] = {
      [] { return ParaformerModels::download(ParaformerPrecision::fp16); },
      [] { return SenseVoiceModels::download(SenseVoiceEncoderPrecision::int8); },
  };
  // Each model folder on the hub gets a `coremldata.bin` and no `model.onnx`, which is what marks
  // it as Core ML only.
  for (Repo r : {Repo::paraformerLargeZh, Repo::senseVoiceSmall})
    for (const auto& n : ModelNames::requiredModelNames(r, std::nullopt))
      if (n.ends_with(".mlmodelc")) hub.aggiungi(std::string(fullRemotePath(r)), n + "/coremldata.bin", "x");
  for (const auto& s : scaricamenti) {
    try {
      completa(s());
      ADD_FAILURE() << "accepted";
    } catch (const ml::DomainError& e) {
      // The type alone is not enough: the code must say that the platform is the reason.
      EXPECT_EQ(e.code(), ml::unsupportedPlatform);
    }
  }
  EXPECT_FALSE(registro->contiene("Successfully downloaded"));
  for (Repo r : {Repo::paraformerLargeZh, Repo::senseVoiceSmall})
    EXPECT_FALSE(fs::exists(modelli() / folderName(r) / "vocab.json"));
  EXPECT_FALSE(fs::exists(modelli() / folderName(Repo::paraformerLargeZh) / "ParaformerPreprocessor.mlmodelc"));
}

}  // namespace
}  // namespace sonetrakit
