// Best-path CTC alignment with a free start against brute-force enumeration of
// every monotone state path, and the occurrence rules (peaks, fallback, merge).
#include <gtest/gtest.h>

#include <random>

#include "Sonetrakit/Ctc/CtcDPAlgorithm.hpp"
#include "ForzaBruta.hpp"

using namespace sonetrakit;
namespace dp = sonetrakit::CtcDPAlgorithm;

namespace {

using Righe = prova_ctc::Righe;
using prova_ctc::forzaBruta;

Righe casuali(std::mt19937& g, int T, int V) {
  std::normal_distribution<float> n(-2.0f, 1.5f);
  Righe r(static_cast<std::size_t>(T), std::vector<float>(static_cast<std::size_t>(V)));
  for (auto& riga : r)
    for (auto& x : riga) x = std::min(n(g), -0.01f);
  return r;
}

}  // namespace

TEST(CtcDP, EveryRowMatchesAllMonotonePaths) {
  std::mt19937 g(48);
  const std::vector<std::vector<int>> sequenze = {{1}, {1, 2}, {2, 2}, {1, 2, 1}, {3, -1, 1}, {-1, 2}, {2, -1},
                                                  {-1, -1}, {1, 5}};
  for (const auto& ids : sequenze) {
    for (int T = 1; T <= 6; ++T) {
      const auto righe = casuali(g, T, 4);
      const auto esito = dp::bestPathsByEndFrame(righe, ids, 0);
      ASSERT_EQ(esito.scores.size(), static_cast<std::size_t>(T + 1));
      EXPECT_EQ(esito.scores[0], dp::NEG);
      const bool jolly = std::count(ids.begin(), ids.end(), -1) > 0;
      for (int r = 1; r <= T; ++r) {
        SCOPED_TRACE(::testing::Message() << "T=" << T << " r=" << r << " ids[0]=" << ids[0] << " K=" << ids.size());
        const auto m = forzaBruta(righe, ids, 0, r);
        if (!m.raggiungibile) {
          EXPECT_EQ(esito.scores[static_cast<std::size_t>(r)], dp::NEG);
          continue;
        }
        EXPECT_NEAR(esito.scores[static_cast<std::size_t>(r)], m.punteggio, 1e-4);
        // Spans are unique on tie-free data; wildcards tie by design.
        if (!jolly) {
          EXPECT_EQ(esito.starts[static_cast<std::size_t>(r)], m.inizio);
          EXPECT_EQ(esito.ends[static_cast<std::size_t>(r)], m.fine);
        }
      }
    }
  }
}

TEST(CtcDP, EdgeCasesOfThePart) {
  // A lone token equally likely at frames 3, 4, 5: the latest frame is taken.
  Righe r(8, std::vector<float>{-0.1f, -9.0f});
  for (int t : {3, 4, 5}) r[static_cast<std::size_t>(t)] = {-3.0f, -0.2f};
  auto e = dp::bestPathsByEndFrame(r, {1}, 0);
  EXPECT_EQ(e.scores[4], e.scores[5]);
  EXPECT_EQ(e.scores[5], e.scores[6]);
  auto occ = dp::findOccurrences(r, {1}, true, 0, -50);
  EXPECT_EQ(occ, (std::vector<dp::Occurrence>{{-0.2f, 5, 6}}));

  // A repeat needs the blank between; two different ids do not.
  const Righe due(2, std::vector<float>(9, -1.0f)), tre(3, std::vector<float>(9, -1.0f));
  EXPECT_EQ(dp::bestPathsByEndFrame(due, {7, 7}, 0).scores[2], dp::NEG);
  EXPECT_GT(dp::bestPathsByEndFrame(tre, {7, 7}, 0).scores[3], dp::NEG);
  EXPECT_GT(dp::bestPathsByEndFrame(due, {7, 8}, 0).scores[2], dp::NEG);

  // Empty sequences and short matrices.
  e = dp::bestPathsByEndFrame(tre, {}, 0);
  EXPECT_EQ(e.scores, std::vector<float>(4, 0.0f));
  EXPECT_TRUE(dp::findOccurrences(tre, {}, true, 0, -100).empty());
  EXPECT_TRUE(dp::findOccurrences({}, {1}, true, 0, -100).empty());
  EXPECT_TRUE(dp::findOccurrences(due, {1, 2, 3}, true, 0, -100).empty());

  // Wildcards: divisor counts tokens only; a sequence of wildcards divides by 1.
  EXPECT_EQ(dp::nonWildcardCount({1, -1, 2}), 2);
  EXPECT_EQ(dp::nonWildcardCount({-1, -1}), 0);
  const Righe w = {{-0.5f, -4, -4}, {-4, -0.3f, -4}, {-4, -4, -4}, {-4, -4, -0.7f}, {-0.2f, -4, -4}};
  occ = dp::findOccurrences(w, {1, -1, 2}, false, 0, -100);
  ASSERT_FALSE(occ.empty());
  EXPECT_FLOAT_EQ(occ[0].score, (-0.3f + -0.7f) / 2);
  EXPECT_EQ(occ[0].startFrame, 1);
  EXPECT_EQ(occ[0].endFrame, 4);
  // A leading wildcard starts every path at frame 0; a trailing one never falls.
  EXPECT_EQ(dp::bestPathsByEndFrame(w, {-1, 2}, 0).starts[4], 0);
  const auto coda = dp::findOccurrences(w, {1, -1}, false, 0, -100);
  ASSERT_EQ(coda.size(), 1u);
  EXPECT_EQ(coda[0].endFrame, 5);
  // A blank id outside the rows makes blanks free.
  EXPECT_EQ(dp::bestPathsByEndFrame(w, {1}, 7).scores[5], -0.3f);
  // T = K: only row K, a peak when it reaches the threshold.
  EXPECT_EQ(dp::findOccurrences(due, {7, 8}, true, 0, -1.0f).size(), 1u);
  EXPECT_TRUE(dp::findOccurrences(due, {7, 8}, true, 0, -0.5f).empty());
}

TEST(CtcDP, PeaksFallbackAndMerging) {
  // Two separate peaks of one token; below the threshold only the best row remains.
  Righe r(12, std::vector<float>{-0.05f, -9.0f});
  r[2] = {-4, -0.5f};
  r[8] = {-4, -0.3f};
  auto occ = dp::findOccurrences(r, {1}, true, 0, -1.0f);
  EXPECT_EQ(occ, (std::vector<dp::Occurrence>{{-0.5f, 2, 3}, {-0.3f, 8, 9}}));
  occ = dp::findOccurrences(r, {1}, true, 0, -0.4f);
  EXPECT_EQ(occ, (std::vector<dp::Occurrence>{{-0.3f, 8, 9}}));
  EXPECT_TRUE(dp::findOccurrences(r, {1}, true, 0, -0.1f).empty());
}
