// The offline diarizer's models folder, the manager's preparation with its two
// workers, the finalisation's values, span embeddings and the export, on
// scripted models loaded through the model layer.
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/OfflineDiarization/ModelliScritti.hpp"
#include "tests/TemporaneiPropri.hpp"

namespace sonetrakit {
namespace {

using namespace offlineprove;
namespace fs = std::filesystem;
using K = OfflineDiarizationError::Kind;

// Replaces any file already at the path. The stream is a temporary that closes at the end of its
// statement, so the text is on disk when the function returns.
void scriviTesto(const fs::path& p, const std::string& testo) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << testo;
}

// The extra key stands next to the tensors so that the loader is also tried on a file with entries
// it does not use.
std::string psiJson(const std::string& base64) {
  return nlohmann::json{{"tensors", {{"psi", {{"data_base64", base64}}}}}, {"altro", 1}}.dump();
}

TEST(ParametriPLDA, DecodificaETesti) {
  CartellaProvvisoria c("psi");
  // 1.0f and 2.0f little-endian, split over lines, with spaces.
  scriviTesto(c.percorso / "speaker-diarization" / "plda-parameters.json", psiJson("AACA\nPwAA AEA="));
  EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(c.percorso), (std::vector<double>{1.0, 2.0}));
  // A file directly in the base folder wins over the repository's.
  scriviTesto(c.percorso / "plda-parameters.json", psiJson("AACAPwAAAEAAAA=="));  // 10 bytes: two values
  // Bytes left over after the last whole float are dropped rather than refused.
  EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(c.percorso), (std::vector<double>{1.0, 2.0}));
  struct Caso {
    std::string contenuto;
    std::string testo;
  };
  // Valid base64 that is too short for one float counts as an empty tensor. A value of the wrong
  // type, a wrong container and data after the padding share the general decoding error.
  for (const Caso& x : {Caso{psiJson("AAAA"), "Processing failed: PLDA psi tensor is empty"},
                        Caso{R"({"tensors": {"psi": {"data_base64": 3}}})", "Processing failed: Failed to decode PLDA psi parameters"},
                        Caso{R"({"tensors": []})", "Processing failed: Failed to decode PLDA psi parameters"},
                        Caso{psiJson("AAAA=x"), "Processing failed: Failed to decode PLDA psi parameters"}}) {
    scriviTesto(c.percorso / "plda-parameters.json", x.contenuto);
    try {
      OfflineDiarizerModels::loadPldaPsi(c.percorso);
      FAIL() << x.contenuto;
    } catch (const OfflineDiarizationError& e) {
      EXPECT_EQ(std::string(e.what()), x.testo);
    }
  }
  // Text that is not JSON at all is different: the parser's own exception reaches the caller
  // unwrapped.
  scriviTesto(c.percorso / "plda-parameters.json", "{non json");
  EXPECT_THROW(OfflineDiarizerModels::loadPldaPsi(c.percorso), nlohmann::json::parse_error);
  try {
    // With neither location holding the file, the message names the base folder that was passed.
    OfflineDiarizerModels::loadPldaPsi(c.percorso / "altrove");
    FAIL();
  } catch (const OfflineDiarizationError& e) {
    EXPECT_EQ(std::string(e.what()), "Processing failed: PLDA parameters file not found in " + (c.percorso / "altrove").string());
  }
}

// One-second windows of 1600 samples. The tests below count five of them per second of audio, a
// step of 320 samples.
OfflineDiarizerConfig configGestore() {
  auto c = OfflineDiarizerConfig::defaultValue();
  c.segmentation.windowDurationSeconds = 1.0;
  c.segmentation.sampleRate = 1600;
  c.embedding.minSegmentDurationSeconds = 0.0;
  return c;
}

// The four scripted bundles and the PLDA parameters in <base>/speaker-diarization.
struct CartellaModelli {
  // Tests script failures on these members before calling scrivi, which builds the models from
  // them.
  Scritti scritti;
  SegmentazioneSemplice segmentazione;
  // The bundles on disk carry a key, not a model, so the registrations are kept as long as this
  // object to let managers load and reload them.
  std::vector<std::unique_ptr<InProcessRegistry::Registration>> registrazioni;
  void scrivi(const fs::path& base, const std::string& nome, InProcessModel pldaModello = {}) {
    const fs::path c = base / "speaker-diarization";
    // Both shapes must be set before the models are built further down.
    scritti.frameFbank = 10;
    scritti.formaPesi = {1, 8};
    auto aggiungi = [&](const char* file, InProcessModel m) {
      // The registry is shared by the whole process; the test's own name in the key keeps the
      // models of different tests apart.
      const std::string chiave = nome + "-" + file;
      registrazioni.push_back(
          std::make_unique<InProcessRegistry::Registration>(InProcessRegistry::shared().add(chiave, std::move(m))));
      writeBundle(c / file, chiave);
    };
    aggiungi("Segmentation.mlmodelc", segmentazione.modello());
    aggiungi("FBank.mlmodelc", scritti.fbank());
    aggiungi("Embedding.mlmodelc", scritti.embedding());
    // A model without a predict function, the default argument, means the ordinary scripted PLDA.
    aggiungi("PldaRho.mlmodelc", pldaModello.predict ? pldaModello : scritti.plda());
    std::string psi;
    // 42 × 3 = 126 values, and the two added after the loop make the 128 that the preparation test
    // expects.
    for (int i = 0; i < 42; ++i) psi += "AACAPwAAgD8AAIA/";  // three 1.0f per 16 characters
    psi += "AACAPwAAgD8=";                                   // and the last two
    scriviTesto(c / "plda-parameters.json", psiJson(psi));
  }
};

// Alternating speakers: slot 0 on positive samples, slot 1 on negative ones.
std::vector<float> dueVoci(double secondi, double turno = 2.0) {
  std::vector<float> x(static_cast<std::size_t>(secondi * 1600));
  // The turn number is the sample index divided by the turn length: at 2 s a turn is 3200 samples,
  // so samples 0 to 3199 are positive, 3200 to 6399 negative, and so on.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = (static_cast<std::size_t>(static_cast<double>(i) / (turno * 1600)) % 2) ? -0.5f : 0.5f;
  return x;
}

// Each test that needs models writes them itself, under its own name, after adjusting the scripts.
// The folder is declared first and so outlives the registrations.
class Gestore : public ::testing::Test {
 protected:
  CartellaProvvisoria cartella{"gestore"};
  CartellaModelli modelli;
};

TEST_F(Gestore, PreparazioneDeiModelliUnaVoltaORicaricata) {
  modelli.scrivi(cartella.percorso, "gestore-prep");
  OfflineDiarizerManager g(configGestore());
  EXPECT_FALSE(g.models());
  // The same folder as in the next call, spelled with detours. The second call is expected to keep
  // the loaded models in spite of the different spelling.
  g.prepareModels(cartella.percorso / "." / "speaker-diarization" / "..");
  ASSERT_TRUE(g.models());
  EXPECT_EQ(g.models()->pldaPsi, std::vector<double>(128, 1.0));
  // The FBANK model is loaded for the CPU alone, while segmentation may use all compute units.
  EXPECT_EQ(g.models()->fbankModel->configuration().computeUnits, piattaforma::mlcore::ComputeUnits::cpuOnly);
  EXPECT_EQ(g.models()->segmentationModel->configuration().computeUnits, piattaforma::mlcore::ComputeUnits::all);
  const auto primo = g.models()->segmentationModel;
  const auto incisore = g.spanEmbedder();
  g.prepareModels(cartella.percorso);
  EXPECT_EQ(g.models()->segmentationModel, primo);
  // The last argument forces a reload. The span embedder must change with the models, or it would
  // go on working with the previous ones.
  g.prepareModels(cartella.percorso, std::nullopt, true);
  EXPECT_NE(g.models()->segmentationModel, primo);
  EXPECT_NE(g.spanEmbedder(), incisore);
  // A missing model fails the load with the layer's error after a second attempt.
  fs::remove_all(cartella.percorso / "speaker-diarization" / "PldaRho.mlmodelc");
  // A new manager is needed because the first one already holds its models. After the failed load
  // it must hold none, not a partial set.
  OfflineDiarizerManager altro(configGestore());
  EXPECT_THROW(altro.prepareModels(cartella.percorso), piattaforma::mlcore::DomainError);
  EXPECT_FALSE(altro.models());
}

TEST_F(Gestore, SenzaModelliUsaLaCartellaPredefinita) {
  const auto predefinita = MLModelConfigurationUtils::defaultModelsDirectory();
  const char* dati = std::getenv("XDG_DATA_HOME");
  // These two checks guard the rest of the test, which writes into the default folder and finally
  // deletes from it. If that folder were not under the suite's data folder, a user's own models
  // would be removed.
  ASSERT_NE(dati, nullptr) << "the tests' data folder is set by the suite";
  // Finding the text at position 0 is a prefix test.
  ASSERT_EQ(predefinita.string().rfind(dati, 0), 0u) << "the tests' data folder";
  modelli.scrivi(predefinita, "gestore-predefinita");
  OfflineDiarizerManager g(configGestore());
  // Even an empty list of spans triggers the load, as the next check shows.
  EXPECT_TRUE(g.embedSpans(ArrayAudioSampleSource(dueVoci(4)), {}).empty());
  EXPECT_TRUE(g.models());
  // A fresh manager, so that processing samples also starts without models and has to find the
  // default folder by itself.
  OfflineDiarizerManager g2(configGestore());
  const auto p = g2.processSamples(dueVoci(6));
  EXPECT_FALSE(p.timedEmbeddings.empty());
  fs::remove_all(predefinita / "speaker-diarization");
}

TEST_F(Gestore, ConfigurazioneNonValidaPrimaDiOgniLavoro) {
  auto c = configGestore();
  // A zero threshold is refused by validation. No models have been written for this test, and the
  // manager still has none afterwards, so the check comes before loading.
  c.clustering.threshold = 0;
  OfflineDiarizerManager g(c);
  try {
    g.processSamples(dueVoci(4));
    FAIL();
  } catch (const OfflineDiarizationError& e) {
    EXPECT_EQ(e.kind(), K::invalidConfiguration);
  }
  EXPECT_FALSE(g.models());
  EXPECT_THROW(g.embedSpans(ArrayAudioSampleSource(dueVoci(4)), {{0, 1}}), OfflineDiarizationError);
}

TEST_F(Gestore, AvanzamentoEStima) {
  // 1600000 / 50 = 32000 samples per chunk with the default settings. Empty audio is estimated at
  // one chunk, not zero.
  EXPECT_EQ(OfflineDiarizerManager::estimatedChunkCount(1600000, {}), 50);
  EXPECT_EQ(OfflineDiarizerManager::estimatedChunkCount(0, {}), 1);
  modelli.scrivi(cartella.percorso, "gestore-avanza");
  OfflineDiarizerManager g(configGestore());
  g.prepareModels(cartella.percorso);
  std::vector<std::pair<std::int64_t, std::int64_t>> visti;
  const auto p = g.processSamples(dueVoci(3), [&](std::int64_t a, std::int64_t b) { visti.push_back({a, b}); });
  // Windows start up to sample 4480, so the last ones reach past the end of the audio and are
  // still counted.
  ASSERT_EQ(visti.size(), 15u);  // 4800 samples in steps of 320
  // Progress is reported once per window, counting from 1, and the total is already the final one
  // at the first call.
  for (std::size_t i = 0; i < visti.size(); ++i) EXPECT_EQ(visti[i], (std::pair<std::int64_t, std::int64_t>(i + 1, 15)));
  EXPECT_EQ(p.segmentation.numChunks, 15);
  EXPECT_GE(p.prepareWallSeconds, 0.0);
}

TEST_F(Gestore, UnLavoratoreCheFallisceFermaLAltro) {
  // Segmentation fails at its third batch (after the warm-ups): the stream ends
  // with that error and the pass stops with it.
  auto c = configGestore();
  // With batches of one window, the number of model calls and the number of windows advance
  // together.
  c.segmentation.batchSize = 1;
  modelli.segmentazione.fallisceDopo = 1 + 1 + 2;  // model warm-up, processor warm-up, two batches
  modelli.scrivi(cartella.percorso, "gestore-seg-guasta");
  OfflineDiarizerManager g(c);
  g.prepareModels(cartella.percorso);
  try {
    g.processSamples(dueVoci(10));
    FAIL();
  } catch (const std::runtime_error& e) {
    // The caller receives the failing worker's own error, not a cancellation caused by it.
    EXPECT_STREQ(e.what(), "segmentazione guasta");
  }
}

TEST_F(Gestore, UnEmbeddingCheFallisceAnnullaLaSegmentazione) {
  auto c = configGestore();
  c.segmentation.batchSize = 1;
  c.embedding.batchSize = 1;
  // Copying the working model keeps its description, so it loads normally and fails when it
  // predicts.
  InProcessModel guasto = modelli.scritti.plda();
  auto predizioni = std::make_shared<std::atomic<int>>(0);
  guasto.predict = [predizioni](const FeatureProvider&, State*, std::map<std::string, FeatureValue>&) {
    ++*predizioni;
    throw std::runtime_error("plda guasta");
  };
  modelli.scrivi(cartella.percorso, "gestore-plda-guasta", guasto);
  OfflineDiarizerManager g(c);
  g.prepareModels(cartella.percorso);
  // Read after the preparation, so that warm-up calls made while loading are left out.
  const int primaDelLavoro = *modelli.segmentazione.chiamate;
  try {
    // 120 s at five windows per second.
    g.processSamples(dueVoci(120));  // 600 windows
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "plda guasta");
  }
  // The two workers run side by side, so the exact stopping point varies. What must hold is that
  // segmentation does not go through all 600 windows once the embedding side has failed.
  EXPECT_LT(*modelli.segmentazione.chiamate - primaDelLavoro, 600);
}

TEST_F(Gestore, AnnullamentoDallEsternoFermaEntrambiILavoratori) {
  auto c = configGestore();
  // Cancellation is checked between batches. Larger batches would let the remaining windows of the
  // current one be reported after the flag is set.
  c.segmentation.batchSize = 1;
  modelli.scrivi(cartella.percorso, "gestore-annulla");
  OfflineDiarizerManager g(c);
  g.prepareModels(cartella.percorso);
  auto annulla = std::make_shared<CancellationFlag>();
  std::int64_t ultimo = 0;
  // 60 s would give 300 windows. The cancellation surfaces as its own exception type, not as a
  // diarization error.
  EXPECT_THROW(g.prepareDiarization(std::make_shared<ArrayAudioSampleSource>(dueVoci(60)),
                                    [&](std::int64_t n, std::int64_t) {
                                      ultimo = n;
                                      if (n == 3) annulla->cancel();
                                    },
                                    0, annulla),
               fondamenta::Annullato);
  EXPECT_EQ(ultimo, 3);  // checked after each batch: no window after the third
}

TEST_F(Gestore, FileTemporaneoEliminatoAncheQuandoLaDiarizzazioneFallisce) {
  modelli.scrivi(cartella.percorso, "gestore-file");
  auto c = configGestore();
  c.segmentation.sampleRate = 16000;  // the file is converted to it
  OfflineDiarizerManager g(c);
  g.prepareModels(cartella.percorso);
  // Two seconds of 8 kHz silence: converted through a temporary file, no speech.
  const fs::path wav = cartella.percorso / "silenzio-8k.wav";
  {
    // 2 s × 8000 samples × 2 bytes = 32000 bytes of data. The RIFF size counts what follows its
    // own field, 36 header bytes plus the data, and the byte rate is 8000 × 2. The integers are
    // written as they lie in memory, which matches the format on a little-endian machine.
    const std::uint32_t dati = 2 * 8000 * 2, riff = 36 + dati, freq = 8000, byte = 16000, fmt = 16;
    const std::uint16_t pcm = 1, canali = 1, blocco = 2, bit = 16;
    // The stream closes at the end of this block, so the file is complete before it is processed.
    std::ofstream o(wav, std::ios::binary);
    auto w = [&](const void* p, std::size_t n) { o.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); };
    w("RIFF", 4), w(&riff, 4), w("WAVEfmt ", 8), w(&fmt, 4), w(&pcm, 2), w(&canali, 2), w(&freq, 4), w(&byte, 4),
        w(&blocco, 2), w(&bit, 2), w("data", 4), w(&dati, 4);
    const std::vector<char> zeri(dati, 0);
    w(zeri.data(), zeri.size());
  }
  // Counts the converter's files by name prefix. The temporary folder is shared, so the test
  // compares the count before and after instead of expecting zero.
  auto provvisori = [] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
      n += e.path().filename().string().rfind("sonetrakit-streaming-", 0) == 0;
    return n;
  };
  const int prima = provvisori();
  // Silence ends in an error after the conversion, the path on which a leftover file would be
  // easiest to miss.
  EXPECT_THROW(g.processFile(wav), OfflineDiarizationError);
  EXPECT_EQ(provvisori(), prima);
  EXPECT_ANY_THROW(g.processFile(cartella.percorso / "manca.wav"));
}

TEST_F(Gestore, FinalizzazioneTempiEChunkPubblici) {
  auto c = configGestore();
  // Asks for the per-chunk embeddings, whose presence and count are checked below.
  c.exposeChunkEmbeddings = true;
  modelli.scrivi(cartella.percorso, "gestore-fine");
  OfflineDiarizerManager g(c);
  g.prepareModels(cartella.percorso);
  const auto p = g.processSamples(dueVoci(8));
  const auto r = g.finalizeDiarization(p);
  ASSERT_TRUE(r.timings && r.speakerDatabase && r.chunkEmbeddings);
  EXPECT_EQ(r.chunkEmbeddings->size(), p.timedEmbeddings.size());
  for (const auto& e : *r.chunkEmbeddings) EXPECT_EQ(e.speakerId.rfind("S", 0), 0u);
  const auto& t = *r.timings;
  // Inference is the sum of segmentation, embedding extraction and clustering; the check after it
  // accounts for the rest of the processing time as compilation, audio loading and
  // post-processing.
  EXPECT_DOUBLE_EQ(t.totalInferenceSeconds, t.segmentationSeconds + t.embeddingExtractionSeconds + t.speakerClusteringSeconds);
  EXPECT_NEAR(t.totalProcessingSeconds - t.totalInferenceSeconds,
              t.modelCompilationSeconds + t.audioLoadingSeconds + t.postProcessingSeconds, 1e-9);
  EXPECT_GE(t.postProcessingSeconds, 0.0);
  // The same prepared value can be finalised again; no embeddings is no speech.
  EXPECT_EQ(g.finalizeDiarization(p).segments.size(), r.segments.size());
  // Works on a copy, because the prepared value is used again further down.
  PreparedDiarization vuota = p;
  vuota.timedEmbeddings.clear();
  EXPECT_THROW(g.finalizeDiarization(vuota), OfflineDiarizationError);
  // A manager that has not loaded models refuses even a valid value prepared by another one with
  // the same configuration.
  OfflineDiarizerManager senza(c);
  try {
    senza.finalizeDiarization(p);
    FAIL();
  } catch (const OfflineDiarizationError& e) {
    EXPECT_STREQ(e.what(), "Model not loaded: offline-diarizer");
  }
}

// Filling both vectors with one value makes each record easy to tell apart. The times are binary
// fractions, so they can be compared exactly.
TimedEmbedding embeddingFinto(std::int64_t chunk, std::int64_t locale, float valore) {
  TimedEmbedding e;
  e.chunkIndex = chunk;
  e.speakerIndex = locale;
  e.startFrame = 1;
  e.endFrame = 5;
  e.startTime = 0.5;
  e.endTime = 1.25;
  e.embedding256.assign(256, valore);
  e.rho128.assign(128, valore);
  return e;
}

TEST(EsportazioneOffline, FileDiUnaRigaConLeNoveChiavi) {
  CartellaProvvisoria c("esporta");
  // No models are prepared here: the export does not need them.
  OfflineDiarizerManager g;
  const std::vector<TimedEmbedding> e = {embeddingFinto(0, 0, 1), embeddingFinto(0, 1, 2), embeddingFinto(1, 0, 3)};
  // Two assignments for three embeddings: the third has none and is written with cluster −1
  // instead of failing the export.
  g.exportEmbeddings(e, {0, 1}, c.percorso / "e.json");
  std::ifstream in(c.percorso / "e.json");
  std::string testo((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(testo.find('\n'), std::string::npos);
  // The ordered parser keeps the keys as written; the plain one would sort them and hide a change
  // of order.
  const auto j = nlohmann::ordered_json::parse(testo);
  ASSERT_EQ(j.size(), 3u);
  std::vector<std::string> chiavi;
  for (const auto& [k, v] : j[0].items()) chiavi.push_back(k);
  EXPECT_EQ(chiavi, (std::vector<std::string>{"chunkIndex", "speakerIndex", "startFrame", "endFrame", "startTime",
                                              "endTime", "embedding256", "rho128", "cluster"}));
  EXPECT_EQ(j[2]["cluster"], -1);
  EXPECT_EQ(j[1]["cluster"], 1);
  // A non-finite value cannot be encoded; the file already there is kept.
  auto rotto = e;
  rotto[1].embedding256[7] = NAN;
  // Here the assignments are complete, so the NaN is the reason for the failure. Reading back
  // three entries afterwards shows that the existing file was not truncated by the failed export.
  EXPECT_THROW(g.exportEmbeddings(rotto, {0, 1, 0}, c.percorso / "e.json"), OfflineDiarizationError);
  EXPECT_EQ(nlohmann::json::parse(std::ifstream(c.percorso / "e.json")).size(), 3u);
}

TEST(ChunkPubblici, NomiDalleAssegnazioni) {
  const AppLogger log("OfflineDiarizer");
  const std::vector<TimedEmbedding> e = {embeddingFinto(0, 0, 1), embeddingFinto(0, 1, 2)};
  // The public name is the assignment plus one: 1 becomes S2 and −2 becomes S-1. The speaker index
  // stays the local slot of the window and is not replaced by the assignment.
  const auto r = buildPublicChunkEmbeddings(e, {1, -2}, log);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].speakerId, "S2");
  EXPECT_EQ(r[1].speakerId, "S-1");
  EXPECT_EQ(r[1].speakerIndex, 1);
  EXPECT_DOUBLE_EQ(r[0].endTimeSeconds, 1.25);
  EXPECT_EQ(r[0].rho128.size(), 128u);
  // Unlike the export, a count of assignments that does not match gives an empty result, with no
  // partial list.
  EXPECT_TRUE(buildPublicChunkEmbeddings(e, {0}, log).empty());
}

}  // namespace
}  // namespace sonetrakit
