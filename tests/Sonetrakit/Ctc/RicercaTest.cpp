// The terms a recognised word may stand for: the BK-tree against a linear scan
// for every radius, and the word-centric candidate search's comparisons,
// thresholds and order through both enumerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Sonetrakit/ContextBiasing/BKTree.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Vocaboli.hpp"

namespace prova_ricerca {

using namespace sonetrakit;
using namespace prova_ctc;
using VR = VocabularyRescorer;

std::vector<std::pair<std::string, int>> chiavi(const std::vector<BKTree::SearchResult>& r) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& x : r) out.push_back({x.term.text, x.distance});
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BKTree, EveryRadiusFindsWhatALinearScanFinds) {
  std::vector<CustomVocabularyTerm> termini;
  std::uint32_t seme = 7;
  const auto prossimo = [&](std::size_t n) {
    seme = seme * 1664525u + 1013904223u;
    return static_cast<std::size_t>((seme >> 8) % n);
  };
  const std::vector<std::string> lettere = {"a", "b", "c", "d", "\u00E9", "E"};
  for (int i = 0; i < 150; ++i) {
    std::string t;
    for (std::size_t k = 0, n = prossimo(7); k < n; ++k) t += lettere[prossimo(lettere.size())];
    termini.push_back(CustomVocabularyTerm::make(t));
  }
  termini.push_back(CustomVocabularyTerm::make("Kube"));
  termini.push_back(CustomVocabularyTerm::make("kube"));
  const BKTree albero(termini);
  EXPECT_EQ(albero.count(), 152);
  EXPECT_FALSE(albero.isEmpty());

  std::vector<std::string> domande = {"", "KUBE", "abc", "\u00C9\u00E9d", "dddddddd", "e\u0301"};
  for (int i = 0; i < 14; ++i) domande.push_back(termini[prossimo(termini.size())].text + lettere[prossimo(6)]);
  for (const auto& q : domande)
    for (int r = -1; r <= 7; ++r) {
      SCOPED_TRACE(::testing::Message() << "'" << q << "' r=" << r);
      std::vector<std::pair<std::string, int>> lineare;
      const auto ql = fondamenta::testo::minuscolo(q);
      for (const auto& t : termini) {
        const int d = StringUtils::levenshteinDistance(ql, t.textLowercased);
        if (d <= r) lineare.push_back({t.text, d});
      }
      std::sort(lineare.begin(), lineare.end());
      ASSERT_EQ(chiavi(albero.search(q, r)), lineare);
    }
  // The distance over plain ASCII takes a shortcut: the same as character by character.
  for (int i = 0; i < 200; ++i) {
    const auto a = termini[prossimo(termini.size())].textLowercased,
               b = termini[prossimo(termini.size())].textLowercased;
    if (!fondamenta::testo::eAscii(a + b)) continue;
    EXPECT_EQ(
        StringUtils::levenshteinDistance(a, b),
        StringUtils::levenshteinDistance(std::vector<char>(a.begin(), a.end()), std::vector<char>(b.begin(), b.end())));
  }
  EXPECT_EQ(StringUtils::levenshteinDistance("a\r\nb", "a\nb"), 1);
  // Equal lower-cased texts are both kept; an empty query finds the short texts.
  EXPECT_EQ(chiavi(albero.search("KUBE", 0)), (std::vector<std::pair<std::string, int>>{{"Kube", 0}, {"kube", 0}}));
  const BKTree vuoto({});
  EXPECT_TRUE(vuoto.isEmpty());
  EXPECT_EQ(vuoto.count(), 0);
  EXPECT_TRUE(vuoto.search("a", 5).empty());
}

struct Atteso {
  std::string termine;
  float somiglianza;
  int span;
};
std::vector<Atteso> trovati(const std::vector<VR::CandidateMatch>& m) {
  std::vector<Atteso> out;
  for (const auto& x : m) out.push_back({x.term.text, x.similarity, x.spanLength});
  return out;
}
void confronta(const std::vector<Atteso>& a, const std::vector<Atteso>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].termine, b[i].termine) << i;
    EXPECT_NEAR(a[i].somiglianza, b[i].somiglianza, 1e-6) << i;
    EXPECT_EQ(a[i].span, b[i].span) << i;
  }
}

#define CONFRONTA(a, ...)      \
  do {                         \
    SCOPED_TRACE(#a);          \
    confronta(a, __VA_ARGS__); \
  } while (0)

VR conAlbero(VR r) {
  r.useBKTree = true;
  r.bkTree = std::make_shared<BKTree>(r.vocabulary.terms);
  return r;
}

TEST(CandidateSearch, GluedWordsPhrasesThresholdsAndOrderInBothEnumerations) {
  const auto lineare = rescorer({termine("kubernetes")});
  const float incollato = (1.0f - 6.0f / 12.0f) * std::sqrt(10.0f / 12.0f);  // coopernettys
  const float solo = 1.0f - 9.0f / 10.0f;                                    // cooper
  // Threshold 0 keeps every comparison in sight.
  CONFRONTA(trovati(lineare.findCandidateMatches("cooper", {"nettys"}, std::nullopt, 0.0f)),
            {{"kubernetes", incollato, 2}, {"kubernetes", solo, 1}});
  EXPECT_TRUE(lineare.findCandidateMatches("", {"kubernetes"}, std::nullopt, 0.0f).empty());
  // Three glued words shorter than six characters are never compared.
  const auto abc = rescorer({termine("abcx")});
  for (const auto& m : abc.findCandidateMatches("a", {"b", "c"}, std::nullopt, 0.0f)) EXPECT_NE(m.spanLength, 3);
  // A multi-word term needs a following word; equal similarity puts the longer span first.
  const auto frase = rescorer({termine("visual studio"), termine("studio")});
  CONFRONTA(trovati(frase.findCandidateMatches("studio", {}, std::nullopt, 0.5f)), {{"studio", 1.0f, 1}});
  CONFRONTA(trovati(frase.findCandidateMatches("visual", {"studio"}, std::nullopt, 0.9f)),
            {{"visual studio", 1.0f, 2}});
  const auto pari = rescorer({termine("ab"), termine("abab")});
  CONFRONTA(trovati(pari.findCandidateMatches("ab", {"ab"}, std::nullopt, 0.99f)),
            {{"abab", 1.0f, 2}, {"ab", 1.0f, 1}});

  // The tree's keys are lower-cased texts, so a one-word term also meets phrases.
  CONFRONTA(trovati(conAlbero(lineare).findCandidateMatches("kubernets", {"go"}, std::nullopt, 0.52f)),
            {{"kubernetes", 0.9f, 1},
             {"kubernetes", (1.0f - 3.0f / 11.0f) * std::sqrt(10.0f / 11.0f), 2},
             {"kubernetes", 1.0f - 4.0f / 12.0f, 2}});
  // A per-term 0.3 widens every radius to that of 0.3 (within the cap of 3); the others still need 0.52.
  auto basso = rescorer({termine("kubectl", std::nullopt, 0.3f), termine("kubelets")});
  const auto albero = conAlbero(basso);
  EXPECT_TRUE(albero.findCandidateMatches("kbcxl", {}, std::nullopt, 0.52f).empty());
  CONFRONTA(trovati(albero.findCandidateMatches("kbcxl", {}, 0.3f, 0.52f)), {{"kubectl", 1.0f - 3.0f / 7.0f, 1}});
  CONFRONTA(trovati(albero.findCandidateMatches("kubelts", {}, 0.3f, 0.52f)),
            {{"kubelets", 1.0f - 1.0f / 8.0f, 1}, {"kubectl", 1.0f - 2.0f / 7.0f, 1}});
}

}  // namespace prova_ricerca
