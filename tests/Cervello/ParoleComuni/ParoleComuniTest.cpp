// The stored common-word text and the set built from it.
#include "Cervello/Glossario/ParoleComuni.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace cervello {
namespace {

// The included text becomes the initialiser, so it may hold only string literals. Reading it here
// lets the tests see order, spacing and repeats, which a set would hide.
constexpr std::string_view kTesto =
#include "Cervello/Glossario/parole/italiane.inc"
    ;

// Extraction skips any run of whitespace, so stray blanks do not show in the result; that is why
// the raw text is searched for them separately.
std::vector<std::string> parole(std::string_view testo) {
  std::istringstream in{std::string(testo)};
  std::vector<std::string> p;
  for (std::string w; in >> w;) p.push_back(w);
  return p;
}

TEST(ParoleComuni, TheStoredTextIsOneSortedListOfPlainWords) {
  const auto p = parole(kTesto);
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
  // adjacent_find sees only neighbours, so it proves there are no repeats only because the list is
  // sorted.
  EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end()) << "no word twice";
  for (const auto& w : p) {
    EXPECT_GE(w.size(), 2u) << w;
    EXPECT_LE(w.size(), 18u) << w;
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << w;
  }
  EXPECT_EQ(kTesto.find("  "), std::string_view::npos);
  EXPECT_EQ(kTesto.find(" \n"), std::string_view::npos);
  EXPECT_EQ(kTesto.find("\n "), std::string_view::npos);
  EXPECT_EQ(kTesto.substr(0, 39), "abbassa abbassata abbastanza abbi abbia");
  const std::vector<std::string> coda{"work", "workflow", "world", "www",  "xxxx",  "yard",    "year",
                                      "your", "zero",     "zip",   "zoom", "zooma", "zoomare", "zoomato"};
  // ASSERT stops the test here, since stepping back 14 words from the end of a shorter list would
  // be out of range.
  ASSERT_GE(p.size(), coda.size());
  EXPECT_EQ(std::vector<std::string>(p.end() - static_cast<long>(coda.size()), p.end()), coda);
}

TEST(ParoleComuni, TheSetHoldsEveryWordOnce) {
  const auto& s = ParoleComuni::italiane();
  EXPECT_EQ(s.size(), parole(kTesto).size());
  EXPECT_GE(s.size(), 4700u);
  EXPECT_LE(s.size(), 4900u);
  for (const char* w : {"perche", "citta", "abbiamo", "parliamo", "scrivono", "giornata", "giornate", "email", "hub",
                        "ok", "web", "wildcard", "wizard", "com", "docs"})
    EXPECT_TRUE(s.count(w)) << w;
  // Accented, capitalised and one-letter forms are absent, so a caller has to fold a word before
  // looking it up.
  for (const char* w : {"perché", "città", "a", "Casa", "git", "kuber"}) EXPECT_FALSE(s.count(w)) << w;
}

}  // namespace
}  // namespace cervello
