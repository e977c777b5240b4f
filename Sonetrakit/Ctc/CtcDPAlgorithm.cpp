/*
 * Finds where a short token sequence fits best in a matrix of CTC log-probabilities, using dynamic
 * programming over frames with two rolling rows of states. The ids are expanded into alternating
 * blank and symbol states, and each frame then lets a path stay, advance or skip a blank, carrying
 * its score and span along. The search for occurrences turns the resulting score per end row into
 * a score per token, keeps the peaks and may join spans that meet. Nothing is kept between calls.
 */
#include "Sonetrakit/Ctc/CtcDPAlgorithm.hpp"

#include <algorithm>
#include <utility>

namespace sonetrakit::CtcDPAlgorithm {

// Ids {5, -1} become blank, 5, blank, wildcard, blank. Symbols thus sit at odd indices and blanks
// at even ones, which the state arithmetic below relies on.
std::vector<ExpandedSymbol> expandSymbols(const std::vector<int>& tokenIds) {
  std::vector<ExpandedSymbol> out;
  out.reserve(2 * tokenIds.size() + 1);
  out.push_back({ExpandedSymbol::Kind::blank, 0});
  for (int id : tokenIds) {
    out.push_back(id == -1 ? ExpandedSymbol{ExpandedSymbol::Kind::wildcard, 0}
                           : ExpandedSymbol{ExpandedSymbol::Kind::token, id});
    out.push_back({ExpandedSymbol::Kind::blank, 0});
  }
  return out;
}

namespace {

// An id outside the row makes a token impossible (NEG), but a blankId outside it makes blanks
// free.
float emission(const ExpandedSymbol& s, const std::vector<float>& row, int blankId) {
  const auto inRow = [&](int i) { return i >= 0 && static_cast<std::size_t>(i) < row.size(); };
  switch (s.kind) {
    case ExpandedSymbol::Kind::token:
      return inRow(s.id) ? row[static_cast<std::size_t>(s.id)] : NEG;
    case ExpandedSymbol::Kind::blank:
      return inRow(blankId) ? row[static_cast<std::size_t>(blankId)] : 0.0f;
    case ExpandedSymbol::Kind::wildcard:
      return 0.0f;
  }
  return NEG;
}

// A path may jump over the blank between two symbols, except between equal tokens or two
// wildcards. Ids {7, 7} therefore need at least three frames: 7, blank, 7.
bool maySkip(const std::vector<ExpandedSymbol>& e, std::size_t s) {
  if (s < 2 || e[s].kind == ExpandedSymbol::Kind::blank) return false;
  const auto& before = e[s - 2];
  if (e[s].kind == ExpandedSymbol::Kind::token)
    return !(before.kind == ExpandedSymbol::Kind::token && before.id == e[s].id);
  return before.kind != ExpandedSymbol::Kind::wildcard;
}

}  // namespace

BestPaths bestPathsByEndFrame(const std::vector<std::vector<float>>& logProbs, const std::vector<int>& tokenIds,
                              int blankId) {
  const std::size_t T = logProbs.size();
  const std::size_t K = tokenIds.size();
  BestPaths out{std::vector<float>(T + 1, K > 0 ? NEG : 0.0f), std::vector<int>(T + 1, 0),
                std::vector<int>(T + 1, 0)};
  if (K == 0) return out;
  const auto e = expandSymbols(tokenIds);
  const std::size_t S = e.size();
  std::vector<float> prevScore(S, NEG), curScore(S, NEG);
  std::vector<int> prevStart(S, 0), curStart(S, 0), prevEnd(S, 0), curEnd(S, 0);
  prevScore[0] = 0;
  for (std::size_t r = 1; r <= T; ++r) {
    const auto& row = logProbs[r - 1];
    // The leading blank costs nothing in any row, so a path can begin at any frame without paying
    // for those before it.
    curScore[0] = 0;
    curStart[0] = 0;
    curEnd[0] = 0;
    for (std::size_t s = 1; s < S; ++s) {
      enum { stay, advance, skip } from = stay;
      // The strict comparisons below make ties prefer staying, then advancing, then skipping.
      float best = prevScore[s];
      if (prevScore[s - 1] > best) {
        best = prevScore[s - 1];
        from = advance;
      }
      if (maySkip(e, s) && prevScore[s - 2] > best) {
        best = prevScore[s - 2];
        from = skip;
      }
      if (best <= reachabilityLimit) {
        curScore[s] = NEG;
        curStart[s] = 0;
        curEnd[s] = 0;
        continue;
      }
      curScore[s] = emission(e[s], row, blankId) + best;
      const std::size_t p = from == stay ? s : from == advance ? s - 1 : s - 2;
      // A path starts when it leaves state 0, and r - 1 is the zero-based frame of row r. Later
      // moves inherit the start.
      curStart[s] = (from == advance && s == 1) ? static_cast<int>(r - 1) : prevStart[p];
      // The end is exclusive, and blanks keep the earlier one, so trailing blanks do not lengthen
      // the span.
      curEnd[s] = e[s].kind == ExpandedSymbol::Kind::blank ? prevEnd[p] : static_cast<int>(r);
    }
    const std::size_t last = S - 2, trailing = S - 1;
    const std::size_t pick = curScore[last] >= curScore[trailing] ? last : trailing;
    out.scores[r] = curScore[pick];
    out.starts[r] = curStart[pick];
    out.ends[r] = curEnd[pick];
    std::swap(prevScore, curScore);
    std::swap(prevStart, curStart);
    std::swap(prevEnd, curEnd);
  }
  return out;
}

int nonWildcardCount(const std::vector<int>& tokenIds) {
  return static_cast<int>(std::count_if(tokenIds.begin(), tokenIds.end(), [](int id) { return id != -1; }));
}

std::vector<Occurrence> findOccurrences(const std::vector<std::vector<float>>& logProbs,
                                        const std::vector<int>& tokenIds, bool mergeOverlapping, int blankId,
                                        float threshold) {
  if (tokenIds.empty() || logProbs.empty()) return {};
  const auto paths = bestPathsByEndFrame(logProbs, tokenIds, blankId);
  const int D = nonWildcardCount(tokenIds);
  // An all-wildcard sequence would otherwise divide by zero.
  const float divisor = D >= 1 ? static_cast<float>(D) : 1.0f;
  const std::size_t T = logProbs.size(), K = tokenIds.size();
  if (T < K) return {};
  const auto n = [&](std::size_t r) { return paths.scores[r] / divisor; };
  std::vector<Occurrence> found;
  for (std::size_t r = K; r <= T; ++r) {
    const float prev = r > K ? n(r - 1) : NEG;
    const float next = r < T ? n(r + 1) : NEG;
    const float here = n(r);
    // On a plateau only the last row passes: scores -3, -1, -1, -2 report the second -1.
    if (prev <= here && next < here && here >= threshold) found.push_back({here, paths.starts[r], paths.ends[r]});
  }
  if (found.empty()) {
    std::size_t best = K;
    for (std::size_t r = K + 1; r <= T; ++r)
      if (n(r) > n(best)) best = r;
    if (n(best) >= threshold) found.push_back({n(best), paths.starts[best], paths.ends[best]});
  }
  if (!mergeOverlapping) return found;
  std::stable_sort(found.begin(), found.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.startFrame < b.startFrame; });
  std::vector<Occurrence> merged;
  for (const auto& o : found) {
    // Ends are exclusive, so touching spans such as 2-5 and 5-8 join too.
    if (!merged.empty() && merged.back().endFrame >= o.startFrame) {
      auto& last = merged.back();
      // The start follows the better score: 2-6 at -2 and 4-9 at -1 give 4-9 at -1.
      const int start = o.score > last.score ? o.startFrame : last.startFrame;
      last = {std::max(last.score, o.score), start, std::max(last.endFrame, o.endFrame)};
    } else {
      merged.push_back(o);
    }
  }
  return merged;
}

}  // namespace sonetrakit::CtcDPAlgorithm
