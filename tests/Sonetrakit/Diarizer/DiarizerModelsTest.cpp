#include <gtest/gtest.h>

#include <cstdlib>

#include "Sonetrakit/Diarizer/DiarizerModels.hpp"
#include "Sonetrakit/Diarizer/ModelliScritti.hpp"

namespace sonetrakit {
namespace {

using namespace diarizerprove;

TEST(DiarizerError, Descriptions) {
  const std::vector<std::pair<DiarizerError, std::string>> casi = {
      {DiarizerError::processing("x"), "Processing failed: x"},
      {DiarizerError(DiarizerError::notInitialized), "Diarization system not initialized. Call initialize() first."},
      {DiarizerError(DiarizerError::modelDownloadFailed), "Failed to download required models."},
      {DiarizerError(DiarizerError::modelCompilationFailed), "Failed to compile CoreML models."},
      {DiarizerError(DiarizerError::embeddingExtractionFailed), "Failed to extract speaker embedding from audio."},
      {DiarizerError(DiarizerError::invalidAudioData), "Invalid audio data provided."},
      {DiarizerError(DiarizerError::memoryAllocationFailed), "Failed to allocate ANE-aligned memory."},
      {DiarizerError(DiarizerError::invalidArrayBounds), "Array bounds exceeded for zero-copy view."},
  };
  for (const auto& [e, testo] : casi) EXPECT_EQ(e.errorDescription(), testo);
  EXPECT_EQ(DiarizerError::processing("x").message(), "x");
}

// CI is set in CI: each case sets or unsets it and puts it back.
class VariabileCI {
 public:
  explicit VariabileCI(const char* valore) {
    if (const char* v = std::getenv("CI")) prima_ = v;
    if (valore) ::setenv("CI", valore, 1);
    else ::unsetenv("CI");
  }
  ~VariabileCI() {
    if (prima_) ::setenv("CI", prima_->c_str(), 1);
    else ::unsetenv("CI");
  }

 private:
  std::optional<std::string> prima_;
};

TEST(DiarizerModels, DefaultConfigurationFollowsCI) {
  for (auto [valore, unita] : std::vector<std::pair<const char*, mlcore::ComputeUnits>>{
           {nullptr, mlcore::ComputeUnits::all},
           {"", mlcore::ComputeUnits::cpuAndNeuralEngine},
           {"true", mlcore::ComputeUnits::cpuAndNeuralEngine}}) {
    VariabileCI ci(valore);
    auto c = DiarizerModels::defaultConfiguration();
    EXPECT_EQ(c.computeUnits, unita) << (valore ? valore : "(unset)");
    EXPECT_TRUE(c.allowLowPrecisionAccumulationOnGPU);
    EXPECT_GE(c.threadCount, 1);
    EXPECT_LE(c.threadCount, 2);
  }
  EXPECT_EQ(DiarizerModels::requiredModelNames(),
            (std::set<std::string>{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}));
  EXPECT_EQ(DiarizerModels::defaultModelsDirectory().filename(), "speaker-diarization");
}

TEST(DiarizerModels, LocalBundlesLoadWithTheGivenOrDefaultConfiguration) {
  CoppiaScritta coppia(segmentazione(nullptr), embedding(nullptr), "mod-locali");
  VariabileCI ci(nullptr);
  auto m = coppia.carica();
  ASSERT_TRUE(m.segmentationModel && m.embeddingModel);
  EXPECT_TRUE(m.segmentationModel->description().output("segments"));
  EXPECT_TRUE(m.embeddingModel->description().input("mask"));
  EXPECT_EQ(m.segmentationModel->configuration().computeUnits, mlcore::ComputeUnits::all);
  EXPECT_GE(m.compilationDuration, 0);
  mlcore::ModelConfiguration solo;
  solo.computeUnits = mlcore::ComputeUnits::cpuOnly;
  auto s = DiarizerModels::load(coppia.dir / kSegmentationModelName, coppia.dir / kEmbeddingModelName, solo);
  EXPECT_EQ(s.embeddingModel->configuration().computeUnits, mlcore::ComputeUnits::cpuOnly);
  // The first failure is passed on unchanged.
  try {
    DiarizerModels::load(coppia.dir / "assente.mlmodelc", coppia.dir / kEmbeddingModelName);
    FAIL();
  } catch (const mlcore::DomainError& e) {
    EXPECT_EQ(e.domain(), "mlcore");
    EXPECT_EQ(e.code(), mlcore::fileNotFound);
  }
}

// A hub whose loads are scripted: each call takes the next outcome.
struct HubScritto {
  enum Esito { carica, fallisce, annullato, transitorio, senzaEmbedding };
  std::vector<Esito> esiti;
  bool offline = false;
  std::size_t caricamenti = 0;
  std::vector<std::string> registro;
  std::shared_ptr<CoppiaScritta> coppia =
      std::make_shared<CoppiaScritta>(segmentazione(nullptr), embedding(nullptr), "mod-hub");

  struct Annullato : std::exception {};
  struct Transitorio : std::exception {};
  template <class T>
  static bool eDi(const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const T&) {
      return true;
    } catch (...) {
      return false;
    }
  }

  DiarizerModels::Hub hub() {
    DiarizerModels::Hub h;
    h.loadModels = [this](const std::vector<std::string>& nomi, const fs::path& base, mlcore::ComputeUnits u) {
      registro.push_back("load " + base.string() + " " + std::to_string(nomi.size()) + " " +
                         mlcore::computeUnitsName(u));
      auto e = esiti.at(caricamenti++);
      std::map<std::string, std::shared_ptr<mlcore::Model>> r;
      switch (e) {
        case fallisce: throw mlcoreError(mlcore::io, "damaged graph");
        case annullato: throw Annullato();
        case transitorio: throw Transitorio();
        case senzaEmbedding:
          r[kSegmentationModelName] = mlcore::Model::load(coppia->dir / kSegmentationModelName);
          return r;
        case carica:
          for (const auto& n : nomi) r[n] = mlcore::Model::load(coppia->dir / n);
          return r;
      }
      return r;
    };
    h.deleteCorruptedCacheEntries = [this](const fs::path& cartella, const std::vector<std::string>& nomi) {
      registro.push_back("delete " + cartella.string() + " " + std::to_string(nomi.size()));
    };
    h.diagnoseLoadFailure = [this](const fs::path& base) { registro.push_back("diagnose " + base.string()); };
    h.offlineMode = [this] { return offline; };
    h.isCancellation = [](const std::exception_ptr& e) { return eDi<Annullato>(e); };
    h.isTransientNetworkError = [](const std::exception_ptr& e) { return eDi<Transitorio>(e); };
    return h;
  }
};

TEST(DiarizerModelsDownload, RecoveryDecisions) {
  VariabileCI ci(nullptr);
  const fs::path cartella = "/modelli/speaker-diarization";
  using E = HubScritto::Esito;
  struct Caso {
    std::string nome;
    std::vector<E> esiti;
    bool offline;
    bool riesce;
    std::vector<std::string> registro;
  };
  const std::string carica = "load /modelli 2 .all";
  const std::vector<Caso> casi = {
      {"present", {E::carica}, false, true, {carica}},
      {"corrupted then fine", {E::fallisce, E::carica}, false, true,
       {carica, "delete /modelli/speaker-diarization 2", carica}},
      {"corrupted twice", {E::fallisce, E::fallisce}, false, false,
       {carica, "delete /modelli/speaker-diarization 2", carica, "diagnose /modelli"}},
      {"cancelled second", {E::fallisce, E::annullato}, false, false,
       {carica, "delete /modelli/speaker-diarization 2", carica}},
      {"offline", {E::fallisce}, true, false, {carica}},
      {"cancelled", {E::annullato}, false, false, {carica}},
      {"transient", {E::transitorio}, false, false, {carica}},
  };
  for (const auto& c : casi) {
    HubScritto h;
    h.esiti = c.esiti;
    h.offline = c.offline;
    bool riuscito = false;
    try {
      auto m = DiarizerModels::download(h.hub(), cartella);
      riuscito = m.segmentationModel && m.embeddingModel;
    } catch (...) {
    }
    EXPECT_EQ(riuscito, c.riesce) << c.nome;
    EXPECT_EQ(h.registro, c.registro) << c.nome;
  }
}

TEST(DiarizerModelsDownload, MissingEmbeddingModelAndDefaultFolder) {
  VariabileCI ci("true");
  HubScritto h;
  h.esiti = {HubScritto::senzaEmbedding};
  try {
    DiarizerModels::downloadIfNeeded(h.hub());
    FAIL();
  } catch (const DiarizerError& e) {
    EXPECT_STREQ(e.what(), "Failed to download required models.");
  }
  // Without a folder, download and load use the same default; CI picks the compute units.
  const std::string atteso =
      "load " + DiarizerModels::defaultModelsDirectory().parent_path().string() + " 2 .cpuAndNeuralEngine";
  EXPECT_EQ(h.registro, std::vector<std::string>{atteso});
  HubScritto g;
  g.esiti = {HubScritto::carica};
  DiarizerModels::load(g.hub(), std::nullopt);
  EXPECT_EQ(g.registro, std::vector<std::string>{atteso});
}

}  // namespace
}  // namespace sonetrakit
