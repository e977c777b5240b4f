// The whole offline diarizer on generated graphs with the shipped models'
// geometry, over espeak-ng recordings made at test time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <set>

#include "Piattaforma/MLCore/Materiale.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Sonetrakit/Diarizer/DiarizationDER.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

namespace {

using namespace sonetrakit;
namespace fs = std::filesystem;
using K = OfflineDiarizationError::Kind;

fs::path materialeDiarizzazione() { return VELANTO_DIARIZZAZIONE_PROVA; }

struct Turni {
  std::vector<DERSpeakerSegment> riferimento;
  double durata = 0;
};

Turni turniPiantati(const std::string& cartella) {
  std::ifstream in(materialeDiarizzazione() / cartella / "turni.json");
  const auto j = nlohmann::json::parse(in);
  Turni t;
  for (const auto& p : j["turni"]) t.riferimento.push_back({p["speaker"], p["start"], p["end"]});
  t.durata = j["durata"];
  return t;
}

std::vector<DERSpeakerSegment> ipotesi(const DiarizationResult& r) {
  std::vector<DERSpeakerSegment> h;
  for (const auto& s : r.segments) h.push_back({s.speakerId, s.startTimeSeconds, s.endTimeSeconds});
  return h;
}

std::set<std::string> parlanti(const DiarizationResult& r) {
  std::set<std::string> s;
  for (const auto& x : r.segments) s.insert(x.speakerId);
  return s;
}

// The metric the pipeline is judged by, on a case worked out by hand: A speaks
// 0–2 s, B 1–3 s; the hypothesis has S1 0–2 s and S2 2–3 s. On 0.5 s frames the
// overlap 1–2 s has two reference speakers and one found: 1.0 s missed out of
// 4.0 s of reference speech, no confusion once S1→A and S2→B.
TEST(MetricaDER, CasoPiccoloVerificatoAMano) {
  const auto r = DiarizationDER::compute({{"A", 0, 2}, {"B", 1, 3}}, {{"S1", 0, 2}, {"S2", 2, 3}}, 0.5, 0.0);
  EXPECT_DOUBLE_EQ(r.totalRefSpeech, 4.0);
  EXPECT_DOUBLE_EQ(r.miss, 1.0);
  EXPECT_DOUBLE_EQ(r.falseAlarm, 0.0);
  EXPECT_DOUBLE_EQ(r.confusion, 0.0);
  EXPECT_DOUBLE_EQ(r.der, 0.25);
  EXPECT_EQ(r.mapping, (std::map<std::string, std::string>{{"S1", "A"}, {"S2", "B"}}));
}

class PipelineOffline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mlcoreprove::usaRuntimeDiProva(); }

  static piattaforma::mlcore::ModelConfiguration configurazioneModelli() {
    piattaforma::mlcore::ModelConfiguration c;
    c.computeUnits = piattaforma::mlcore::ComputeUnits::cpuOnly;
    c.threadCount = 2;
    return c;
  }

  static std::unique_ptr<OfflineDiarizerManager> gestore(OfflineDiarizerConfig c = {},
                                                          const std::string& modelli = "buoni") {
    auto g = std::make_unique<OfflineDiarizerManager>(std::move(c));
    g->prepareModels(materialeDiarizzazione() / "modelli" / modelli, configurazioneModelli());
    return g;
  }
};

TEST_F(PipelineOffline, DueVociAlternateConSovrapposizioneTrovateNeiTurniPiantati) {
  auto c = OfflineDiarizerConfig::defaultValue();
  c.exposeChunkEmbeddings = true;
  auto g = gestore(c);
  std::vector<std::pair<std::int64_t, std::int64_t>> avanzamento;
  const auto r = g->processFile(materialeDiarizzazione() / "due" / "registrazione.wav",
                                [&](std::int64_t fatti, std::int64_t stima) { avanzamento.push_back({fatti, stima}); });
  const auto t = turniPiantati("due");
  EXPECT_EQ(parlanti(r).size(), 2u);
  const auto der = DiarizationDER::compute(t.riferimento, ipotesi(r), 0.01, 0.0);
  RecordProperty("der", std::to_string(der.der));
  EXPECT_LT(der.der, 0.15) << "confusione " << der.confusion << " falsi " << der.falseAlarm << " mancati " << der.miss;
  EXPECT_LT(der.confusion / der.totalRefSpeech, 0.03);
  // One progress call per window, counted from 1, with the step-based estimate.
  const auto stima = static_cast<std::int64_t>(std::ceil(t.durata * 16000 / 32000.0));
  ASSERT_FALSE(avanzamento.empty());
  for (std::size_t i = 0; i < avanzamento.size(); ++i) EXPECT_EQ(avanzamento[i], std::make_pair<std::int64_t>(i + 1, stima + 0));
  ASSERT_TRUE(r.chunkEmbeddings);
  EXPECT_FALSE(r.chunkEmbeddings->empty());
  ASSERT_TRUE(r.timings);
  EXPECT_DOUBLE_EQ(r.timings->totalInferenceSeconds, r.timings->segmentationSeconds +
                                                         r.timings->embeddingExtractionSeconds +
                                                         r.timings->speakerClusteringSeconds);
}

TEST_F(PipelineOffline, UnaSolaVoceUnSoloParlante) {
  auto g = gestore();
  const auto r = g->processFile(materialeDiarizzazione() / "uno" / "registrazione.wav");
  EXPECT_EQ(parlanti(r), (std::set<std::string>{"S1"}));
  const auto der = DiarizationDER::compute(turniPiantati("uno").riferimento, ipotesi(r), 0.01, 0.0);
  EXPECT_LT(der.der, 0.15);
}

TEST_F(PipelineOffline, SoloSilenzioNessunParlato) {
  auto g = gestore();
  // Thirty seconds of silence: segmentation finds no speaker, so no embedding.
  const auto p = g->processSamples(std::vector<float>(30 * 16000, 0.0f));
  EXPECT_EQ(p.segmentation.numChunks, 15);
  EXPECT_TRUE(p.timedEmbeddings.empty());
  try {
    g->finalizeDiarization(p);
    FAIL() << "finalizzazione senza embedding";
  } catch (const OfflineDiarizationError& e) {
    EXPECT_EQ(e.kind(), K::noSpeechDetected);
    EXPECT_STREQ(e.what(), "No speech detected in audio");
  }
  // No samples at all: segmentation refuses before any model work.
  try {
    g->processSamples({});
    FAIL() << "sorgente vuota";
  } catch (const OfflineDiarizationError& e) {
    EXPECT_EQ(e.kind(), K::noSpeechDetected);
  }
}

TEST_F(PipelineOffline, ModelliCheNonCorrispondonoAllaDescrizione) {
  const auto registrazione = materialeDiarizzazione() / "due" / "registrazione.wav";
  struct Caso {
    const char* cartella;
    const char* testo;
  };
  // Each fault surfaces as a clear error naming it; nothing is returned.
  for (const Caso& c : {Caso{"uscita-a-quattro-dimensioni", "Unexpected segmentation output shape [10, 589, 8, 1]"},
                        Caso{"plda-corto", "Processing failed: PldaRho output holds 896 values for 14 rows"},
                        Caso{"plda-descritto-male", "disagrees with its graph: output rho has shape [-1, 128]"},
                        Caso{"embedding-senza-pesi", "Model not loaded: Embedding model missing `weights` multiarray input"}}) {
    SCOPED_TRACE(c.cartella);
    try {
      auto g = gestore({}, c.cartella);
      g->processFile(registrazione);
      FAIL() << "nessun errore";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.testo), std::string::npos) << e.what();
    }
  }
}

TEST_F(PipelineOffline, ImpronteDiIntervalliSeparanoLeVoci) {
  auto g = gestore();
  AudioSourceFactory fabbrica;
  auto [sorgente, secondi] = fabbrica.makeDiskBackedSource(materialeDiarizzazione() / "due" / "registrazione.wav", 16000);
  const auto t = turniPiantati("due");
  const auto& a1 = t.riferimento[0];
  const auto& b1 = t.riferimento[1];
  const auto& a2 = t.riferimento[2];
  // Spans inside single-voice stretches (the first hand-over overlaps).
  const auto e = g->embedSpans(sorgente, {{a1.start + 0.2, b1.start - 0.1},
                                          {a2.start + 0.2, a2.end - 0.2},
                                          {a1.end + 0.1, b1.end - 0.2},
                                          {0.0, t.durata + 5}});
  ASSERT_EQ(e.size(), 4u);
  for (const auto& v : e) EXPECT_EQ(v.size(), 256u);
  EXPECT_GT(OfflineEmbeddingExtractor::cosineSimilarity(e[0], e[1]), 0.9f);
  EXPECT_LT(OfflineEmbeddingExtractor::cosineSimilarity(e[0], e[2]), 0.0f);
  EXPECT_TRUE(g->spanEmbedder()->hasExtractor());
  // A bad span fails the whole request.
  try {
    g->embedSpans(sorgente, {{1.0, 2.0}, {5.0, 3.0}});
    FAIL() << "intervallo rovesciato";
  } catch (const OfflineDiarizationError& err) {
    EXPECT_EQ(err.kind(), K::invalidSpan);
    EXPECT_STREQ(err.what(), "Invalid span: span [5.0s, 3.0s) ends before it starts");
  }
  EXPECT_TRUE(g->embedSpans(sorgente, {}).empty());
  sorgente.cleanup();
}

TEST_F(PipelineOffline, EsportazioneDegliEmbeddingInUnFileIntero) {
  const prova_basi::CartellaProvvisoria propria;
  const auto& cartella = *propria;
  auto c = OfflineDiarizerConfig::defaultValue();
  c.exportSettings.embeddingsPath = (cartella / "embedding.json").string();
  auto g = gestore(c);
  const auto r = g->processFile(materialeDiarizzazione() / "due" / "registrazione.wav");
  std::ifstream in(cartella / "embedding.json");
  std::string testo((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(testo.find('\n'), std::string::npos);
  const auto j = nlohmann::json::parse(testo);
  ASSERT_TRUE(j.is_array());
  ASSERT_FALSE(j.empty());
  std::set<std::int64_t> cluster;
  for (const auto& o : j) {
    std::vector<std::string> chiavi;
    for (const auto& [k, v] : o.items()) chiavi.push_back(k);
    std::sort(chiavi.begin(), chiavi.end());
    EXPECT_EQ(chiavi, (std::vector<std::string>{"chunkIndex", "cluster", "embedding256", "endFrame", "endTime",
                                                "rho128", "speakerIndex", "startFrame", "startTime"}));
    EXPECT_EQ(o["embedding256"].size(), 256u);
    EXPECT_EQ(o["rho128"].size(), 128u);
    cluster.insert(o["cluster"].get<std::int64_t>());
  }
  EXPECT_EQ(cluster, (std::set<std::int64_t>{0, 1}));
  // An unwritable path fails the run although clustering succeeded.
  c.exportSettings.embeddingsPath = (cartella / "manca" / "embedding.json").string();
  auto g2 = gestore(c);
  EXPECT_ANY_THROW(g2->processFile(materialeDiarizzazione() / "due" / "registrazione.wav"));
  fs::remove_all(cartella);
}

}  // namespace
