/*
 * Exercises two assignment solvers: one takes a flat, row-major n×n table of integer costs, the
 * other takes rows of floating-point scores that need not form a square. Both return one column
 * index per row, and the score solver writes -1 for a row left without a column. Small
 * hand-checked matrices fix ties, NaN and missing columns. Larger ones are judged by their total,
 * first against brute force and then against stored totals read from a JSON file, because several
 * assignments can share the best total.
 */
#include "Sonetrakit/Diarizer/Assignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>

namespace sonetrakit {
namespace {

using V = std::vector<std::int64_t>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Assignment, SmallMatricesAndTies) {
  EXPECT_EQ(minimumCostAssignment({}, 0), V{});
  EXPECT_EQ(minimumCostAssignment({5}, 1), V{0});
  // The diagonal costs 1 + 1 = 2 and the other pairing 2 + 2 = 4.
  EXPECT_EQ(minimumCostAssignment({1, 2, 2, 1}, 2), (V{0, 1}));
  EXPECT_EQ(minimumCostAssignment({2, 1, 1, 2}, 2), (V{1, 0}));
  // Both pairings cost 2, so this line fixes which one a tie returns: the diagonal.
  EXPECT_EQ(minimumCostAssignment({1, 1, 1, 1}, 2), (V{0, 1}));

  EXPECT_EQ(maximumScoreAssignment({}), V{});
  EXPECT_EQ(maximumScoreAssignment({{0.9, 0.1}, {0.8, 0.7}}), (V{0, 1}));
  // Two rows compete for one column: 0.9 beats 0.5, so row 0 gets -1.
  EXPECT_EQ(maximumScoreAssignment({{0.5}, {0.9}}), (V{-1, 0}));
  // NaN loses to a real score, yet in the next case, as the sole candidate, it is still assigned.
  EXPECT_EQ(maximumScoreAssignment({{0.2, kNaN}}), V{0});
  EXPECT_EQ(maximumScoreAssignment({{kNaN}}), V{0});
  // A row without columns still has its entry in the result.
  EXPECT_EQ(maximumScoreAssignment({{}}), V{-1});
  EXPECT_EQ(maximumScoreAssignment({{}, {}}), (V{-1, -1}));
}

// Every permutation of the columns: the Hungarian total must be the least.
TEST(Assignment, MinimumCostMatchesEveryPermutation) {
  // The fixed seed gives the same matrices on each run, so a failure can be repeated.
  std::mt19937_64 gen(11);
  // Seven columns already mean 5040 permutations per matrix.
  for (std::int64_t n = 1; n <= 7; ++n) {
    for (int prova = 0; prova < 20; ++prova) {
      std::vector<std::int64_t> costi(static_cast<std::size_t>(n * n));
      for (auto& c : costi) c = static_cast<std::int64_t>(gen() % 50);
      const auto r = minimumCostAssignment(costi, n);
      std::int64_t totale = 0;
      std::vector<bool> presa(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_GE(r[static_cast<std::size_t>(i)], 0);
        // A column taken twice would make the total look too cheap.
        ASSERT_FALSE(presa[static_cast<std::size_t>(r[static_cast<std::size_t>(i)])]);
        presa[static_cast<std::size_t>(r[static_cast<std::size_t>(i)])] = true;
        totale += costi[static_cast<std::size_t>(i * n + r[static_cast<std::size_t>(i)])];
      }
      std::vector<std::int64_t> perm(static_cast<std::size_t>(n));
      // The walk must start from sorted order: next_permutation returns false on wrapping back to
      // it, so a later start would skip permutations.
      std::iota(perm.begin(), perm.end(), 0);
      std::int64_t migliore = std::numeric_limits<std::int64_t>::max();
      do {
        std::int64_t t = 0;
        for (std::int64_t i = 0; i < n; ++i) t += costi[static_cast<std::size_t>(i * n + perm[static_cast<std::size_t>(i)])];
        migliore = std::min(migliore, t);
      } while (std::next_permutation(perm.begin(), perm.end()));
      EXPECT_EQ(totale, migliore) << "n=" << n;
    }
  }
}

TEST(Assignment, MaximumScoreTotalsMatchSciPy) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/Clustering/oro-raggruppamento.json");
  ASSERT_TRUE(f.good());
  const auto oro = nlohmann::json::parse(f);
  for (const auto& caso : oro.at("assegnazioni")) {
    const auto punteggi = caso.at("punteggi").get<std::vector<std::vector<double>>>();
    const auto r = maximumScoreAssignment(punteggi);
    double totale = 0;
    std::size_t assegnate = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      // A row marked -1 has no score to add and must not be used as an index.
      if (r[i] < 0) continue;
      totale += punteggi[i][static_cast<std::size_t>(r[i])];
      ++assegnate;
    }
    // The shorter side must be fully used: a 2×3 table gives 2 assignments.
    EXPECT_EQ(assegnate, std::min(punteggi.size(), punteggi[0].size()));
    // Costs are rounded to millionths of a score.
    EXPECT_NEAR(totale, caso.at("totale").get<double>(), 1e-5);
  }
}

}  // namespace
}  // namespace sonetrakit
