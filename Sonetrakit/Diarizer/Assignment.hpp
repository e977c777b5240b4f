#pragma once
// One-to-one pairing of rows with columns at optimal total cost.

#include <cstdint>
#include <vector>

namespace sonetrakit {

// Hungarian method (potentials form) on an n × n integer cost matrix given row
// by row. For each row, the column it gets (0-based), or -1.
std::vector<std::int64_t> minimumCostAssignment(const std::vector<std::int64_t>& costs, std::int64_t n);

// Pairs the rows of a rectangular score matrix with columns so that the total
// score is largest. Non-finite scores rank below every finite one; a row left
// without a real column gets -1.
std::vector<std::int64_t> maximumScoreAssignment(const std::vector<std::vector<double>>& scores);

}  // namespace sonetrakit
