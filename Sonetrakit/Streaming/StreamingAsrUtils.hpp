#pragma once
// Joining token sequences of overlapping windows without repeating words, and
// buffering streamed audio in whole chunks. Stateless.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonetrakit {

class Tokenizer;

struct SequenceMatch {
  std::int64_t leftStartIndex = 0;
  std::int64_t rightStartIndex = 0;
  std::int64_t length = 0;
  bool operator==(const SequenceMatch&) const = default;
};

struct StreamingAsrUtils {
  // Longest run (≥ 2) with which `previous` ends and `next` begins.
  template <class T, class Eq>
  static std::optional<SequenceMatch> findSuffixPrefixOverlap(const std::vector<T>& previous,
                                                              const std::vector<T>& next, std::int64_t maxOverlap,
                                                              Eq equal) {
    const auto p = static_cast<std::int64_t>(previous.size());
    const auto n = static_cast<std::int64_t>(next.size());
    const auto a = std::min(p, maxOverlap);
    if (a < 2 || n < 2) return std::nullopt;
    for (auto l = std::min(a, n); l >= 2; --l) {
      bool uguali = true;
      for (std::int64_t i = 0; i < l && uguali; ++i) uguali = equal(previous[p - l + i], next[i]);
      if (uguali) return SequenceMatch{p - l, 0, l};
    }
    return std::nullopt;
  }

  // Longest run (≥ 2) inside the last `boundarySearch` elements of `previous`
  // that starts at one of the first `maxStarts` positions of `next`.
  template <class T, class Eq>
  static std::optional<SequenceMatch> findBoundedDuplicate(const std::vector<T>& previous, const std::vector<T>& next,
                                                           std::int64_t boundarySearch, std::int64_t maxStarts,
                                                           Eq equal) {
    const auto p = static_cast<std::int64_t>(previous.size());
    const auto n = static_cast<std::int64_t>(next.size());
    if (p < 2 || n < 2 || boundarySearch < 2 || maxStarts < 0) return std::nullopt;
    const auto w = std::max<std::int64_t>(0, p - boundarySearch);
    for (auto l = std::min(n, boundarySearch); l >= 2; --l) {
      if (w > p - l) continue;
      for (auto j = w; j <= p - l; ++j)
        for (std::int64_t k = 0; k < std::min(maxStarts, n - l + 1); ++k) {
          bool uguali = true;
          for (std::int64_t i = 0; i < l && uguali; ++i) uguali = equal(previous[j + i], next[k + i]);
          if (uguali) return SequenceMatch{j, k, l};
        }
    }
    return std::nullopt;
  }

  // Matches of length 1 along a longest common subsequence, ascending; ties walk
  // along the second sequence first.
  template <class T, class Eq>
  static std::vector<SequenceMatch> alignLongestCommonSubsequence(const std::vector<T>& a, const std::vector<T>& b,
                                                                  Eq equal) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<SequenceMatch> r;
    if (n == 0 || m == 0) return r;
    std::vector<std::int32_t> t((n + 1) * (m + 1), 0);
    auto cella = [&](std::size_t i, std::size_t j) -> std::int32_t& { return t[i * (m + 1) + j]; };
    for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= m; ++j)
        cella(i, j) = equal(a[i - 1], b[j - 1]) ? cella(i - 1, j - 1) + 1 : std::max(cella(i - 1, j), cella(i, j - 1));
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
      if (equal(a[i - 1], b[j - 1])) {
        r.push_back({static_cast<std::int64_t>(i - 1), static_cast<std::int64_t>(j - 1), 1});
        if (i == 1 || j == 1) break;
        --i;
        --j;
      } else if (cella(i, j - 1) >= cella(i - 1, j)) {
        --j;
      } else {
        --i;
      }
    }
    std::reverse(r.begin(), r.end());
    return r;
  }

  // Empties both lists and zeroes the counter.
  template <class A, class B, class C>
  static void resetStreamState(std::vector<A>& first, std::vector<B>& second, C& counter) {
    first.clear();
    second.clear();
    counter = 0;
  }

  // Pads the buffer with zeros to one chunk, runs the routine on the first chunk
  // and empties the buffer; false for an empty buffer. A failing routine leaves
  // the padded buffer.
  static bool flushPaddedChunk(std::vector<float>& buffer, std::size_t chunkSize,
                               const std::function<void(const std::vector<float>&)>& chunk);

  static std::string decodeTokens(const std::vector<std::int64_t>& ids, const Tokenizer& tokenizer);
};

// True when the text holds a letter, mark or number of any script.
bool containsAlphanumeric(const std::string& text);

}  // namespace sonetrakit
