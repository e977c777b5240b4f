// Frames to timed segments: speaker counts, selection, turns, gap merging,
// minimum duration, exclusive output and zero-vote re-embedding.
#include "Sonetrakit/OfflineDiarization/OfflineReconstruction.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace sonetrakit {
namespace {

struct Atteso {
  std::string id;
  float da, a;
};

std::vector<Atteso> riassunto(const std::vector<TimedSpeakerSegment>& s) {
  std::vector<Atteso> r;
  for (const auto& x : s) r.push_back({x.speakerId, x.startTimeSeconds, x.endTimeSeconds});
  return r;
}

void confronta(const std::vector<TimedSpeakerSegment>& s, const std::vector<Atteso>& attesi) {
  const auto r = riassunto(s);
  ASSERT_EQ(r.size(), attesi.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].id, attesi[i].id) << i;
    EXPECT_NEAR(r[i].da, attesi[i].da, 1e-5) << i;
    EXPECT_NEAR(r[i].a, attesi[i].a, 1e-5) << i;
  }
}

// One chunk of `frame` frames of 0.5 s; weights per frame and local speaker.
SegmentationOutput unaFinestra(std::vector<std::vector<float>> pesi) {
  SegmentationOutput s;
  s.numChunks = 1;
  s.numFrames = static_cast<std::int64_t>(pesi.size());
  s.numSpeakers = static_cast<std::int64_t>(pesi.front().size());
  s.chunkOffsets = {0.0};
  s.frameDuration = 0.5;
  s.speakerWeights = {std::move(pesi)};
  return s;
}

OfflineDiarizerConfig senzaMinimi() {
  auto c = OfflineDiarizerConfig::defaultValue();
  c.embedding.minSegmentDurationSeconds = 0;
  return c;
}

const std::vector<std::vector<double>> kDueCentroidi = {{1, 0}, {0, 1}};

TEST(Ricostruzione, IngressiVuotiNessunSegmento) {
  OfflineReconstruction r(senzaMinimi());
  SegmentationOutput vuota;
  EXPECT_TRUE(r.buildSegments(vuota, {}, kDueCentroidi).empty());
  auto s = unaFinestra({{1, 0}});
  s.frameDuration = 0;
  EXPECT_TRUE(r.buildSegments(s, {{0, 1}}, kDueCentroidi).empty());
}

TEST(Ricostruzione, TurniContiESelezione) {
  OfflineReconstruction r(senzaMinimi());
  // Frames: S1 alone, both, S2 alone, silence, S2 alone.
  const auto s = unaFinestra({{1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 1}});
  const auto seg = r.buildSegments(s, {{0, 1}}, kDueCentroidi);
  confronta(seg, {{"S1", 0, 1}, {"S2", 0.5, 1.5}, {"S2", 2, 2.5}});
  EXPECT_EQ(seg[0].embedding, (std::vector<float>{1, 0}));
  EXPECT_FLOAT_EQ(seg[0].qualityScore, 1.0f);
  // A chunk without labels still counts speakers, but no cluster gains a vote:
  // the count alone picks clusters in index order.
  const auto senza = r.buildSegments(s, {}, kDueCentroidi);
  confronta(senza, {{"S1", 0, 1.5}, {"S2", 0.5, 1}, {"S1", 2, 2.5}});
  // No centroids: one cluster, empty embeddings.
  const auto nessuno = r.buildSegments(s, {{0, 1}}, {});
  ASSERT_FALSE(nessuno.empty());
  EXPECT_TRUE(nessuno[0].embedding.empty());
}

TEST(Ricostruzione, ArrotondamentoDelContoAlPari) {
  OfflineReconstruction r(senzaMinimi());
  // 1.5 speakers → 2 and 2.5 → 2, never above the local speakers or clusters.
  const auto s = unaFinestra({{1, 0.5f, 0}, {1, 1, 0.5f}});
  const auto seg = r.buildSegments(s, {{0, 1, -2}}, kDueCentroidi);
  confronta(seg, {{"S1", 0, 1}, {"S2", 0, 1}});
}

TEST(Ricostruzione, DueLocaliSulloStessoClusterPrendonoIlMassimo) {
  OfflineReconstruction r(senzaMinimi());
  const auto s = unaFinestra({{0.7f, 0.4f}, {0.7f, 0.4f}});
  const auto seg = r.buildSegments(s, {{1, 1}}, kDueCentroidi);
  // Speech 1.1 per frame: one speaker, S2 by its sum (0.7), S1 by the tie-break.
  ASSERT_EQ(seg.size(), 1u);
  EXPECT_EQ(seg[0].speakerId, "S2");
  EXPECT_FLOAT_EQ(seg[0].qualityScore, 0.7f);
}

TEST(Ricostruzione, UnioneDeiVuotiEDurataMinima) {
  auto c = senzaMinimi();
  c.postProcessing.minGapDurationSeconds = 0.5;
  c.embedding.minSegmentDurationSeconds = 1.0;
  OfflineReconstruction r(c);
  // S1: 0–1, gap 0.5 → merged to 0–2.5; S2: 3–3.5 alone (too short), 4.5–5.5 exactly 1 s.
  const auto s = unaFinestra({{1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 1}, {0, 1}});
  confronta(r.buildSegments(s, {{0, 1}}, kDueCentroidi), {{"S1", 0, 2.5}, {"S2", 4.5, 5.5}});
}

TEST(Ricostruzione, OrdineDegliIdentificativiComeTesto) {
  OfflineReconstruction r(senzaMinimi());
  std::vector<std::vector<double>> dieci(10, std::vector<double>{1, 0});
  const auto s = unaFinestra({{1, 1}});
  const auto seg = r.buildSegments(s, {{9, 1}}, dieci);
  confronta(seg, {{"S10", 0, 0.5}, {"S2", 0, 0.5}});
}

TEST(Ricostruzione, SegmentiEsclusivi) {
  auto c = senzaMinimi();
  c.postProcessing.exclusiveSegments = true;
  OfflineReconstruction r(c);
  // S1 0–2 and S2 1–3 overlap: S2 starts at 2 with half its quality.
  const auto s = unaFinestra({{1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 1}});
  const auto seg = r.buildSegments(s, {{0, 1}}, kDueCentroidi);
  confronta(seg, {{"S1", 0, 2}, {"S2", 2, 3}});
  EXPECT_FLOAT_EQ(seg[1].qualityScore, 0.5f);
  // A segment inside an earlier one disappears.
  const auto dentro = r.buildSegments(unaFinestra({{1, 0}, {1, 1}, {1, 0}}), {{0, 1}}, kDueCentroidi);
  confronta(dentro, {{"S1", 0, 1.5}});
}

TEST(Ricostruzione, RiassegnazioneDeiFrameSenzaVoti) {
  auto c = senzaMinimi();
  c.zeroVoteReembed.enabled = true;
  c.zeroVoteReembed.minDurationSeconds = 1.0;
  OfflineReconstruction r(c);
  // Speech without any labelled speaker: count 1, all sums 0 → S1 by tie-break.
  const auto s = unaFinestra({{1, 0}, {1, 0}, {1, 0}});
  std::vector<std::pair<double, double>> chiesti;
  const auto seg = r.buildSegments(s, {{-2, -2}}, kDueCentroidi, [&](double a, double b) {
    chiesti.push_back({a, b});
    return std::optional<std::vector<float>>(std::vector<float>{0.1f, 0.9f});
  });
  EXPECT_EQ(chiesti, (std::vector<std::pair<double, double>>{{0.0, 1.5}}));
  confronta(seg, {{"S2", 0, 1.5}});
  // A failed embedding keeps the tie-break; a short run is not re-embedded.
  confronta(r.buildSegments(s, {{-2, -2}}, kDueCentroidi, [](double, double) { return std::nullopt; }), {{"S1", 0, 1.5}});
  c.zeroVoteReembed.minDurationSeconds = 2.0;
  int chiamate = 0;
  OfflineReconstruction(c).buildSegments(s, {{-2, -2}}, kDueCentroidi, [&](double, double) {
    ++chiamate;
    return std::nullopt;
  });
  EXPECT_EQ(chiamate, 0);
}

TEST(Ricostruzione, BancaDeiParlanti) {
  std::vector<TimedSpeakerSegment> s;
  s.emplace_back("S1", std::vector<float>{1, 2}, 0, 1, 1);
  s.emplace_back("S1", std::vector<float>{3, 4}, 1, 2, 1);
  s.emplace_back("S2", std::vector<float>{5, 5}, 2, 3, 1);
  const auto db = OfflineReconstruction::buildSpeakerDatabase(s);
  EXPECT_EQ(db.at("S1"), (std::vector<float>{2, 3}));
  EXPECT_EQ(db.at("S2"), (std::vector<float>{5, 5}));
}

}  // namespace
}  // namespace sonetrakit
