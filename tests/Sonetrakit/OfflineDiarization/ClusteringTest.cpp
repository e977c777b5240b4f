/*
 * Tests the clustering stages of offline diarization on small inputs worked out by hand and on
 * planted groups of points. They follow the data from initial labels by agglomerative clustering,
 * through VBx refinement and the limits on speaker count, to centroids and the per-chunk table of
 * cluster ids. Planted data comes in order of centre, so a row's expected group follows from its
 * index alone. Throughout, -2 marks a slot with no cluster.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "Sonetrakit/OfflineDiarization/AHCClustering.hpp"
#include "Sonetrakit/OfflineDiarization/ClusterAssignment.hpp"
#include "Sonetrakit/OfflineDiarization/VBxClustering.hpp"

namespace sonetrakit {
namespace {

using L = std::vector<std::int64_t>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Points around `centri` planted centres, in order of centre, `per` each.
Matrix piantati(std::size_t dim, std::size_t centri, std::size_t per, double rumore, std::uint64_t seme) {
  // The seed makes a run repeatable with one standard library, but normal_distribution may give
  // other values in another. Tests should rely on the grouping of the points, not on exact
  // coordinates.
  std::mt19937_64 gen(seme);
  std::normal_distribution<double> nd;
  Matrix centro(centri, std::vector<double>(dim));
  for (auto& c : centro)
    for (double& x : c) x = nd(gen) * 3;
  Matrix punti;
  // Point i belongs to centre i / per, which is what the label checks below count on.
  for (std::size_t c = 0; c < centri; ++c)
    for (std::size_t i = 0; i < per; ++i) {
      std::vector<double> p(dim);
      for (std::size_t d = 0; d < dim; ++d) p[d] = centro[c][d] + rumore * nd(gen);
      punti.push_back(p);
    }
  return punti;
}

TEST(AHCClustering, CutsAtTheThresholdAndNumbersByFirstAppearance) {
  EXPECT_EQ(AHCClustering::cluster({}, 0.6), L{});
  // Rows with no coordinates are still rows, so two of them give two labels.
  EXPECT_EQ(AHCClustering::cluster({{}, {}}, 0.6), (L{0, 0}));
  EXPECT_EQ(AHCClustering::cluster({{1, 2}}, 0.6), L{0});
  EXPECT_EQ(AHCClustering::cluster({{1, 0}, {1, 0}}, 0.6), (L{0, 0}));
  // These unit vectors are sqrt(2), about 1.414, apart: above 0.6, so they stay separate, and
  // below the 1.5 of the next line, so they merge.
  EXPECT_EQ(AHCClustering::cluster({{1, 0}, {0, 1}}, 0.6), (L{0, 1}));
  EXPECT_EQ(AHCClustering::cluster({{1, 0}, {0, 1}}, 1.5), (L{0, 0}));
  // NaN keeps only exact duplicates together; out-of-range thresholds clamp.
  EXPECT_EQ(AHCClustering::cluster({{1, 0}, {0, 1}, {2, 0}}, kNaN), (L{0, 1, 0}));
  // No two unit vectors are more than 2 apart, so a threshold this large joins even opposite
  // directions.
  EXPECT_EQ(AHCClustering::cluster({{1, 0}, {0, 1}, {-1, 0}}, 5), (L{0, 0, 0}));
  // Whatever order the tree walk finds them in, embedding 0 is cluster 0.
  const auto e = AHCClustering::cluster({{0, 1}, {1, 0}, {0.99, 0.05}, {0.05, 1}}, 0.6);
  EXPECT_EQ(e, (L{0, 1, 1, 0}));
  // Three planted speakers, shuffled rows: three clusters, members together.
  auto punti = piantati(16, 3, 8, 0.05, 3);
  const auto lab = AHCClustering::cluster(punti, 0.6);
  EXPECT_EQ(std::set<std::int64_t>(lab.begin(), lab.end()).size(), 3u);
  // i / 8 * 8 is the first row of the group: row 13 is compared with row 8. Together with the
  // count of three above, this rules out both split and merged groups.
  for (std::size_t i = 0; i < punti.size(); ++i) EXPECT_EQ(lab[i], lab[i / 8 * 8]);
}

TEST(AHCClustering, PerChunkAssignmentKeepsLocalSpeakersApart) {
  // Window 0: two local speakers who both prefer cluster 0; window 1: three
  // local speakers for two clusters, so the weakest stays unassigned.
  const Matrix punteggi{{0.9, 0.1}, {0.8, 0.7}, {0.9, 0.2}, {0.1, 0.9}, {0.3, 0.2}};
  // In window 0, giving rows 0 and 1 to clusters 0 and 1 totals 0.9 + 0.7 = 1.6, against 0.1 + 0.8
  // = 0.9 the other way round. In window 1 the best pair is 0.9 + 0.9, which leaves the row {0.3,
  // 0.2} with -2.
  EXPECT_EQ(AHCClustering::assignPerChunk(punteggi, {0, 0, 1, 1, 1}), (L{0, 1, 0, 1, -2}));
}

TEST(KMeans, GeneratorDrawsAndSeededRunsRepeat) {
  KMeansRandom r(0);
  // From state 0 the product vanishes and the first draw is the increment itself. The second
  // multiplies that by the factor and adds the increment again, wrapping modulo 2^64 as unsigned
  // arithmetic does.
  EXPECT_EQ(r.next(), 1442695040888963407ull);
  EXPECT_EQ(r.next(), 1442695040888963407ull * 6364136223846793005ull + 1442695040888963407ull);
  KMeansRandom a(42), b(42);
  // Bound 1 can give nothing but 0, and the last bound lies just over half the 64-bit range. Both
  // generators must also use up the same number of draws, or they would part at a later bound.
  for (std::uint64_t bound : {1ull, 2ull, 3ull, 7ull, 1000ull, (1ull << 63) + 5}) {
    const auto x = a.below(bound);
    EXPECT_LT(x, bound);
    EXPECT_EQ(x, b.below(bound));
  }
  const auto punti = piantati(8, 4, 10, 0.1, 9);
  // The last argument is the seed; equal seeds must give identical labels and centroids, compared
  // exactly.
  const auto p1 = KMeansClustering::cluster(punti, 4, 100, 7);
  const auto p2 = KMeansClustering::cluster(punti, 4, 100, 7);
  EXPECT_EQ(p1.labels, p2.labels);
  EXPECT_EQ(p1.centroids, p2.centroids);
  EXPECT_EQ(p1.centroids.size(), 4u);
  // k at least N: every embedding its own cluster, the raw embeddings as centroids.
  const Matrix tre{{3, 0}, {0, 2}, {1, 1}};
  const auto tutti = KMeansClustering::cluster(tre, 5, 100);
  EXPECT_EQ(tutti.labels, (L{0, 1, 2}));
  EXPECT_EQ(tutti.centroids, tre);
  // Asking for 0 clusters acts as asking for one.
  EXPECT_EQ(KMeansClustering::cluster(tre, 0, 100).labels, (L{0, 0, 0}));
}

TEST(SpeakerCount, BoundsResolveAndClamp) {
  // Each row lists the embedding count, the requested number, minimum and maximum, then what is
  // expected. A request for 5 among 3 embeddings becomes 3; a minimum of 4 over a maximum of 2
  // gives 2, so the maximum wins; zeros rise to 1. An absent minimum becomes 1 and an absent
  // maximum becomes n. Where both bounds meet, the count is fixed as well.
  struct Caso {
    std::int64_t n;
    std::optional<std::int64_t> num, mn, mx;
    std::optional<std::int64_t> count;
    std::int64_t lo, hi;
  } casi[] = {
      {3, 5, {}, {}, 3, 3, 3},
      {10, {}, 4, 2, 2, 2, 2},
      {10, {}, {}, 4, {}, 1, 4},
      {10, {}, 0, 0, 1, 1, 1},
      {10, {}, 3, {}, {}, 3, 10},
  };
  for (const auto& c : casi) {
    const auto r = SpeakerCountConstraints::resolve(c.n, c.num, c.mn, c.mx);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.lower, c.lo);
    EXPECT_EQ(r.upper, c.hi);
  }
}

OfflineDiarizerConfig configurazione(std::int64_t iterazioni = 20) {
  auto c = OfflineDiarizerConfig::defaultValue();
  c.vbx.maxIterations = iterazioni;
  return c;
}

TEST(VBx, EdgeCasesOfTheWarmStart) {
  const VBxClustering vbx(configurazione(), std::vector<double>(4, 1.0));
  EXPECT_EQ(vbx.cluster({}, {}).numClusters, 0);

  const Matrix x{{0.1, 0.2, 0.3, 0.4}, {0.4, 0.3, 0.2, 0.1}, {0.0, 0.1, 0.0, 0.1}};
  // With a single starting cluster the result is certain: prior 1 and responsibility 1 in each
  // row. An empty start, tested below, also ends in one cluster.
  const auto uno = vbx.cluster(x, {0, 0, 0});
  EXPECT_EQ(uno.numClusters, 1);
  EXPECT_EQ(uno.pi, std::vector<double>{1.0});
  for (const auto& r : uno.gamma) EXPECT_EQ(r, std::vector<double>{1.0});
  EXPECT_EQ(uno.hardClusters, (std::vector<L>{{0, 0, 0}}));
  EXPECT_EQ(vbx.cluster(x, {}).numClusters, 1);

  // A psi of the wrong length runs with identity and gives the same result.
  const VBxClustering storto(configurazione(), std::vector<double>(3, 5.0));
  EXPECT_EQ(storto.cluster(x, {0, 1, 0}).gamma, vbx.cluster(x, {0, 1, 0}).gamma);

  const VBxClustering unaVolta(configurazione(1), std::vector<double>(4, 1.0));
  // One ELBO value is recorded for the single iteration allowed.
  EXPECT_EQ(unaVolta.cluster(x, {0, 1, 0}).elbos.size(), 1u);
}

TEST(VBx, SofteningOfAOneHotStart) {
  const double e7 = std::exp(7.0);
  // Zero features and maxIterations 1 leave gamma as the responsibilities of
  // the first pass; check the softened start through the formula instead.
  const auto r = VBxClustering::iterate({{0.0}}, {1.0}, {{1, 0, 0}}, 0.07, 0.8, 7.0, 1e-4, 0);
  ASSERT_EQ(r.gamma.size(), 1u);
  // A softmax of 7 times the one-hot row: e^7 is about 1096.6, so the chosen cluster gets 1096.6 /
  // 1098.6, about 0.998, and each of the others about 0.0009.
  EXPECT_NEAR(r.gamma[0][0], e7 / (e7 + 2), 1e-15);
  EXPECT_NEAR(r.gamma[0][1], 1 / (e7 + 2), 1e-15);
  // The iteration limit passed is 0, so no ELBO is recorded and gamma is still the softened start.
  EXPECT_TRUE(r.elbos.empty());
}

TEST(VBx, PlantedMixtureInPldaSpaceGivesItsSpeakersWithANonDecreasingElbo) {
  const auto x = piantati(128, 3, 30, 0.3, 5);
  // A warm start that over-splits the second speaker and merges nothing else.
  L avvio;
  // Rows 30 to 59 belong to one planted speaker but start as labels 1 and 2, giving four starting
  // clusters for three speakers.
  for (std::size_t i = 0; i < x.size(); ++i) avvio.push_back(i < 30 ? 0 : i < 45 ? 1 : i < 60 ? 2 : 3);
  const VBxClustering vbx(configurazione(), std::vector<double>(128, 1.0));
  const auto out = vbx.cluster(x, avvio);
  // With fewer than two values the loop below would compare nothing.
  ASSERT_GE(out.elbos.size(), 2u);
  // The ELBO may dip by a relative 1e-9, which allows for rounding.
  for (std::size_t i = 1; i < out.elbos.size(); ++i) EXPECT_GE(out.elbos[i], out.elbos[i - 1] - 1e-9 * std::fabs(out.elbos[i]));
  for (const auto& riga : out.gamma) {
    double s = 0;
    for (double g : riga) s += g;
    EXPECT_NEAR(s, 1.0, 1e-9);
  }
  const auto& dure = out.hardClusters.at(0);
  // Membership is compared with rows 0 and 89 instead of fixed ids, because a cluster that empties
  // can leave a gap in the numbering. The middle speaker is settled by the final count: three
  // clusters in all means rows 30 to 59 share one.
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(dure[i] == dure[0], i < 30) << i;
    EXPECT_EQ(dure[i] == dure[89], i >= 60) << i;
  }
  EXPECT_EQ(out.assignedClusterCount(), 3);
}

TEST(VBx, SpeakerBoundsReclusterToTheNearestAllowedCount) {
  const auto x = piantati(16, 5, 4, 0.01, 8);
  VBxOutput cinque;
  cinque.numClusters = 5;
  // Twenty points, four to a cluster, with one-hot responsibilities in the planted order.
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::vector<double> r(5, 0.0);
    r[i / 4] = 1;
    cinque.gamma.push_back(r);
  }
  cinque.pi = std::vector<double>(5, 0.2);
  SpeakerCountConstraints b;
  b.lower = 2;
  b.upper = 4;
  // Five clusters exceed the range 2 to 4, so the nearest bound, 4, becomes the target.
  const auto adattato = VBxClustering::enforceSpeakerBounds(cinque, x, b);
  EXPECT_TRUE(adattato.wasAdjusted);
  EXPECT_EQ(adattato.numClusters, 4);
  EXPECT_EQ(adattato.originalClusterCount, 5);
  EXPECT_EQ(adattato.centroids.size(), 4u);
  // Reclustering supplies new labels and centroids but leaves the responsibilities as they were.
  EXPECT_EQ(adattato.gamma, cinque.gamma);

  // Three hard labels but five priors above 1e-7: the priors are tested.
  VBxOutput tre = cinque;
  for (auto& r : tre.gamma) {
    // The row's index is recovered from its address, as gamma is contiguous. Row 17 gives 17 / 4 =
    // 4, capped at 2, so rows 8 to 19 all share cluster 2.
    const auto k = std::min<std::size_t>(2, static_cast<std::size_t>(&r - &tre.gamma[0]) / 4);
    std::fill(r.begin(), r.end(), 0.0);
    r[k] = 1;
  }
  EXPECT_EQ(VBxClustering::enforceSpeakerBounds(tre, x, b).numClusters, 4);
  EXPECT_FALSE(VBxClustering::enforceSpeakerBounds(tre, x, std::nullopt).wasAdjusted);

  // A target at least the number of embeddings: each its own cluster.
  b.lower = b.upper = 30;
  // Thirty is more than the twenty rows, so the centroids are the inputs themselves and the last
  // label is 19.
  const auto ognuno = VBxClustering::enforceSpeakerBounds(cinque, x, b);
  EXPECT_EQ(ognuno.centroids, x);
  EXPECT_EQ(ognuno.hardClusters.at(0).back(), 19);
}

TEST(ClusterAssignment, CentroidsAssignmentsAndTheChunkTable) {
  std::vector<TimedEmbedding> te(3);
  for (auto& e : te) e.embedding256 = {1, 2};
  te[1].embedding256[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(validEmbeddingIndices(te), (L{0, 2}));
  // Now no row is finite. Instead of an empty list, all indices come back, so later stages still
  // have input.
  for (auto& e : te) e.embedding256[1] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(validEmbeddingIndices(te), (L{0, 1, 2}));

  const Matrix x{{1, 0}, {0, 1}, {1, 1}};
  VBxOutput v;
  v.gamma = {{1, 0, 0}, {0, 0, 1}, {0.5, 0, 0.5}};
  // The prior 1e-8 drops cluster 1, so old cluster 2 becomes row 1 of the centroids, as the map
  // records.
  v.pi = {0.5, 1e-8, 0.5};
  auto [c, mappa] = computeCentroids(x, v, {0, 1, 0});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(mappa.at(2), 1);
  // Cluster 0 weighs the rows 1, 0 and 0.5, a total of 1.5: the first coordinate is (1 + 0.5) /
  // 1.5 = 1, the second 0.5 / 1.5 = 1/3.
  EXPECT_NEAR(c[0][0], 1.0, 1e-15);
  EXPECT_NEAR(c[0][1], 1.0 / 3, 1e-15);
  // Cluster 1 now passes the prior test, but no row has any weight in it. Its centroid is zero
  // rather than the result of dividing by zero.
  v.pi = {0.5, 0.1, 0.4};
  EXPECT_EQ(computeCentroids(x, v, {}).first.at(1), (std::vector<double>{0, 0}));
  // Once the output is marked as adjusted, its own centroids are returned untouched.
  v.wasAdjusted = true;
  v.centroids = {{9, 9}};
  EXPECT_EQ(computeCentroids(x, v, {}).first, v.centroids);
  v = VBxOutput{};
  // With an empty VBx output the labels given as third argument decide: cluster 0 is row 1 alone,
  // cluster 1 the mean of {1, 0} and {1, 1}.
  EXPECT_EQ(computeCentroids(x, v, {1, 0, 1}).first, (Matrix{{0, 1}, {1, 0.5}}));
  EXPECT_EQ(globalMeanCentroid(x), (Matrix{{2.0 / 3, 2.0 / 3}}));

  // Equal similarity to clusters 1 and 3: the first wins.
  EXPECT_EQ(nearestCentroidAssignments({{1, 0}}, {{0, 1}, {1, 0}, {-1, 0}, {2, 0}}), L{1});
  // Without centroids a row still gets cluster 0.
  EXPECT_EQ(nearestCentroidAssignments({{1, 0}}, {}), L{0});

  SegmentationOutput seg;
  seg.numChunks = 2;
  seg.numSpeakers = 2;
  std::vector<TimedEmbedding> t(5);
  t[0].chunkIndex = 0, t[0].speakerIndex = 1;
  t[1].chunkIndex = 2, t[1].speakerIndex = 0;  // beyond the windows
  t[2].chunkIndex = 1, t[2].speakerIndex = 2;  // beyond the local speakers
  t[3].chunkIndex = 1, t[3].speakerIndex = 0;
  t[4].chunkIndex = 1, t[4].speakerIndex = 1;
  // The table starts at -2, chunks by local speakers. The first embedding puts cluster 1 in chunk
  // 0, slot 1; the next two fall outside the table and are skipped; the fourth carries -2 itself.
  // The fifth has no entry in the four assignments, so its slot keeps -2.
  EXPECT_EQ(buildChunkAssignments(seg, t, {1, 0, 0, -2}, 2), (std::vector<L>{{-2, 1}, {-2, -2}}));
}

}  // namespace
}  // namespace sonetrakit
