/*
 * Checks how a Parakeet model set described by a config struct is downloaded, loaded and
 * recovered, against a scripted hub and in-process models. SetUp fills the hub with bundles whose
 * load callbacks record the configuration and fail on demand. The helpers carica and scarica then
 * run the load and download paths on one folder, and the tests read the hub's counters, the log
 * and the folder to see what happened. The vocabulary is written straight into that folder rather
 * than the hub, so deleting too much during recovery shows up as a lost file.
 */
#include <gtest/gtest.h>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Tdt/ParakeetLanguageModels.hpp"
#include "tests/Sonetrakit/Loading/HubScritto.hpp"

using sonetrakit::AsrModelsError;
using sonetrakit::ParakeetLanguageModelConfig;
using sonetrakit::ParakeetLanguageModels;
using sonetrakit::Repo;
using sonetrakit::prova::HubScritto;
namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

// A language as a user of the package would describe it.
struct Italiano {
  static constexpr int blankId = 1024;
  // Borrows an existing repository, so the folder name and the required model names come from it,
  // while the file names below are the language's own.
  static constexpr Repo repo = Repo::parakeetV2;
  static inline const std::string displayName = "Parakeet IT";
  static inline const std::string logCategory = "ParakeetIT";
  static inline const std::string preprocessorFileName = "Pre.mlmodelc";
  static inline const std::string encoderFileName = "EncInt8.mlmodelc";
  static inline const std::string decoderFileName = "Dec.mlmodelc";
  static inline const std::string vocabularyFileName = "vocab_it.json";
  // Optional, as is the fp32 encoder name below; the encoder choice has to cope when that one is
  // empty.
  static inline const std::optional<std::string> jointFileName = "Joint.mlmodelc";
  static constexpr bool hasEncoderVariants = true;
  static inline const std::optional<std::string> fp32EncoderFileName = "EncFp32.mlmodelc";
};

// Holds both encoders, although a load uses only one of them.
const std::vector<std::string> tuttiModelli{"Pre.mlmodelc", "EncInt8.mlmodelc", "EncFp32.mlmodelc", "Dec.mlmodelc",
                                            "Joint.mlmodelc"};

class Parakeet : public ::testing::Test {
 protected:
  void SetUp() override {
    radice = sonetrakit::prova::cartellaDiProva("parakeet");
    hub = std::make_unique<HubScritto>(radice);
    // The repository's own required models too: the Linux-form gate checks them.
    auto nomi = sonetrakit::ModelNames::requiredModelNames(Repo::parakeetV2, std::nullopt);
    nomi.insert(tuttiModelli.begin(), tuttiModelli.end());
    for (const auto& nome : nomi) {
      mlcore::InProcessModel m;
      const auto chiave = "parakeet-" + nome;
      // Records the configuration before it may throw, so failed loads are counted too. The
      // counter goes down per model, not per set: with guasti at 1, the first model to load fails
      // and the next attempt goes through.
      m.onLoad = [this, chiave](const mlcore::ModelConfiguration& c) {
        configurazioni.push_back(c);
        if (guasti > 0) {
          --guasti;
          throw std::runtime_error("grafo danneggiato");
        }
      };
      registrazioni.push_back(mlcore::InProcessRegistry::shared().add(chiave, std::move(m)));
      // A bundle is two files here: the marker that leads to the registered model and the graph
      // file. Taking the graph file away is how a test below turns it into a bundle this platform
      // can't run.
      hub->repository[Repo::parakeetV2][nome + "/coremldata.bin"] = mlcore::bundleMarker(chiave);
      hub->repository[Repo::parakeetV2][nome + "/model.onnx"] = "grafo";
    }
    // The user's set brings its vocabulary beside the models.
    sonetrakit::prova::scriviFile(cartella() / "vocab_it.json", R"(["<unk>", "\u2581ciao", "a"])");
    precedente = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente);
    fs::remove_all(radice);
  }
  fs::path cartella() const { return radice / sonetrakit::folderName(Repo::parakeetV2); }
  // Loads from the same folder that scarica fills, so a test can prepare the cache first and then
  // watch what a load does with it.
  ParakeetLanguageModels carica(bool int8 = true) {
    return sonetrakit::prova::esegui([&] {
      return ParakeetLanguageModels::load(*hub, ParakeetLanguageModelConfig::of<Italiano>(), cartella(),
                                          std::nullopt, int8);
    });
  }
  // Mind the order: forza comes first here, but download takes tutti before forza.
  fs::path scarica(bool forza, bool tutti = false) {
    return sonetrakit::prova::esegui([&] {
      return ParakeetLanguageModels::download(*hub, ParakeetLanguageModelConfig::of<Italiano>(), cartella(), true,
                                              tutti, forza);
    });
  }

  fs::path radice;
  std::unique_ptr<HubScritto> hub;
  std::vector<mlcore::InProcessRegistry::Registration> registrazioni;
  std::vector<mlcore::ModelConfiguration> configurazioni;
  // Number of model loads still to fail; each failure uses up one.
  int guasti = 0;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;
};

}  // namespace

TEST_F(Parakeet, LoadsTheSetWithItsVocabularyAndChosenEncoder) {
  // Makes the fp32 bundle incomplete in the hub, so the load succeeds only if it doesn't ask for
  // the encoder that wasn't chosen.
  hub->repository[Repo::parakeetV2].erase("EncFp32.mlmodelc/coremldata.bin");
  const auto s = carica();
  EXPECT_TRUE(s.preprocessor && s.encoder && s.decoder && s.joint);
  EXPECT_EQ(s.vocabulary, (std::map<int, std::string>{{0, "<unk>"}, {1, "\u2581ciao"}, {2, "a"}}));
  EXPECT_EQ(s.blankId, 1024);
  EXPECT_EQ(s.configuration.computeUnits, mlcore::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(s.configuration.allowLowPrecisionAccumulationOnGPU);
  // Four loads: preprocessor, the one chosen encoder, decoder and joint. A fifth would mean that
  // the other encoder was loaded as well.
  EXPECT_EQ(configurazioni.size(), 4u);
  EXPECT_TRUE(registro->contiene("Loaded preprocessor, encoder (int8), decoder, and joint"));
  EXPECT_TRUE(registro->contiene("Successfully loaded Parakeet IT models with 3 tokens"));
  EXPECT_FALSE(fs::exists(cartella() / "EncFp32.mlmodelc"));
}

// The fp32 file is used only if variants exist and a name is given; otherwise the int8 file is the
// fallback. The label looks at the variants alone, so it still says fp32 after falling back to the
// int8 file.
TEST_F(Parakeet, EncoderChoice) {
  auto c = ParakeetLanguageModelConfig::of<Italiano>();
  EXPECT_EQ(c.chosenEncoder(true), "EncInt8.mlmodelc");
  EXPECT_EQ(c.chosenEncoder(false), "EncFp32.mlmodelc");
  EXPECT_EQ(c.encoderLabel(false), "fp32");
  c.fp32EncoderFileName.reset();
  EXPECT_EQ(c.chosenEncoder(false), "EncInt8.mlmodelc");
  EXPECT_EQ(c.encoderLabel(false), "fp32");
  c.hasEncoderVariants = false;
  c.fp32EncoderFileName = "EncFp32.mlmodelc";
  EXPECT_EQ(c.chosenEncoder(false), "EncInt8.mlmodelc");
  EXPECT_EQ(c.encoderLabel(false), "default");
}

TEST_F(Parakeet, AFailedFirstLoadDeletesOnlyTheListedModelsAndTriesOnceMore) {
  scarica(false);
  // One failure breaks the first attempt only; the retry finds the counter at 0 and succeeds.
  guasti = 1;
  carica();
  EXPECT_EQ(hub->cancellazioniVoci, 1);
  EXPECT_TRUE(registro->contiene("First load failed: "));
  EXPECT_TRUE(registro->contiene(
      "Deleting Pre.mlmodelc, EncInt8.mlmodelc, Dec.mlmodelc, Joint.mlmodelc and re-downloading\u2026"));
  // Recovery must not clear the whole folder: the vocabulary was put there by hand, and a new
  // download of the models wouldn't bring it back.
  EXPECT_TRUE(fs::exists(cartella() / "vocab_it.json"));
  // A second failure is thrown after the size diagnosis; never a third attempt.
  guasti = 100;
  // Taken just before the second run, so the check below sees only the listings that this run
  // makes.
  const int elenchi = hub->elenchi;
  EXPECT_THROW(carica(), std::runtime_error);
  // The total since the start: one deletion from the first load and one from this one.
  EXPECT_EQ(hub->cancellazioniVoci, 2);
  EXPECT_EQ(hub->elenchi, elenchi + 1);
}

TEST_F(Parakeet, CacheKeptWhenOfflineOrTransientOrOnABundleThisPlatformCannotRun) {
  scarica(false);
  hub->offline = true;
  // A single failure is enough to prove that there's no retry: a second attempt would find the
  // counter at 0, succeed, and break the expected throw. It also leaves no failure over for the
  // second half of the test.
  guasti = 1;
  EXPECT_THROW(carica(), std::runtime_error);
  EXPECT_TRUE(registro->contiene("Offline mode: load failed and re-download blocked. grafo danneggiato"));
  hub->offline = false;
  // A compiled bundle of the other platform: refused with the model layer's text, cache untouched.
  fs::remove(cartella() / "Dec.mlmodelc" / "model.onnx");
  // With the graph file gone and a marker that names no registered model, the bundle itself causes
  // the failure.
  sonetrakit::prova::scriviFile(cartella() / "Dec.mlmodelc" / "coremldata.bin", "bundle nativo");
  try {
    carica();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(fondamenta::descrizioneDi(std::current_exception()),
              mlcore::unsupportedPlatformText(cartella() / "Dec.mlmodelc"));
  }
  // Covers both halves: neither the offline failure nor the refused bundle may delete anything.
  EXPECT_EQ(hub->cancellazioniVoci, 0);
  EXPECT_TRUE(fs::exists(cartella() / "Dec.mlmodelc" / "coremldata.bin"));
}

TEST_F(Parakeet, DownloadSkipsAPresentSetAndForceStartsOver) {
  EXPECT_EQ(scarica(false, true), cartella());
  EXPECT_TRUE(fs::exists(cartella() / "EncFp32.mlmodelc"));
  EXPECT_TRUE(registro->contiene("Successfully downloaded Parakeet IT models"));
  const int prima = hub->scaricamenti;
  // The first download's success message has to go, or the check that it's absent would fail.
  registro->svuota();
  scarica(false);
  EXPECT_EQ(hub->scaricamenti, prima);
  EXPECT_TRUE(registro->contiene("Parakeet IT models already present at: "));
  EXPECT_FALSE(registro->contiene("Successfully downloaded"));
  // A file that belongs to no model: it disappears only if forcing clears the folder rather than
  // the listed bundles.
  sonetrakit::prova::scriviFile(cartella() / "extra.txt", "x");
  scarica(true);
  EXPECT_FALSE(fs::exists(cartella() / "extra.txt"));
  EXPECT_GT(hub->scaricamenti, prima);
}

TEST_F(Parakeet, ModelsExistWithEitherEncoder) {
  const auto c = ParakeetLanguageModelConfig::of<Italiano>();
  // Plain files with a dummy byte stand where bundles would be, so the check must go by path and
  // not look inside. The int8 encoder is left out at first to show that fp32 alone is enough.
  for (const char* f : {"Pre.mlmodelc", "Dec.mlmodelc", "Joint.mlmodelc", "vocab_it.json", "EncFp32.mlmodelc"})
    sonetrakit::prova::scriviFile(cartella() / f, "x");
  EXPECT_TRUE(ParakeetLanguageModels::modelsExist(c, cartella()));
  fs::remove(cartella() / "EncFp32.mlmodelc");
  EXPECT_FALSE(ParakeetLanguageModels::modelsExist(c, cartella()));
  sonetrakit::prova::scriviFile(cartella() / "EncInt8.mlmodelc", "x");
  EXPECT_TRUE(ParakeetLanguageModels::modelsExist(c, cartella()));
  fs::remove(cartella() / "vocab_it.json");
  EXPECT_FALSE(ParakeetLanguageModels::modelsExist(c, cartella()));
}

TEST_F(Parakeet, VocabularyForms) {
  const auto c = ParakeetLanguageModelConfig::of<Italiano>();
  using V = std::map<int, std::string>;
  // An empty optional means that loading must throw. Array positions become ids; object keys are
  // read as signed numbers, so "+1" is 1 and "-2" stays negative, while a key such as "x" is
  // skipped. One value that isn't a string rejects the whole file, but an empty array is a valid,
  // empty vocabulary.
  const std::vector<std::pair<std::string, std::optional<V>>> casi{
      {R"(["a","b"])", V{{0, "a"}, {1, "b"}}},
      {R"({"0":"a","+1":"b","x":"c","-2":"d"})", V{{0, "a"}, {1, "b"}, {-2, "d"}}},
      {R"(["a",3])", std::nullopt},
      {R"({"0":1})", std::nullopt},
      {R"(not json)", std::nullopt},
      {R"("testo")", std::nullopt},
      {R"([])", V{}},
  };
  for (const auto& [testo, atteso] : casi) {
    sonetrakit::prova::scriviFile(cartella() / "vocab_it.json", testo);
    if (atteso) {
      EXPECT_EQ(ParakeetLanguageModels::loadVocabulary(cartella(), c), *atteso) << testo;
    } else {
      try {
        ParakeetLanguageModels::loadVocabulary(cartella(), c);
        // Records the failure without leaving the test, so the remaining forms are still tried.
        ADD_FAILURE() << testo;
      } catch (const AsrModelsError& e) {
        EXPECT_EQ(e.kind(), AsrModelsError::Kind::loadingFailed);
        EXPECT_EQ(e.descrizione(), "Failed to load ASR models: Failed to parse vocab.json - expected array or dictionary format");
      }
    }
  }
  // A missing file is a different kind of error from one that can't be parsed.
  fs::remove(cartella() / "vocab_it.json");
  try {
    ParakeetLanguageModels::loadVocabulary(cartella(), c);
    FAIL();
  } catch (const AsrModelsError& e) {
    EXPECT_EQ(e.kind(), AsrModelsError::Kind::modelNotFound);
    // The error names vocab.json although the config uses another file name; the path in url is
    // the one that was really looked up.
    EXPECT_EQ(e.name(), "vocab.json");
    EXPECT_EQ(e.url(), cartella() / "vocab_it.json");
    EXPECT_EQ(e.descrizione(), "ASR model 'vocab.json' not found at: " + (cartella() / "vocab_it.json").string());
  }
}
