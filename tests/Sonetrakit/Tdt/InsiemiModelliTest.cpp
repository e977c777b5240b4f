// The offline model sets: per-version values, download with the revision
// marker and the vocabulary fetched on its own, loading with per-network
// compute units and the encoder ladder, and the errors of bad inputs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Tdt/AsrModels.hpp"
#include "tests/Sonetrakit/Loading/HubScritto.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;
namespace AMV = AsrModelVersions;
using prova::HubScritto;
using V = AsrModelVersion;
using P = ParakeetEncoderPrecision;
using CU = mlc::ComputeUnits;

// Each row fixes what the version tables answer for one model version. The checks don't stop the
// loop, and the trace adds the version's name, so one run shows each row that disagrees.
TEST(VersioniModelli, ValoriPerVersione) {
  // In order: the version, its repository, the blank token's id, the decoder layers, the encoder's
  // hidden size, whether the encoder is fused, whether it belongs to the v3 family, the network
  // names needed at int8, and the vocabulary's file name.
  struct Caso {
    V v;
    Repo repo;
    int blank, strati, nascosto;
    bool fuso, v3;
    NameSet richiesti;
    std::string vocabolario;
  };
  const NameSet v3Nomi{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"};
  // The tdtCtc110m row names three networks and no Encoder: its encoder is fused, which is also
  // why usesSplitFrontend must be false for that row alone.
  for (const auto& c : std::vector<Caso>{
           {V::v2, Repo::parakeetV2, 1024, 2, 1024, false, false, AsrModels::v2RequiredModelNames(),
            "parakeet_vocab.json"},
           {V::v3, Repo::parakeetV3, 8192, 2, 1024, false, true, v3Nomi, "parakeet_vocab.json"},
           {V::tarsil25, Repo::tarsil25, 8192, 2, 1024, false, true, v3Nomi, "parakeet_vocab.json"},
           {V::vask3Clean, Repo::vask3Clean, 8192, 2, 1024, false, true, v3Nomi, "parakeet_vocab.json"},
           {V::tdtCtc110m, Repo::parakeetTdtCtc110m, 1024, 1, 512, true, false,
            {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}, "parakeet_vocab.json"},
           {V::tdtJa, Repo::parakeetJa, 3072, 2, 1024, false, false,
            {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}, "vocab.json"},
       }) {
    SCOPED_TRACE(caseName(c.v));
    EXPECT_EQ(AMV::repo(c.v), c.repo);
    EXPECT_EQ(AMV::blankId(c.v), c.blank);
    EXPECT_EQ(AMV::decoderLayers(c.v), c.strati);
    EXPECT_EQ(AMV::encoderHiddenSize(c.v), c.nascosto);
    EXPECT_EQ(AMV::hasFusedEncoder(c.v), c.fuso);
    EXPECT_EQ(isV3Family(c.v), c.v3);
    EXPECT_EQ(AMV::requiredModelNames(c.v, P::int8), c.richiesti);
    EXPECT_EQ(AMV::vocabularyFileName(c.v), c.vocabolario);
    // Of these rows only v3 has an int4 variant; the others must answer with nothing rather than
    // the name of a variant they don't have.
    EXPECT_EQ(AMV::variant(c.v, P::int4), c.v == V::v3 ? std::optional<std::string>("int4") : std::nullopt);
    // Only the version is set and no network is loaded, so the answer has to come from the version
    // itself.
    AsrModels m;
    m.version = c.v;
    EXPECT_EQ(m.usesSplitFrontend(), !c.fuso);
  }
  // At int4 only the encoder's name changes for v3. Ultra, checked next, keeps the plain v3 names
  // even when int4 is asked for.
  EXPECT_EQ(AMV::requiredModelNames(V::v3, P::int4),
            (NameSet{"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}));
  EXPECT_EQ(AMV::requiredModelNames(V::ultra, P::int4), v3Nomi);
  EXPECT_EQ(AMV::defaultRevision(V::tarsil25), "a042ef89966d289df295709b58ffdabb50bd2510");
  EXPECT_EQ(AMV::localFolderName(V::vask3), "vask-3.0");
  for (auto v : AMV::all()) EXPECT_NO_THROW(AMV::checkOSSupport(v));
}

TEST(VersioniModelli, UnitaDelEncoderEVersioneDellaCartella) {
  // base is the unit setting of the general configuration, scelta an explicit choice for the
  // encoder, which may be absent.
  struct Unita {
    V v;
    CU base;
    std::optional<CU> scelta;
    std::optional<CU> attesa;  // none: refused
  };
  // An explicit choice wins over the base for ultra, and v3 without one keeps its base. Without a
  // choice tarsil25 turns cpuAndNeuralEngine and all into cpuAndGPU but leaves cpuOnly alone; an
  // explicit choice that includes the neural engine is refused, not silently replaced, even when
  // the base is cpuOnly.
  for (const auto& c : std::vector<Unita>{{V::ultra, CU::cpuAndNeuralEngine, CU::cpuAndGPU, CU::cpuAndGPU},
                                          {V::v3, CU::cpuAndNeuralEngine, std::nullopt, CU::cpuAndNeuralEngine},
                                          {V::tarsil25, CU::cpuAndNeuralEngine, std::nullopt, CU::cpuAndGPU},
                                          {V::tarsil25, CU::all, std::nullopt, CU::cpuAndGPU},
                                          {V::tarsil25, CU::cpuOnly, std::nullopt, CU::cpuOnly},
                                          {V::tarsil25, CU::cpuOnly, CU::all, std::nullopt},
                                          {V::tarsil25, CU::cpuOnly, CU::cpuAndNeuralEngine, std::nullopt}}) {
    SCOPED_TRACE(caseName(c.v) + " " + AsrModels::computeUnitsName(c.base));
    if (c.attesa) {
      EXPECT_EQ(AsrModels::resolveEncoderComputeUnits(c.v, c.base, c.scelta), *c.attesa);
    } else {
      // If the call returns, ADD_FAILURE records the row and the loop goes on. An exception of
      // another type isn't caught here and fails the test as a whole.
      try {
        AsrModels::resolveEncoderComputeUnits(c.v, c.base, c.scelta);
        ADD_FAILURE() << "accepted";
      } catch (const AsrModelsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to load ASR models: Tarsil-2.5 supports the GPU encoder or CPU-only diagnostics; ANE "
                  "encoder parity is not validated. Use encoderComputeUnits: .cpuAndGPU.");
      }
    }
  }
  struct Cartella {
    const char* percorso;
    std::optional<V> attesa;
  };
  // The rows cover letter case, text after the name, and a match in a parent folder. The clean row
  // also needs the longer name to win: "vask-3.0" is contained in "vask-3.0-clean-extra" too, so
  // testing the short name first would give vask3.
  for (const auto& c : std::vector<Cartella>{{"/m/TARSIL-2.5", V::tarsil25},
                                             {"/m/vask-3.0-clean-extra", V::vask3Clean},
                                             {"/m/tarsil-2.5x", V::tarsil25},
                                             {"/m/parakeet-tdt-0.6b-v2/sub", V::v2},
                                             {"/m/altro", std::nullopt}}) {
    SCOPED_TRACE(c.percorso);
    EXPECT_EQ(AsrModels::inferVersion(c.percorso), c.attesa);
  }
  ::unsetenv("CI");
  // Environment variables belong to the whole process: CI is cleared before this call, set before
  // the next two, and cleared again at the end so that later tests don't inherit it.
  EXPECT_EQ(AsrModels::optimizedConfiguration(false).computeUnits, CU::cpuAndNeuralEngine);
  ::setenv("CI", "", 1);
  EXPECT_EQ(AsrModels::optimizedConfiguration(true).computeUnits, CU::cpuOnly);
  EXPECT_TRUE(AsrModels::optimizedConfiguration(true).allowLowPrecisionAccumulationOnGPU);
  ::unsetenv("CI");
}

// A models root with the hub's files of one version as in-process bundles.
class InsiemiModelli : public ::testing::Test {
 protected:
  // The folder comes first because the hub is built on it. The log destination is swapped for one
  // in memory, which the tests search for messages, and the previous one is kept for TearDown.
  void SetUp() override {
    radice = prova::cartellaDiProva("insiemi-modelli");
    hub = std::make_unique<HubScritto>(radice);
    precedente = fondamenta::installaDestinazioneRegistro(registro);
    ModelRegistry::setBaseURL("http://hub.prova");
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente);
    fs::remove_all(radice);
  }
  // Publishes the version's networks; the encoder may carry ladder functions.
  void pubblica(V v, std::map<std::string, mlc::InProcessModel> funzioni = {}) {
    // The names for all three precisions are joined in one set, so a test can load any of them
    // after one publication. For v3 this puts Encoder_v2 and EncoderInt4 beside Encoder; names
    // shared between precisions appear once.
    NameSet nomi = AMV::requiredModelNames(v, P::int8);
    for (auto p : {P::int8V2, P::int4}) {
      auto n = AMV::requiredModelNames(v, p);
      nomi.insert(n.begin(), n.end());
    }
    for (const auto& nome : nomi) {
      mlc::InProcessModel m;
      // The key holds both version and network name, so two networks don't collide in the shared
      // registry. The same key goes into the bundle marker below, which ties the files on the hub
      // to the registered model.
      const auto chiave = "insiemi-" + caseName(v) + "-" + nome;
      if (nome.starts_with("Encoder")) {
        mlc::FeatureDescription mel;
        mel.name = "mel";
        mel.shape = {1, 128, 1501};
        m.description.inputs.push_back(mel);
      }
      // Records each load in order, with its compute units; a ladder function shows up as
      // "Encoder.mlmodelc/enc_10000ms". The name is captured by value because the hook runs long
      // after this loop has ended, while this requires the fixture to be alive.
      m.onLoad = [this, nome](const mlc::ModelConfiguration& c) {
        caricamenti.emplace_back(nome + (c.functionName ? "/" + *c.functionName : ""), c.computeUnits);
      };
      if (nome.starts_with("Encoder")) {
        m.functions = funzioni;
        // The functions get the same hook as the base model, and it tells them apart by
        // functionName. This must happen before m is moved into the registry.
        for (auto& [_, f] : m.functions) f.onLoad = m.onLoad;
      }
      registrazioni.push_back(mlc::InProcessRegistry::shared().add(chiave, std::move(m)));
      hub->repository[AMV::repo(v)][nome + "/coremldata.bin"] = mlc::bundleMarker(chiave);
      hub->repository[AMV::repo(v)][nome + "/model.onnx"] = "grafo";
    }
    vocabolario(v, R"(["<unk>", "\u2581ciao", "a"])");
  }
  // The key must equal, character by character, the address the download asks for, so repository
  // path, revision and file name come from the same tables the code under test uses. A later call
  // for the same version replaces the text.
  void vocabolario(V v, std::string testo) {
    hub->fileDiretti["http://hub.prova/" + remotePath(AMV::repo(v)) + "/resolve/" +
                     ModelRegistry::resolveRevision(remotePath(AMV::repo(v)), AMV::defaultRevision(v)) + "/" +
                     AMV::vocabularyFileName(v)] = std::move(testo);
  }
  fs::path cartella(V v) const { return radice / AMV::localFolderName(v); }
  // Without dir the version's own folder is used. The precision is always int8 here; tests that
  // need another one go through carica.
  fs::path scarica(V v, bool forza, std::optional<fs::path> dir = std::nullopt) {
    return prova::esegui([&] {
      return AsrModels::download(*hub, dir.value_or(cartella(v)), forza, v, P::int8, std::nullopt);
    });
  }
  // Takes the whole road, download check and then load, so caricamenti can hold the loads of both
  // steps.
  AsrModels carica(V v, P p = P::int8, std::optional<CU> encoder = std::nullopt) {
    return prova::esegui([&] { return AsrModels::downloadAndLoad(*hub, cartella(v), std::nullopt, v, p, encoder); });
  }

  fs::path radice;
  std::unique_ptr<HubScritto> hub;
  std::vector<mlc::InProcessRegistry::Registration> registrazioni;
  // Network name and compute units, in load order. It grows across calls, so tests clear it, or
  // look only at its tail, to judge a single step.
  std::vector<std::pair<std::string, CU>> caricamenti;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  // Held only so that TearDown can put it back; otherwise later tests would go on logging into
  // this fixture's memory.
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;
};

TEST_F(InsiemiModelli, ScaricaUnaVoltaPoiUsaLaCartellaMarcata) {
  pubblica(V::vask3);
  EXPECT_EQ(scarica(V::vask3, false), cartella(V::vask3));
  // Each network loaded once to prove it loads, with the plan's compute units.
  EXPECT_EQ(caricamenti, (std::vector<std::pair<std::string, CU>>{{"Preprocessor.mlmodelc", CU::cpuOnly},
                                                                  {"Encoder.mlmodelc", CU::cpuAndNeuralEngine},
                                                                  {"Decoder.mlmodelc", CU::cpuAndNeuralEngine},
                                                                  {"JointDecisionv3.mlmodelc", CU::cpuAndNeuralEngine}}));
  // The vocabulary came from the repository's root address, without its sub-folder.
  EXPECT_EQ(hub->indirizziChiesti,
            (std::vector<std::string>{"http://hub.prova/SonetraLabs/vask-3.0-coreml/resolve/main/parakeet_vocab.json"}));
  EXPECT_TRUE(fs::exists(cartella(V::vask3) / "parakeet_vocab.json"));
  // The text is 28 bytes long, which in whole kilobytes is 0.
  EXPECT_TRUE(registro->contiene("Downloaded vocabulary parakeet_vocab.json (0 KB)"));
  EXPECT_TRUE(AsrModels::modelsExist(cartella(V::vask3), V::vask3));
  // A second call reads the marker and finds everything: no network, no load.
  const auto scaricamenti = hub->scaricamenti;
  // Cleared after the first download, so that what is left below belongs to the second call alone.
  // The list of addresses isn't cleared, hence the expected size of 1 rather than 0.
  caricamenti.clear();
  scarica(V::vask3, false);
  EXPECT_EQ(hub->scaricamenti, scaricamenti);
  EXPECT_TRUE(caricamenti.empty());
  EXPECT_EQ(hub->indirizziChiesti.size(), 1u);
  EXPECT_TRUE(registro->contiene("ASR models already present at: " + cartella(V::vask3).string()));
}

// With the networks already in place, a missing marker is accepted as it is, while a readable
// marker that names another revision forces a new download.
TEST_F(InsiemiModelli, IlMarcatoreDecideSeScaricare) {
  pubblica(V::ultra);
  scarica(V::ultra, false);
  struct Caso {
    const char* marcatore;  // nullptr: removed, or a folder in its place
    // Whether a new download is expected; it shows as four loads, one for each network of the set,
    // against none when the folder is accepted.
    bool scarica;
    bool cartella = false;
  };
  // Each case writes or removes the marker itself, so it doesn't depend on what the previous one
  // left. The line break after "main" must not count as a difference, and bytes that aren't valid
  // text are still a readable marker, so they differ.
  const auto marcatore = cartella(V::ultra) / ".sonetrakit-revision";
  // A marker that can't be read counts as missing (a folder: unreadable even as root).
  for (const auto& c : std::vector<Caso>{
           {"main\n", false}, {nullptr, false}, {"altra", true}, {"\xff\xfe", true}, {nullptr, false, true}}) {
    SCOPED_TRACE(c.marcatore ? c.marcatore : c.cartella ? "(folder)" : "(none)");
    if (c.marcatore)
      prova::scriviFile(marcatore, c.marcatore);
    else
      fs::remove(marcatore);
    // The regular file has to be gone by now: create_directory makes no folder where a file
    // already stands.
    if (c.cartella) fs::create_directory(marcatore);
    caricamenti.clear();
    scarica(V::ultra, false);
    EXPECT_EQ(caricamenti.size(), c.scarica ? 4u : 0u);
  }
}

// A forced download removes only the version's own folder: the caller's
// folder may be the shared models root, which holds other models too.
TEST_F(InsiemiModelli, ForzareRimuoveSoloLaCartellaDellaVersione) {
  pubblica(V::ultra);
  scarica(V::ultra, false);
  prova::scriviFile(radice / "altro-modello" / "pesi.bin", "vicino");
  prova::scriviFile(cartella(V::ultra) / "avanzo.tmp", "x");
  // The caller names a folder beside the version's (here the root's own child
  // "condivisa"): its parent is the models root.
  const auto condivisa = radice / "condivisa";
  prova::scriviFile(condivisa / "note.txt", "dell'utente");
  caricamenti.clear();
  // The call is given condivisa and returns it, yet the networks go to the version's folder beside
  // it. The checks below look at both places.
  EXPECT_EQ(scarica(V::ultra, true, condivisa), condivisa);
  EXPECT_EQ(caricamenti.size(), 4u);
  // The leftover isn't part of the set, so its absence shows that the folder was removed whole and
  // not just written over.
  EXPECT_FALSE(fs::exists(cartella(V::ultra) / "avanzo.tmp"));
  EXPECT_TRUE(fs::exists(cartella(V::ultra) / "parakeet_vocab.json"));
  EXPECT_EQ(fondamenta::FileAtomico::leggi(radice / "altro-modello" / "pesi.bin"), "vicino");
  EXPECT_EQ(fondamenta::FileAtomico::leggi(condivisa / "note.txt"), "dell'utente");
}

TEST_F(InsiemiModelli, CaricaConUnitaPerReteEScalaDelEncoder) {
  // Functions of the encoder: 15 s is the base model itself (1501 mel frames),
  // 10 s is loaded, a name outside the rule is skipped.
  std::map<std::string, mlc::InProcessModel> funzioni;
  // The milliseconds in the name give the rung's length. With a mel frame every 10 ms plus one,
  // 10000 ms makes 1001 frames and 15000 ms makes 1501, the length of the base model's input.
  for (const char* nome : {"enc_15000ms", "enc_10000ms", "altro"}) {
    mlc::InProcessModel f;
    mlc::FeatureDescription mel;
    mel.name = "mel";
    mel.shape = {1, 128, 1001};
    f.description.inputs.push_back(mel);
    funzioni[nome] = f;
  }
  pubblica(V::v3, funzioni);
  const auto m = carica(V::v3, P::int8V2, CU::cpuAndGPU);
  ASSERT_TRUE(m.encoder && m.preprocessor && m.decoder && m.joint);
  EXPECT_FALSE(m.ctcHead);
  // Three tokens are enough here although v3's blank id is 8192: this way of loading doesn't ask
  // for a full vocabulary, unlike loadLocal.
  EXPECT_EQ(m.vocabulary, (std::map<int, std::string>{{0, "<unk>"}, {1, "\u2581ciao"}, {2, "a"}}));
  ASSERT_EQ(m.encoderLadder.size(), 2u);
  EXPECT_EQ(m.encoderLadder[0].seconds, 10.0);
  EXPECT_EQ(m.encoderLadder[0].melFrames, 1001);
  EXPECT_EQ(m.encoderLadder[1].seconds, 15.0);
  // The 15 s rung shares the encoder's pointer, so it costs no second load; that is why
  // enc_15000ms is absent from the loads listed below.
  EXPECT_EQ(m.encoderLadder[1].model, m.encoder);
  EXPECT_TRUE(registro->contiene("Loaded Preprocessor.mlmodelc with compute units: cpuOnly"));
  EXPECT_TRUE(registro->contiene("Loaded Encoder_v2.mlmodelc with compute units: cpuAndGPU"));
  EXPECT_TRUE(registro->contiene("Encoder ladder: 10.0 s, 15.0 s"));
  EXPECT_TRUE(registro->contiene("Successfully loaded all ASR models with optimized compute units"));
  // The load after the download: decoder and joint on the configuration's units.
  std::vector<std::pair<std::string, CU>> dopo(caricamenti.end() - 5, caricamenti.end());
  // Only the last five loads count, since the download's own trial loads come before them: four
  // networks and one ladder function. The explicit GPU choice reaches the encoder and its rung but
  // not the other networks.
  EXPECT_EQ(dopo, (std::vector<std::pair<std::string, CU>>{{"Preprocessor.mlmodelc", CU::cpuOnly},
                                                           {"Encoder_v2.mlmodelc", CU::cpuAndGPU},
                                                           {"Encoder_v2.mlmodelc/enc_10000ms", CU::cpuAndGPU},
                                                           {"Decoder.mlmodelc", CU::cpuAndNeuralEngine},
                                                           {"JointDecisionv3.mlmodelc", CU::cpuAndNeuralEngine}}));
}

// The shorter forms: v3 at int8 from a folder, a version from its default folder.
TEST_F(InsiemiModelli, FormeBrevi) {
  pubblica(V::v3);
  scarica(V::v3, false);
  // The folder is complete and marked by now; clearing the list leaves only the loads of the short
  // form.
  caricamenti.clear();
  const auto m = prova::esegui([&] { return AsrModels::load(*hub, cartella(V::v3), std::nullopt, std::nullopt); });
  EXPECT_EQ(m.version, V::v3);
  // The preprocessor loads first, so index 1 is the encoder. Its plain name proves int8, as the
  // other precisions use Encoder_v2 and EncoderInt4.
  EXPECT_EQ(caricamenti.at(1).first, "Encoder.mlmodelc");
  EXPECT_EQ(AsrModels::defaultCacheDirectory(V::ultra).filename(), "parakeet-ultra");
}

TEST_F(InsiemiModelli, VocabolariBuoniECattivi) {
  struct Caso {
    const char* testo;
    std::optional<std::map<int, std::string>> atteso;
    const char* errore;
  };
  // In an array the position is the id. In an object the key is: "+1" reads as 1, and "xy", no
  // number, is dropped without an error. Values that aren't strings give the format error, while a
  // bare number or broken JSON gives the parsing error.
  for (const auto& c : std::vector<Caso>{
           {R"(["a", "b", "c"])", std::map<int, std::string>{{0, "a"}, {1, "b"}, {2, "c"}}, nullptr},
           {R"({"0": "a", "+1": "b", "xy": "c"})", std::map<int, std::string>{{0, "a"}, {1, "b"}}, nullptr},
           {R"([1, 2])", std::nullopt, "Failed to load ASR models: Vocabulary file has unexpected format"},
           {R"({"0": 3})", std::nullopt, "Failed to load ASR models: Vocabulary file has unexpected format"},
           {R"(7)", std::nullopt, "Failed to load ASR models: Vocabulary parsing failed"},
           {R"(["a", )", std::nullopt, "Failed to load ASR models: Vocabulary parsing failed"},
       }) {
    SCOPED_TRACE(c.testo);
    const auto f = radice / "v.json";
    prova::scriviFile(f, c.testo);
    if (c.atteso) {
      EXPECT_EQ(AsrModels::parseVocabulary(f), *c.atteso);
    } else {
      try {
        AsrModels::parseVocabulary(f);
        ADD_FAILURE() << "accepted";
      } catch (const AsrModelsError& e) {
        EXPECT_EQ(std::string(e.what()), c.errore);
      }
    }
  }
  // A failure is also logged with the file's path, which the exception's text leaves out.
  EXPECT_TRUE(registro->contiene("Failed to load or parse vocabulary file at " + (radice / "v.json").string()));
  // A missing file is reported as a model not found, with name and path, and not as a parsing
  // failure.
  try {
    AsrModels::parseVocabulary(radice / "manca.json");
    ADD_FAILURE();
  } catch (const AsrModelsError& e) {
    EXPECT_EQ(std::string(e.what()), "ASR model 'manca.json' not found at: " + (radice / "manca.json").string());
  }
}

TEST_F(InsiemiModelli, CaricamentoLocaleVuoleOgniTokenPrimaDelBlank) {
  pubblica(V::v2);
  scarica(V::v2, false);
  std::string ids = "[";
  // v2's blank id is 1024, so ids 0 to 1023 are needed. The loop writes t0 to t1022, 1023 entries,
  // one too few. The closing bracket is left off so that the same text can be completed below.
  for (int i = 0; i < 1023; ++i) ids += std::string(i ? "," : "") + "\"t" + std::to_string(i) + "\"";
  prova::scriviFile(cartella(V::v2) / "parakeet_vocab.json", ids + "]");
  try {
    AsrModels::loadLocal(cartella(V::v2), V::v2, std::nullopt, P::int8, std::nullopt);
    ADD_FAILURE();
  } catch (const AsrModelsError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to load ASR models: Local vocabulary must contain every token before the blank ID");
  }
  // With t1023 the list reaches 1024 entries and the same folder loads.
  prova::scriviFile(cartella(V::v2) / "parakeet_vocab.json", ids + ",\"t1023\"]");
  const auto m = AsrModels::loadLocal(cartella(V::v2), V::v2, std::nullopt, P::int8, std::nullopt);
  EXPECT_TRUE(m.encoder && m.preprocessor && m.decoder && m.joint);
  // The networks were published without encoder functions, so there is no ladder, and that isn't
  // an error.
  EXPECT_TRUE(m.encoderLadder.empty());
  // The vocabulary is complete by now, so the missing decoder is the one reason left for the load
  // to fail, and the error must name it.
  fs::remove_all(cartella(V::v2) / "Decoder.mlmodelc");
  try {
    AsrModels::loadLocal(cartella(V::v2), V::v2, std::nullopt, P::int8, std::nullopt);
    ADD_FAILURE();
  } catch (const AsrModelsError& e) {
    EXPECT_EQ(e.kind(), AsrModelsError::Kind::modelNotFound);
    EXPECT_EQ(e.name(), "Decoder.mlmodelc");
  }
}

}  // namespace
}  // namespace sonetrakit
