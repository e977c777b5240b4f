/*
 * Checks how one embedding per speaker is built from the embeddings of that speaker's chunks. The
 * interval helpers come first, since solo time is speech minus the other speakers' speech and
 * chunks that share a stretch split its weight. The later cases run the whole selection on
 * hand-made 8-element vectors, moving one limit at a time until a speaker drops out of the
 * returned map.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Sonetrakit/Diarizer/SpeakerUtilities.hpp"

namespace sonetrakit {
namespace {

namespace SU = SpeakerUtilities;
using Spans = std::vector<SU::Span>;

// For i below 7 the vector has length 1, tilted towards axis 7 by the given angle. The cosine
// distance between asse(0) and asse(0, t) is therefore 1 - cos(t).
std::vector<float> asse(std::size_t i, float inclinazione = 0) {
  std::vector<float> v(8, 0.0f);
  v[i] = std::cos(inclinazione);
  v[7] += std::sin(inclinazione);
  return v;
}

ChunkEmbedding pezzo(const std::string& id, double da, double a, std::vector<float> e) {
  return ChunkEmbedding{id, 0, 0, da, a, std::move(e), {}};
}

TEST(CleanEmbeddings, IntervalHelpers) {
  // Input may be unsorted; 0–1 and 1–2 touch and are joined, and the empty 5–5 vanishes.
  EXPECT_EQ(SU::mergeIntervals({{3, 4}, {0, 1}, {1, 2}, {5, 5}}), (Spans{{0, 2}, {3, 4}}));
  // The cuts 5–7 and 6–8 overlap and act as one cut 5–8.
  EXPECT_EQ(SU::subtractIntervals({{0, 10}}, {{2, 3}, {5, 7}, {6, 8}}), (Spans{{0, 2}, {3, 5}, {8, 10}}));
  // Solo 0–6 s cut to chunks 0–4 and 2–6: 3 s each, 6 in all.
  const auto w = SU::sharedSpanWeights({{{0, 4}}, {{2, 6}}});
  // Each chunk has 2 s to itself and half of the shared 2–4 s: 2 + 1 = 3.
  EXPECT_FLOAT_EQ(w[0], 3);
  EXPECT_FLOAT_EQ(w[1], 3);
  const auto stessi = SU::sharedSpanWeights({{{0, 4}}, {{0, 4}}});
  EXPECT_FLOAT_EQ(stessi[0], 2);
  // With one weight for two vectors, the second vector adds nothing.
  EXPECT_EQ(SU::weightedSum({{1, 2}, {3, 4}}, {2}, 2), (std::vector<float>{2, 4}));
}

// A missing list and an empty one both give an empty map, even with the limits fully relaxed.
TEST(CleanEmbeddings, NeedsChunkEmbeddings) {
  DiarizationResult r;
  EXPECT_TRUE(SU::cleanEmbeddingsBySpeaker(r, 0, 0, 1, 0, 1).empty());
  r.chunkEmbeddings.emplace();
  EXPECT_TRUE(SU::cleanEmbeddingsBySpeaker(r, 0, 0, 1, 0, 1).empty());
}

TEST(CleanEmbeddings, MedoidConsensusAndSoloTime) {
  DiarizationResult r;
  r.segments.emplace_back("A", std::vector<float>{}, 0.0f, 10.0f, 1.0f);
  r.segments.emplace_back("B", std::vector<float>{}, 12.0f, 14.0f, 1.0f);
  r.segments.emplace_back("C", std::vector<float>{}, 9.0f, 9.0f, 1.0f);  // empty: no span
  r.chunkEmbeddings = std::vector<ChunkEmbedding>{pezzo("A", 0, 4, asse(0)), pezzo("A", 4, 8, asse(0, 0.1f)),
                                                  pezzo("A", 8, 10, asse(1)), pezzo("B", 12, 14, asse(2))};
  // The far third chunk is dropped; A keeps 8 s of its 10 s.
  auto e = SU::cleanEmbeddingsBySpeaker(r, 1.0, 1.0, 0.25f, 0.8, 1);
  ASSERT_TRUE(e.count("A"));
  EXPECT_GT(e["A"][0], 0.99f);
  EXPECT_TRUE(e.count("B"));
  // The kept share is 8 / 10, which meets 0.8 but not 0.81. Two chunks remain, which is too few
  // when three are asked for.
  EXPECT_FALSE(SU::cleanEmbeddingsBySpeaker(r, 1.0, 1.0, 0.25f, 0.81, 1).count("A"));
  EXPECT_FALSE(SU::cleanEmbeddingsBySpeaker(r, 1.0, 1.0, 0.25f, 0.8, 3).count("A"));

  // Two chunks at distance ≈ 0.3: left out at 0.25, kept at 0.35.
  DiarizationResult due;
  due.segments.emplace_back("A", std::vector<float>{}, 0.0f, 8.0f, 1.0f);
  due.chunkEmbeddings = std::vector<ChunkEmbedding>{pezzo("A", 0, 4, asse(0)), pezzo("A", 4, 8, asse(0, std::acos(0.7f)))};
  EXPECT_FALSE(SU::cleanEmbeddingsBySpeaker(due, 1.0, 1.0, 0.25f, 0, 1).count("A"));
  EXPECT_TRUE(SU::cleanEmbeddingsBySpeaker(due, 1.0, 1.0, 0.35f, 0, 1).count("A"));

  // A speaker whose speech is all overlapped has no solo time.
  DiarizationResult sopra;
  sopra.segments.emplace_back("A", std::vector<float>{}, 0.0f, 4.0f, 1.0f);
  sopra.segments.emplace_back("B", std::vector<float>{}, 0.0f, 4.0f, 1.0f);
  sopra.chunkEmbeddings = std::vector<ChunkEmbedding>{pezzo("A", 0, 4, asse(0))};
  // B covers A's whole 0–4 s, leaving 0 s of solo time: too little for a minimum of 0.5, enough
  // for 0.
  EXPECT_TRUE(SU::cleanEmbeddingsBySpeaker(sopra, 0.5, 0, 1, 0, 1).empty());
  EXPECT_TRUE(SU::cleanEmbeddingsBySpeaker(sopra, 0, 0, 1, 0, 1).count("A"));
}

}  // namespace
}  // namespace sonetrakit
