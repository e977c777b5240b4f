// The whole offline diarizer on generated graphs with the shipped models'
// geometry, over espeak-ng recordings made at test time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <set>

#include "Piattaforma/MLCore/Materiale.hpp"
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

}  // namespace
