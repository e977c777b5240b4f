/*
 * Solves the assignment problem on integers and adapts real-valued, rectangular scores to it. The
 * score version turns scores into costs, pads the matrix to a square, runs the cost version and
 * discards pairs that involve padding.
 */
#include "Sonetrakit/Diarizer/Assignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonetrakit {

// Rows are added one at a time, each along a cheapest augmenting path. For n = 2 and costs {4, 1,
// 2, 3} the result is {1, 0}, total 1 + 2 = 3 against 4 + 3 = 7.
std::vector<std::int64_t> minimumCostAssignment(const std::vector<std::int64_t>& costs, std::int64_t n) {
  if (n <= 0) return {};
  constexpr std::int64_t kInf = 2305843009213693951;  // 2^61 − 1
  const auto m = static_cast<std::size_t>(n) + 1;
  // Indices are 1-based: p[j] is the row matched to column j, 0 if free; way[j] is the column
  // before j on the path. Column 0 is a virtual start that holds the row being placed.
  std::vector<std::int64_t> u(m, 0), v(m, 0), p(m, 0), way(m, 0), minv(m);
  std::vector<char> used(m);
  auto costo = [&](std::int64_t i, std::int64_t j) { return costs[static_cast<std::size_t>((i - 1) * n + (j - 1))]; };
  for (std::int64_t i = 1; i <= n; ++i) {
    p[0] = i;
    std::int64_t j0 = 0;
    std::fill(minv.begin(), minv.end(), kInf);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[static_cast<std::size_t>(j0)] = 1;
      const std::int64_t i0 = p[static_cast<std::size_t>(j0)];
      std::int64_t delta = kInf, j1 = 0;
      for (std::int64_t j = 1; j <= n; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        if (used[sj]) continue;
        const std::int64_t cur = costo(i0, j) - u[static_cast<std::size_t>(i0)] - v[sj];
        if (cur < minv[sj]) {
          minv[sj] = cur;
          way[sj] = j0;
        }
        if (minv[sj] < delta) {
          delta = minv[sj];
          j1 = j;
        }
      }
      // Shifting the potentials by delta keeps reduced costs of matched pairs at zero and makes
      // column j1 reachable at zero cost.
      for (std::size_t j = 0; j < m; ++j) {
        if (used[j]) {
          u[static_cast<std::size_t>(p[j])] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[static_cast<std::size_t>(j0)] != 0);
    // Walks the path back to column 0, moving each row one column along, which frees a place for
    // the new row.
    do {
      const std::int64_t j1 = way[static_cast<std::size_t>(j0)];
      p[static_cast<std::size_t>(j0)] = p[static_cast<std::size_t>(j1)];
      j0 = j1;
    } while (j0 != 0);
  }
  std::vector<std::int64_t> risultato(static_cast<std::size_t>(n), -1);
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t riga = p[static_cast<std::size_t>(j)];
    if (riga != 0) risultato[static_cast<std::size_t>(riga - 1)] = j - 1;
  }
  return risultato;
}

std::vector<std::int64_t> maximumScoreAssignment(const std::vector<std::vector<double>>& scores) {
  if (scores.empty()) return {};
  // The first row sets the width; every row must have at least that many entries.
  const std::size_t righe = scores.size(), colonne = scores.front().size();
  if (colonne == 0) return std::vector<std::int64_t>(righe, -1);

  bool trovato = false;
  double massimo = 0, minimo = 0;
  for (const auto& riga : scores) {
    for (double s : riga) {
      if (!std::isfinite(s)) continue;
      if (!trovato) {
        massimo = minimo = s;
        trovato = true;
      } else {
        massimo = std::max(massimo, s);
        minimo = std::min(minimo, s);
      }
    }
  }
  // A non-finite score counts as one below the worst finite one.
  const double riempimento = trovato ? minimo - 1 : -1;

  const std::size_t n = std::max(righe, colonne);
  // Padding cells cost 0. Each full assignment uses the same number of them, so they do not favour
  // any real pair.
  std::vector<std::int64_t> costi(n * n, 0);
  for (std::size_t r = 0; r < righe; ++r) {
    for (std::size_t c = 0; c < colonne; ++c) {
      // Costs are millionths below the best score: with massimo 0.9, a score of 0.4 costs 500000.
      const double s = std::isfinite(scores[r][c]) ? scores[r][c] : riempimento;
      // std::llround rounds halves away from zero.
      costi[r * n + c] = std::llround((massimo - s) * 1000000.0);
    }
  }
  const auto soluzione = minimumCostAssignment(costi, static_cast<std::int64_t>(n));
  std::vector<std::int64_t> risultato(righe, -1);
  for (std::size_t r = 0; r < righe; ++r) {
    if (soluzione[r] >= 0 && static_cast<std::size_t>(soluzione[r]) < colonne) risultato[r] = soluzione[r];
  }
  return risultato;
}

}  // namespace sonetrakit
