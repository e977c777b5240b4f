#pragma once
// Best-path (max-sum) alignment of a short token sequence against frame-level
// CTC log-probabilities over its blank-expanded form, with a free start: for
// every end row, the best score and the frame span of its path. The id −1 is
// a wildcard that matches any frame at no cost. Pure functions.
#include <vector>

namespace sonetrakit::CtcDPAlgorithm {

// The most negative finite float: an unreachable state or a missing emission.
inline constexpr float NEG = -3.4028235e38f;
// Half of NEG: a predecessor at or below it leaves the state unreachable.
inline constexpr float reachabilityLimit = -1.7014117e38f;

struct ExpandedSymbol {
  enum class Kind { token, blank, wildcard };
  Kind kind = Kind::blank;
  int id = 0;  // the class id of a token
  bool operator==(const ExpandedSymbol&) const = default;
};

// blank, s1, blank, ..., sK, blank.
std::vector<ExpandedSymbol> expandSymbols(const std::vector<int>& tokenIds);

struct BestPaths {
  std::vector<float> scores;  // T+1 entries, by row
  std::vector<int> starts;
  std::vector<int> ends;
};

// With a non-empty sequence and no frames, every row (just row 0) is NEG.
BestPaths bestPathsByEndFrame(const std::vector<std::vector<float>>& logProbs, const std::vector<int>& tokenIds,
                              int blankId);

int nonWildcardCount(const std::vector<int>& tokenIds);

struct Occurrence {
  float score = 0;
  int startFrame = 0;
  int endFrame = 0;
  bool operator==(const Occurrence&) const = default;
};

// Peaks of the per-token score at or above the threshold (or the single best
// row when there is no peak), merged when they overlap or touch if asked.
std::vector<Occurrence> findOccurrences(const std::vector<std::vector<float>>& logProbs,
                                        const std::vector<int>& tokenIds, bool mergeOverlapping, int blankId,
                                        float threshold);

}  // namespace sonetrakit::CtcDPAlgorithm
