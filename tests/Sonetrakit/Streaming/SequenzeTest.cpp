/*
 * Checks the StreamingAsrUtils helpers that find what two sequences share, the padding of a last
 * chunk, the clearing of stream state and containsAlphanumeric. A match is given as left start,
 * right start and length. Fixed cases pin down limits and ties, and the subsequence alignment is
 * also compared with a brute-force length on random input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"

using namespace sonetrakit;

namespace {
const auto uguali = [](char a, char b) { return a == b; };
std::vector<char> seq(const std::string& s) { return {s.begin(), s.end()}; }

// Length of the longest common subsequence by brute force over subsets of the shorter sequence.
std::size_t lcsBruta(const std::vector<char>& a, const std::vector<char>& b) {
  std::size_t migliore = 0;
  // The subsets are taken from the first argument, so its length sets the cost: 8 elements, the
  // most used here, give 256 masks.
  for (unsigned m = 0; m < (1u << a.size()); ++m) {
    std::size_t j = 0, n = 0;
    bool ok = true;
    for (std::size_t i = 0; i < a.size() && ok; ++i) {
      if (!(m & (1u << i))) continue;
      while (j < b.size() && b[j] != a[i]) ++j;
      if (j == b.size()) ok = false;
      else {
        // Stepping past the match keeps one element of b from serving twice.
        ++j;
        ++n;
      }
    }
    if (ok) migliore = std::max(migliore, n);
  }
  return migliore;
}
}  // namespace

TEST(Sequenze, SovrapposizioneSuffissoPrefisso) {
  EXPECT_EQ(StreamingAsrUtils::findSuffixPrefixOverlap(seq("abcd"), seq("cde"), 10, uguali), (SequenceMatch{2, 0, 2}));
  EXPECT_EQ(StreamingAsrUtils::findSuffixPrefixOverlap(seq("abcd"), seq("cde"), 1, uguali), std::nullopt);
  // One shared element is too short to count as an overlap.
  EXPECT_EQ(StreamingAsrUtils::findSuffixPrefixOverlap(seq("xa"), seq("ay"), 10, uguali), std::nullopt);
  EXPECT_EQ(StreamingAsrUtils::findSuffixPrefixOverlap(seq("ab"), seq("ab"), 10, uguali), (SequenceMatch{0, 0, 2}));
  // Both "ab" and "abab" fit here, and the longer one wins.
  EXPECT_EQ(StreamingAsrUtils::findSuffixPrefixOverlap(seq("xabab"), seq("ababz"), 10, uguali),
            (SequenceMatch{1, 0, 4}));
}

TEST(Sequenze, DuplicatoLimitato) {
  EXPECT_EQ(StreamingAsrUtils::findBoundedDuplicate(seq("pqrst"), seq("ursv"), 3, 4, uguali), (SequenceMatch{2, 1, 2}));
  // "pq" is in both, but on the left it lies outside the last 3 elements.
  EXPECT_EQ(StreamingAsrUtils::findBoundedDuplicate(seq("pqrstuvw"), seq("xpq"), 3, 4, uguali), std::nullopt);
  // "rs" starts at index 2 on the right: a limit of 2 tries starts 0 and 1 only, while the limit
  // of 3 below reaches it.
  EXPECT_EQ(StreamingAsrUtils::findBoundedDuplicate(seq("pqrst"), seq("uvrs"), 3, 2, uguali), std::nullopt);
  EXPECT_EQ(StreamingAsrUtils::findBoundedDuplicate(seq("pqrst"), seq("uvrs"), 3, 3, uguali), (SequenceMatch{2, 2, 2}));
  EXPECT_EQ(StreamingAsrUtils::findBoundedDuplicate(seq("p"), seq("pp"), 3, 3, uguali), std::nullopt);
}

TEST(Sequenze, AllineamentoSottosequenza) {
  EXPECT_EQ(StreamingAsrUtils::alignLongestCommonSubsequence(seq("xy"), seq("yx"), uguali),
            (std::vector<SequenceMatch>{{1, 0, 1}}));
  // "bcba" and "bcab" are as long as the "bdab" expected here, so these indices also fix how ties
  // are broken.
  EXPECT_EQ(StreamingAsrUtils::alignLongestCommonSubsequence(seq("abcbdab"), seq("bdcaba"), uguali),
            (std::vector<SequenceMatch>{{3, 0, 1}, {4, 1, 1}, {5, 3, 1}, {6, 4, 1}}));
  EXPECT_TRUE(StreamingAsrUtils::alignLongestCommonSubsequence(seq("ab"), seq("cd"), uguali).empty());
  // Against brute force: a valid alignment of maximal length.
  std::mt19937 gen(7);
  for (int prova = 0; prova < 200; ++prova) {
    std::vector<char> a(gen() % 8 + 1), b(gen() % 8 + 1);
    // An alphabet of three letters makes repeats and ties frequent.
    for (auto& x : a) x = static_cast<char>('a' + gen() % 3);
    for (auto& x : b) x = static_cast<char>('a' + gen() % 3);
    const auto r = StreamingAsrUtils::alignLongestCommonSubsequence(a, b, uguali);
    ASSERT_EQ(r.size(), lcsBruta(a, b));
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(a[r[i].leftStartIndex], b[r[i].rightStartIndex]);
      if (i) {
        // Strictly rising indices on both sides mean that no element is matched twice and no two
        // matches cross.
        EXPECT_TRUE(r[i].leftStartIndex > r[i - 1].leftStartIndex);
        EXPECT_TRUE(r[i].rightStartIndex > r[i - 1].rightStartIndex);
      }
    }
  }
}

TEST(Sequenze, CodaPaddataEAzzeramento) {
  std::vector<float> buffer(100, 0.5f);
  std::vector<float> visto;
  EXPECT_TRUE(StreamingAsrUtils::flushPaddedChunk(buffer, 17920, [&](const std::vector<float>& c) { visto = c; }));
  ASSERT_EQ(visto.size(), 17920u);
  EXPECT_EQ(visto[99], 0.5f);
  EXPECT_TRUE(std::all_of(visto.begin() + 100, visto.end(), [](float x) { return x == 0; }));
  EXPECT_TRUE(buffer.empty());
  bool chiamato = false;
  EXPECT_FALSE(StreamingAsrUtils::flushPaddedChunk(buffer, 16, [&](const std::vector<float>&) { chiamato = true; }));
  EXPECT_FALSE(chiamato);
  buffer.assign(3, 1.0f);
  // When the callback throws, the buffer is not emptied: it keeps its 3 samples and the zero that
  // padded it to 4.
  EXPECT_THROW(StreamingAsrUtils::flushPaddedChunk(buffer, 4, [](const std::vector<float>&) { throw 1; }), int);
  EXPECT_EQ(buffer, (std::vector<float>{1, 1, 1, 0}));
  std::vector<int> x{1}, y{2};
  int contatore = 5;
  StreamingAsrUtils::resetStreamState(x, y, contatore);
  EXPECT_TRUE(x.empty() && y.empty());
  EXPECT_EQ(contatore, 0);
}

// The word mark U+2581 does not count as alphanumeric, while the combining accent U+0301 does even
// on its own.
TEST(Alfanumerico, Casi) {
  const std::pair<const char*, bool> casi[] = {
      {"", false},        {" ,.!", false},     {"7", true},       {"\u3042", true},   {"\u0416", true},
      {"\u0301", true},   {"  ... a", true},   {"\u2581", false}, {"\xF0\x9F\x98\x80", false}};
  for (const auto& [t, atteso] : casi) EXPECT_EQ(containsAlphanumeric(t), atteso) << t;
}
