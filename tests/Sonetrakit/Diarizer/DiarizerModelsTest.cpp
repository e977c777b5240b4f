/*
 * Covers the diarizer's error texts, its default model configuration and the three ways to get the
 * two models: from local bundles, through a scripted hub, and from the default folder. The
 * Scaricamento fixture ties them together: the files it serves contain a marker naming an
 * in-process model, so a download followed by a load ends in its onLoad hooks. Those hooks record
 * the configuration and fail on demand. The hub's counters then show whether a failure led to a
 * deletion, a second download or a listing. CI and XDG_DATA_HOME belong to the whole process, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Sonetrakit/Diarizer/DiarizerModels.hpp"
#include "Sonetrakit/Diarizer/ModelliScritti.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Loading/HubScritto.hpp"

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
  // message() gives the bare detail, while errorDescription() puts the prefix before it.
  EXPECT_EQ(DiarizerError::processing("x").message(), "x");
}

// CI is set in CI: each case sets or unsets it and puts it back.
class VariabileCI {
 public:
  // The old value is copied into a string before the change, because setenv may invalidate the
  // pointer getenv returned. A null argument means unset.
  explicit VariabileCI(const char* valore) {
    if (const char* v = std::getenv("CI")) prima_ = v;
    if (valore) ::setenv("CI", valore, 1);
    else ::unsetenv("CI");
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~VariabileCI() {
    if (prima_) ::setenv("CI", prima_->c_str(), 1);
    else ::unsetenv("CI");
  }

 private:
  // Empty optional means CI was not set, which differs from set to an empty string.
  std::optional<std::string> prima_;
};

TEST(DiarizerModels, DefaultConfigurationFollowsCI) {
  // Presence decides, not content: an empty CI gives the same compute units as "true".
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
  // With CI unset, the default expected below is the same on a build server and on a developer's
  // machine.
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
  // A configuration passed by the caller replaces the default, which would have been all units
  // here.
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

// The hub and cache scripted over a real models folder; the two models in-process,
// their bundles served as the repository's files, loaded through the real path.
class Scaricamento : public ::testing::Test {
 protected:
  void SetUp() override {
    radice = prova::cartellaDiProva("diarizer-scarica");
    modelli = radice / "Models";
    hub = std::make_unique<prova::HubScritto>(modelli);
    for (const auto& nome : {kSegmentationModelName, kEmbeddingModelName}) {
      std::string chiave = "scarica-" + nome;
      mlcore::InProcessModel m = nome == kSegmentationModelName ? segmentazione(nullptr) : embedding(nullptr);
      // Each load leaves its compute units and thread count in the fixture before it may fail, so
      // failed attempts are recorded too.
      m.onLoad = [this, nome](const mlcore::ModelConfiguration& c) {
        unita.push_back(c.computeUnits);
        fili.push_back(c.threadCount);
        // The count is tested before it is lowered: 1 fails one load, 2 fails two. It goes on
        // below zero with later loads, so a test must assign a new count instead of adding to it.
        if (fallimenti[nome]-- > 0) std::rethrow_exception(erroreDiCarico);
      };
      registrazioni.push_back(mlcore::InProcessRegistry::shared().add(chiave, std::move(m)));
      // The marker's key matches the one registered above, which is how loading the downloaded
      // bundle reaches the in-process model.
      hub->repository[Repo::diarizer][nome + "/coremldata.bin"] = mlcore::bundleMarker(chiave);
      hub->repository[Repo::diarizer][nome + "/model.onnx"] = "grafo";
    }
  }
  void TearDown() override { fs::remove_all(radice); }

  DiarizerModels scarica(std::optional<fs::path> cartella) {
    return prova::esegui([&] { return DiarizerModels::download(*hub, cartella); });
  }
  fs::path cartella() const { return modelli / "speaker-diarization"; }

  fs::path radice, modelli;
  std::unique_ptr<prova::HubScritto> hub;
  std::vector<mlcore::InProcessRegistry::Registration> registrazioni;
  std::map<std::string, int> fallimenti;
  std::exception_ptr erroreDiCarico = std::make_exception_ptr(std::runtime_error("damaged graph"));
  std::vector<mlcore::ComputeUnits> unita;
  std::vector<int> fili;
};

TEST_F(Scaricamento, DownloadsOnceThenLoadsFromTheCacheWithTheComputeUnits) {
  for (auto [ci, attese] : std::vector<std::pair<const char*, mlcore::ComputeUnits>>{
           {nullptr, mlcore::ComputeUnits::all}, {"", mlcore::ComputeUnits::cpuAndNeuralEngine}}) {
    VariabileCI variabile(ci);
    // Loads from the previous pass must not mix with the two expected in this one.
    unita.clear();
    auto m = scarica(cartella());
    ASSERT_TRUE(m.segmentationModel && m.embeddingModel);
    EXPECT_TRUE(m.segmentationModel->description().output("segments"));
    EXPECT_GE(m.compilationDuration, 0);
    // One entry per model: both must receive the same units.
    EXPECT_EQ(unita, (std::vector<mlcore::ComputeUnits>{attese, attese}));
  }
  // Few intra-op threads, so recording and the interface keep their cores.
  for (int f : fili) EXPECT_TRUE(f == 1 || f == 2) << f;
  // Counted after both passes, so the second one must have used the files left by the first.
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_TRUE(fs::exists(cartella() / kEmbeddingModelName / "coremldata.bin"));
}

TEST_F(Scaricamento, OneRecoveryAfterALoadFailureThenTheSecondErrorAfterADiagnosis) {
  // One failed load costs one deleted entry and a second download, after which loading succeeds.
  fallimenti[kEmbeddingModelName] = 1;
  auto m = scarica(cartella());
  EXPECT_TRUE(m.embeddingModel);
  EXPECT_EQ(hub->cancellazioniVoci, 1);
  EXPECT_EQ(hub->scaricamenti, 2);

  // Now the load after the recovery fails too, and that error reaches the caller. The hub's
  // counters keep running through the test, hence the second deletion and the saved listing count.
  fallimenti[kEmbeddingModelName] = 2;
  int elenchiPrima = hub->elenchi;
  EXPECT_THROW(scarica(cartella()), std::runtime_error);
  EXPECT_EQ(hub->cancellazioniVoci, 2);
  EXPECT_GT(hub->elenchi, elenchiPrima);  // the size diagnosis listed the repository

  // A cancelled second attempt fails without a diagnosis.
  fallimenti[kEmbeddingModelName] = 2;
  int chiamate = 0;
  erroreDiCarico = nullptr;
  // The fixture's models are let go before replacements are added under the same keys.
  registrazioni.clear();
  mlcore::InProcessModel e = embedding(nullptr);
  e.onLoad = [&](const mlcore::ModelConfiguration&) {
    // The first load fails as damaged and starts the recovery; the second, after the fresh
    // download, is cancelled.
    if (chiamate++ == 0) throw std::runtime_error("damaged graph");
    throw fondamenta::Annullato();
  };
  mlcore::InProcessModel s = segmentazione(nullptr);
  registrazioni.push_back(mlcore::InProcessRegistry::shared().add("scarica-" + kEmbeddingModelName, std::move(e)));
  registrazioni.push_back(mlcore::InProcessRegistry::shared().add("scarica-" + kSegmentationModelName, std::move(s)));
  elenchiPrima = hub->elenchi;
  EXPECT_THROW(scarica(cartella()), fondamenta::Annullato);
  // The deletion belongs to the recovery and has already happened when the cancellation arrives.
  // What must be absent is the repository listing checked next.
  EXPECT_EQ(hub->cancellazioniVoci, 3);
  EXPECT_EQ(hub->elenchi, elenchiPrima);
}

TEST_F(Scaricamento, OfflineAndTransientFailuresKeepTheCacheAndDoNotRetry) {
  hub->offline = true;
  // The cache is empty, so being offline leaves nothing to load and the call must fail without
  // trying the network.
  EXPECT_ANY_THROW(scarica(cartella()));
  EXPECT_EQ(hub->scaricamenti, 0);
  hub->offline = false;

  hub->erroreScaricamento = std::make_exception_ptr(prova::ErroreTransitorio());
  EXPECT_THROW(scarica(cartella()), prova::ErroreTransitorio);
  // A passing network error says nothing about the cached files, so there is one attempt and no
  // deletion.
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_EQ(hub->cancellazioniVoci + hub->cancellazioniCartella, 0);
}

TEST_F(Scaricamento, ARepositoryOfCoreMlBundlesOnlyIsRefusedBeforeAnyDownload) {
  // What remains is coremldata.bin, without the graph this platform loads.
  for (const auto& nome : {kSegmentationModelName, kEmbeddingModelName})
    hub->repository[Repo::diarizer].erase(nome + "/model.onnx");
  try {
    scarica(cartella());
    FAIL();
  } catch (const mlcore::DomainError& e) {
    EXPECT_EQ(e.code(), mlcore::unsupportedPlatform);
    // The error asks for the cache to be kept, since downloading the same repository again would
    // change nothing.
    EXPECT_TRUE(e.preservesCache());
  }
  EXPECT_EQ(hub->scaricamenti, 0);
  EXPECT_TRUE(unita.empty());
}

TEST_F(Scaricamento, WithoutAFolderTheDefaultOne) {
  std::optional<std::string> prima;
  if (const char* v = std::getenv("XDG_DATA_HOME")) prima = v;
  ::setenv("XDG_DATA_HOME", (radice / "dati").c_str(), 1);
  // Built after XDG_DATA_HOME has changed, because the default directory is derived from it. The
  // hub is rooted one level up, at the folder that holds the model folders.
  hub = std::make_unique<prova::HubScritto>(DiarizerModels::defaultModelsDirectory().parent_path());
  for (const auto& nome : {kSegmentationModelName, kEmbeddingModelName}) {
    // The same keys as in SetUp, so the models registered there serve this hub as well.
    hub->repository[Repo::diarizer][nome + "/coremldata.bin"] = mlcore::bundleMarker("scarica-" + nome);
    hub->repository[Repo::diarizer][nome + "/model.onnx"] = "grafo";
  }
  auto m = scarica(std::nullopt);
  EXPECT_TRUE(m.segmentationModel);
  EXPECT_EQ(DiarizerModels::defaultModelsDirectory(), radice / "dati" / "Sonetrakit" / "Models" / "speaker-diarization");
  EXPECT_TRUE(fs::exists(DiarizerModels::defaultModelsDirectory() / kSegmentationModelName / "coremldata.bin"));
  if (prima) ::setenv("XDG_DATA_HOME", prima->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

// Both entry points are called without a folder and must fail alike, which shows that they resolve
// the same default location.
TEST(DiarizerModelsHub, OfflineWithAnEmptyCacheBothFormsUseTheDefaultFolderAndAskNothing) {
  auto radice = prova::cartellaDiProva("diarizer-hub");
  std::optional<std::string> prima;
  if (const char* v = std::getenv("XDG_DATA_HOME")) prima = v;
  ::setenv("XDG_DATA_HOME", radice.c_str(), 1);
  // Offline mode is a shared switch on ModelHub, so it is turned off again before the checks.
  ModelHub::setOfflineMode(true);
  // Turns a call into its error text so that two calls can be compared. If nothing is thrown, the
  // fallback text fails the searches below.
  auto errore = [](auto crea) {
    try {
      prova::esegui(crea);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("nessun errore");
  };
  auto a = errore([] { return DiarizerModels::downloadIfNeeded(); });
  auto b = errore([] { return DiarizerModels::loadFrom(); });
  ModelHub::setOfflineMode(false);
  if (prima) ::setenv("XDG_DATA_HOME", prima->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(a, b);
  // The message must name the folder and a missing bundle, so that a user can tell which files to
  // supply.
  EXPECT_NE(a.find("speaker-diarization"), std::string::npos) << a;
  EXPECT_NE(a.find("pyannote_segmentation.mlmodelc"), std::string::npos) << a;
  fs::remove_all(radice);
}

}  // namespace
}  // namespace sonetrakit
