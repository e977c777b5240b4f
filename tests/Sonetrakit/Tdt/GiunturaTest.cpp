// Token runs as words, and the join of two windows at their seam: the cases
// the join exists for, and its alignment against a search over every pair of
// subsequences on small runs.
#include <gtest/gtest.h>

#include <random>

#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

namespace sonetrakit {
namespace {

using CP = ChunkProcessor;

// id → piece: 1 "▁the", 2 "▁The", 3 "▁hello", 4 "▁Hello", 5 "lo", 6 ",", 7 ".", 8 " cat", 9 "▁a", 10 "b".
const Vocabulary kVoc{{1, "\u2581the"}, {2, "\u2581The"}, {3, "\u2581hello"}, {4, "\u2581Hello"}, {5, "lo"},
                      {6, ","},         {7, "."},         {8, " cat"},        {9, "\u2581a"},     {10, "b"}};

TokenRun corsa(std::vector<std::pair<int, int>> t) {
  TokenRun r;
  for (auto [id, ts] : t) r.push_back({id, ts, 0.9f, 1});
  return r;
}

std::vector<std::pair<int, int>> coppie(const TokenRun& r) {
  std::vector<std::pair<int, int>> v;
  for (const auto& t : r) v.emplace_back(t.token, t.timestamp);
  return v;
}

TEST(ParoleDiToken, TabelleDellaParte) {
  const auto confini = CP::wordBoundaryTokenIds(kVoc);
  ASSERT_TRUE(confini);
  EXPECT_EQ(*confini, (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9}));
  EXPECT_FALSE(CP::wordBoundaryTokenIds({}));
  EXPECT_EQ(*CP::wordBoundaryTokenIds({{0, "\u2581k"}, {1, "k"}}), std::set<int>{0});
  // Case variants: the all-lower-case piece is canonical; else the smaller id.
  EXPECT_EQ(*CP::caseVariantTokenMap(kVoc), (std::map<int, int>{{1, 1}, {2, 1}, {3, 3}, {4, 3}}));
  EXPECT_EQ(*CP::caseVariantTokenMap({{5, "Ab"}, {3, "AB"}}), (std::map<int, int>{{3, 3}, {5, 3}}));
  EXPECT_FALSE(CP::caseVariantTokenMap({{1, "a"}, {2, "b"}}));
  // Punctuation is a boundary but no word start; a space-led piece is both.
  EXPECT_FALSE(CP::isWordStart(6, confini, kVoc));
  EXPECT_TRUE(CP::isWordStart(8, confini, kVoc));
  EXPECT_FALSE(CP::isWordStart(5, confini, kVoc));
  EXPECT_EQ(CP::normalizedWordText({42}, kVoc), "#42");
  EXPECT_EQ(CP::normalizedWordText({4, 5}, kVoc), CP::normalizedWordText({3, 5}, kVoc));
  const auto r = corsa({{9, 0}, {9, 1}, {10, 2}});
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(CP::wordSpans(r, confini, kVoc), (Spans{{0, 1}, {1, 3}}));
  EXPECT_EQ(CP::wordSpans(r, std::nullopt, kVoc), (Spans{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(CP::wordSpans(r, std::set<int>{}, kVoc), (Spans{{0, 3}}));
  // Step −1 at index 0 stays there, punctuation or not.
  EXPECT_EQ(CP::neighbourWord(corsa({{6, 4}, {3, 5}}), 0, -1, confini, kVoc).second, 4);
  EXPECT_EQ(CP::neighbourWord(corsa({{3, 4}, {5, 5}, {6, 6}}), 2, -1, confini, kVoc),
            (std::pair{CP::normalizedWordText({3, 5}, kVoc), 4}));
  EXPECT_EQ(coppie(CP::enforceMonotonicTimestamps(corsa({{1, 5}, {1, 3}, {1, 7}}))),
            (std::vector<std::pair<int, int>>{{1, 5}, {1, 5}, {1, 7}}));
  auto ordinabile = corsa({{1, 5}, {2, 3}, {3, 5}, {4, 3}});
  CP::sortedByTimestamp(ordinabile);
  EXPECT_EQ(CP::tokens(ordinabile), (std::vector<int>{2, 4, 1, 3}));
  auto continuazioni = corsa({{5, 1}, {10, 2}, {3, 3}});
  CP::dropLeadingContinuations(continuazioni, confini, kVoc);
  EXPECT_EQ(CP::tokens(continuazioni), std::vector<int>{3});
  EXPECT_EQ(CP::makeTokenTuples({1, 2, 3}, {0, 1}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}).size(), 2u);
}

TEST(Giuntura, CasiDellaCucitura) {
  CP c;
  const auto confini = CP::wordBoundaryTokenIds(kVoc);
  const auto varianti = CP::caseVariantTokenMap(kVoc);
  struct Caso {
    const char* nome;
    TokenRun sinistra, destra;
    std::vector<std::pair<int, int>> atteso;
  };
  for (const auto& k : std::vector<Caso>{
           {"senza sovrapposizione", corsa({{1, 10}, {3, 12}}), corsa({{9, 13}, {10, 14}}),
            {{1, 10}, {3, 12}, {9, 13}, {10, 14}}},
           {"una coppia con tre a sinistra", corsa({{1, 10}, {9, 20}, {3, 30}}), corsa({{3, 30}, {1, 40}}),
            {{1, 10}, {9, 20}, {3, 30}, {1, 40}}},
           // A capitalised and a lower-case variant 0.4 s apart match (tolerance 1 s).
           {"varianti di maiuscola", corsa({{1, 10}, {4, 25}, {9, 32}}), corsa({{3, 30}, {9, 32}, {1, 40}}),
            {{1, 10}, {4, 25}, {9, 32}, {1, 40}}},
           // The right side's longer version fills the gap between shared tokens.
           {"il lato piu' pieno tra le coppie", corsa({{1, 10}, {3, 20}, {9, 30}}),
            corsa({{3, 20}, {5, 22}, {6, 24}, {9, 30}, {1, 40}}), {{1, 10}, {3, 20}, {5, 22}, {6, 24}, {9, 30}, {1, 40}}},
       }) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(coppie(c.mergeSeam(k.sinistra, k.destra, confini, varianti, std::nullopt)), k.atteso);
  }
  // Seam timings: the right timing wins 6 frames or more into the right window.
  const auto sx = corsa({{1, 90}, {9, 95}}), dx = corsa({{1, 91}, {9, 96}});
  for (auto [inizio, atteso] : {std::pair{88, 90}, std::pair{85, 91}}) {
    CP::SeamFrames cornici = std::pair{CP::WindowFrames{0, 100}, CP::WindowFrames{inizio, 200}};
    EXPECT_EQ(c.mergeSeam(sx, dx, confini, varianti, cornici).front().timestamp, atteso) << inizio;
  }
  EXPECT_EQ(c.mergeSeam(sx, dx, confini, varianti, std::nullopt).front().timestamp, 90);
}

// Where the diagonal search finds no run long enough, the alignment keeps a
// longest common subsequence: as long as the longest one a search over every
// subsequence pair finds.
TEST(Giuntura, AllineamentoComeLaRicercaCompleta) {
  std::mt19937 g(20261218);
  for (int prova = 0; prova < 300; ++prova) {
    std::uniform_int_distribution<int> lun(1, 7), sim(0, 2);
    std::vector<int> a(static_cast<std::size_t>(lun(g))), b(static_cast<std::size_t>(lun(g)));
    for (auto& x : a) x = sim(g);
    for (auto& x : b) x = sim(g);
    const auto r = StreamingAsrUtils::alignLongestCommonSubsequence(a, b, std::equal_to<int>());
    std::size_t migliore = 0;
    for (unsigned ma = 0; ma < (1u << a.size()); ++ma)
      for (unsigned mb = 0; mb < (1u << b.size()); ++mb) {
        std::vector<int> sa, sb;
        for (std::size_t i = 0; i < a.size(); ++i)
          if (ma >> i & 1) sa.push_back(a[i]);
        for (std::size_t i = 0; i < b.size(); ++i)
          if (mb >> i & 1) sb.push_back(b[i]);
        if (sa == sb) migliore = std::max(migliore, sa.size());
      }
    ASSERT_EQ(r.size(), migliore);
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(a[static_cast<std::size_t>(r[i].leftStartIndex)], b[static_cast<std::size_t>(r[i].rightStartIndex)]);
      if (i) EXPECT_TRUE(r[i].leftStartIndex > r[i - 1].leftStartIndex && r[i].rightStartIndex > r[i - 1].rightStartIndex);
    }
  }
}

TEST(Giuntura, ParoleRipetuteConAltreMaiuscole) {
  CP c;
  struct Caso {
    const char* nome;
    TokenRun dentro;
    std::vector<int> atteso;
  };
  for (const auto& k : std::vector<Caso>{
           {"Hello poi hello", corsa({{4, 10}, {3, 20}}), {3}},
           {"hello poi Hello", corsa({{3, 10}, {4, 20}}), {3}},
           {"Hello. poi hello", corsa({{4, 10}, {7, 11}, {3, 20}}), {4, 7, 3}},
           {"the poi the", corsa({{1, 10}, {1, 20}}), {1, 1}},
           {"oltre la sovrapposizione", corsa({{4, 10}, {3, 40}}), {4, 3}},
           {"un token", corsa({{4, 10}}), {4}},
       }) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(CP::tokens(c.removeRepeatedWords(k.dentro, kVoc)), k.atteso);
  }
  EXPECT_EQ(CP::tokens(c.removeRepeatedWords(corsa({{4, 10}, {3, 20}}), {})), (std::vector<int>{4, 3}));
}

}  // namespace
}  // namespace sonetrakit
