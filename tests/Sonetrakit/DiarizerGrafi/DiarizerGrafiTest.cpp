/*
 * Drives the diarization manager through real model loading and inference on generated bundles and
 * a two-voice recording whose turns are known beforehand. The fixture sets the runtime library
 * path once, before any test loads a bundle. Tests that process audio build their own manager and
 * move a freshly loaded model pair into it, so speakers found by one test cannot reach another.
 * Results are scored against the planted turns, while rejected audio and mismatched bundles are
 * recognised by their message text.
 */
#include <gtest/gtest.h>

#include <set>

#include "Sonetrakit/Diarizer/DiarizerManager.hpp"
#include "tests/Sonetrakit/DiarizerGrafi/Materiale.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

fs::path materiale() { return materiale_diarizer::cartella(); }

class Grafi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { materiale_diarizer::usaRuntime(); }
  // The defaults name the matching pair; a test passes another name to swap in one bundle that
  // does not fit.
  static DiarizerModels modelli(const std::string& seg = kSegmentationModelName,
                                const std::string& emb = kEmbeddingModelName) {
    return DiarizerModels::load(materiale() / seg, materiale() / emb);
  }
  static std::vector<float> registrazione() { return materiale_diarizer::registrazione(); }
  static std::vector<DERSpeakerSegment> turni() { return materiale_diarizer::turni(); }
};

TEST_F(Grafi, RealBundlesLoadWithTheirGeometryAndFewThreads) {
  auto m = modelli();
  const auto* seg = m.segmentationModel->description().output("segments");
  ASSERT_TRUE(seg);
  EXPECT_EQ(seg->shape, (std::vector<std::int64_t>{1, 589, 7}));
  // Metadata values are strings. At 16 kHz, 589 frames of 270 samples span 159030 samples, about
  // 9.94 s, just inside a 10 s chunk.
  EXPECT_EQ(m.segmentationModel->description().metadata.at("frameStepSamples"), "270");
  EXPECT_LE(m.embeddingModel->configuration().threadCount, 2);
  DiarizerManager d;
  // The move hands the models over, so every check that reads `m` has to come before it.
  d.initialize(std::move(m));
  // One embedding of a voice: usable, and one of the two planted directions.
  auto audio = registrazione();
  auto t = turni();
  auto primo = std::vector<float>(audio.begin() + static_cast<long>(t[0].start * 16000),
                                  audio.begin() + static_cast<long>(t[0].end * 16000));
  auto e = d.extractSpeakerEmbedding(primo);
  ASSERT_EQ(e.size(), 256u);
  EXPECT_TRUE(d.validateEmbedding(e));
  // Extracting an embedding on its own must not register a speaker.
  EXPECT_EQ(d.speakerManager.speakerCount(), 0u);
}

TEST_F(Grafi, TwoVoicesTakingTurnsAreFoundEndToEnd) {
  DiarizerConfig c;
  c.debugMode = true;
  DiarizerManager d(c);
  d.initialize(modelli());
  auto audio = registrazione();
  auto r = d.performCompleteDiarization(audio);
  std::set<std::string> parlanti;
  std::vector<DERSpeakerSegment> ipotesi;
  for (const auto& s : r.segments) {
    parlanti.insert(s.speakerId);
    ipotesi.push_back({s.speakerId, s.startTimeSeconds, s.endTimeSeconds});
  }
  EXPECT_EQ(parlanti.size(), 2u);
  auto der = DiarizationDER::compute(turni(), ipotesi, 0.01, 0.25);
  // What is missed is speech cut by the 10 s chunk edges into pieces shorter than
  // the minimum segment (1 s): the pipeline's own rule, not a wrong voice.
  EXPECT_LT(der.der, 0.15) << "miss " << der.miss << " fa " << der.falseAlarm << " conf " << der.confusion;
  EXPECT_EQ(der.confusion, 0) << "each voice keeps its id across chunks";
  // Fatal on purpose: the next line dereferences the second entry. Comparing the two values then
  // rules out both ids being matched to one planted voice.
  ASSERT_EQ(der.mapping.size(), 2u);
  EXPECT_NE(der.mapping.begin()->second, std::next(der.mapping.begin())->second);
  ASSERT_TRUE(r.timings.has_value());
  EXPECT_GT(r.timings->segmentationSeconds, 0);
  EXPECT_GT(r.timings->embeddingExtractionSeconds, 0);
}

TEST_F(Grafi, SilenceAndTooShortAudioFindNobody) {
  DiarizerManager d;
  d.initialize(modelli());
  // 30 s is well past the minimum length, so the quietness issue must be the only one reported.
  std::vector<float> silenzio(30 * 16000, 0.0f);
  EXPECT_EQ(d.validateAudio(silenzio).issues, std::vector<std::string>{"Audio too quiet or silent"});
  EXPECT_TRUE(d.performCompleteDiarization(silenzio).segments.empty());
  // Half a second of a voice: too short to check, and too short for a segment.
  auto audio = registrazione();
  auto t = turni();
  std::vector<float> breve(audio.begin() + static_cast<long>(t[1].start * 16000),
                           audio.begin() + static_cast<long>(t[1].start * 16000) + 8000);
  auto v = d.validateAudio(breve);
  EXPECT_FALSE(v.isValid);
  EXPECT_EQ(v.issues, std::vector<std::string>{"Audio too short (minimum 1 second)"});
  EXPECT_TRUE(d.performCompleteDiarization(breve).segments.empty());
  // The same manager handled both inputs, so zero here covers the silence and the short clip
  // together.
  EXPECT_EQ(d.speakerManager.speakerCount(), 0u);
}

TEST_F(Grafi, ModelsWhoseOutputsDisagreeWithTheirDescription) {
  // Nine classes where seven are declared, 128 embedding values where 256 are:
  // refused when the pair is loaded, before any audio is touched.
  struct Caso {
    std::string seg, emb, testo;
  };
  for (const auto& c : std::vector<Caso>{
           {"nove_classi.mlmodelc", kEmbeddingModelName,
            "disagrees with its graph: output segments has shape [1, 589, 7] but the graph's is [1, 589, 9]"},
           {kSegmentationModelName, "embedding_corto.mlmodelc",
            "disagrees with its graph: output embedding has shape [3, 256] but the graph's is [3, 128]"}}) {
    try {
      modelli(c.seg, c.emb);
      // Non-fatal, so the second case still runs when the first one loads without throwing.
      ADD_FAILURE() << c.seg << " " << c.emb;
    } catch (const mlcore::DomainError& e) {
      EXPECT_NE(std::string(e.what()).find(c.testo), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace sonetrakit
