#include "Cervello/Contesto/Contesto.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace cervello::Contesto {
namespace {

using Testi = std::vector<std::string>;

TEST(Pezzi, LimitiETagli) {
  struct Caso {
    std::int64_t pos, lun, tot, lim;
    PezziIntorno atteso;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Caso casi[] = {
      {0, 0, 3, 500, {{0, 0}, {}, {0, 3}}},
      {3, 0, 3, 500, {{0, 3}, {}, {3, 0}}},
      {-5, -2, 3, 500, {{0, 0}, {}, {0, 3}}},
      {9, 4, 3, 500, {{0, 3}, {}, {3, 0}}},
      {600, 0, 1000, 500, {{100, 500}, {}, {600, 400}}},
      {0, 500, 500, 500, {{0, 0}, {{0, 500}}, {500, 0}}},
      {0, 501, 501, 500, {{0, 0}, {{0, 248}, {253, 248}}, {501, 0}}},
      {1, 5, 10, 2, {{0, 1}, {{1, 0}, {6, 0}}, {6, 2}}},
      {2, max, 10, 500, {{0, 2}, {{2, 8}}, {10, 0}}},
      {0, 0, -4, 500, {{0, 0}, {}, {0, 0}}},
  };
  for (const Caso& c : casi)
    EXPECT_EQ(pezzi(c.pos, c.lun, c.tot, c.lim), c.atteso) << c.pos << " " << c.lun << " " << c.tot << " " << c.lim;
}

TEST(Pezzi, TestiDaiPezzi) {
  const PezziIntorno p = pezzi(1, 5, 10, 2);
  ASSERT_EQ(p.intervalli().size(), 4u);
  EXPECT_EQ(TestoIntorno::daPezzi({"a", "", "", "b"}, p), (TestoIntorno{"a", " \u2026 ", "b"}));
  EXPECT_EQ(TestoIntorno::daPezzi({"a", "b"}, pezzi(0, 0, 2, 500)), (TestoIntorno{"a", std::nullopt, "b"}));
}

TEST(TestoIntorno, CursoreESelezione) {
  EXPECT_EQ(testoIntorno("abc", 0, 0, 500), (TestoIntorno{"", std::nullopt, "abc"}));
  EXPECT_EQ(testoIntorno("abc", 3, 0, 500), (TestoIntorno{"abc", std::nullopt, ""}));
  EXPECT_EQ(testoIntorno("abc", -1, 0, 500), (TestoIntorno{"", std::nullopt, "abc"}));
  EXPECT_EQ(testoIntorno("abc", 1, 1, 500), (TestoIntorno{"a", "b", "c"}));
  const std::string lunga = std::string(248, 'x') + "y" + std::string(252, 'z');
  EXPECT_EQ(testoIntorno(lunga, 0, 501, 500),
            (TestoIntorno{"", std::string(248, 'x') + " \u2026 " + std::string(248, 'z'), ""}));
  EXPECT_EQ(testoIntorno(lunga, 0, 500, 500).selezione, lunga.substr(0, 500));
}

TEST(TestoIntorno, CaratteriInteri) {
  // U+1F600 is two UTF-16 units: a cursor between them counts as after it.
  EXPECT_EQ(testoIntorno("a\U0001F600b", 2, 0, 500), (TestoIntorno{"a\U0001F600", std::nullopt, "b"}));
  // A family emoji sequence: a cursor inside it counts as after the whole sequence.
  const std::string famiglia = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(testoIntorno("x" + famiglia + "y", 4, 0, 500), (TestoIntorno{"x" + famiglia, std::nullopt, "y"}));
  // At the very start and the very end of the value. U+1F600 takes units 0 and 1
  // of "😀ab😀", 'a' unit 2, 'b' unit 3, the last emoji units 4 and 5.
  const std::string bordi = "\U0001F600ab\U0001F600";
  struct Caso {
    std::int64_t pos, lun;
    TestoIntorno atteso;
  };
  const Caso casi[] = {
      {0, 0, {"", std::nullopt, bordi}},
      {1, 0, {"\U0001F600", std::nullopt, "ab\U0001F600"}},  // inside the leading pair
      {2, 0, {"\U0001F600", std::nullopt, "ab\U0001F600"}},
      {5, 0, {bordi, std::nullopt, ""}},           // inside the trailing pair
      {6, 0, {bordi, std::nullopt, ""}},           // at the end
      {1, 2, {"\U0001F600", "a", "b\U0001F600"}},  // a selection from inside the leading pair
      {0, 1, {"", "\U0001F600", "ab\U0001F600"}},  // ... and one ending inside it
      {3, 2, {"\U0001F600a", "b\U0001F600", ""}},  // one ending inside the trailing pair
      {0, 6, {"", bordi, ""}},
  };
  for (const Caso& c : casi) EXPECT_EQ(testoIntorno(bordi, c.pos, c.lun, 500), c.atteso) << c.pos << " " << c.lun;
  EXPECT_EQ(testoIntorno("\U0001F600", 1, 0, 500), (TestoIntorno{"\U0001F600", std::nullopt, ""}));
  // The text before the cursor begins inside the leading pair: it takes the whole emoji.
  const TestoIntorno dopoEmoji = testoIntorno("\U0001F600" + std::string(500, 'b'), 501, 0, 500);
  EXPECT_EQ(dopoEmoji.prima, "\U0001F600" + std::string(499, 'b'));
  EXPECT_EQ(dopoEmoji.dopo, "b");
  // The text before a cursor at 600 starts at 100; a sequence across 100 is taken whole.
  const std::string valore = std::string(99, 'a') + "e\u0301" + std::string(500, 'b');
  const TestoIntorno t = testoIntorno(valore, 600, 0, 500);
  EXPECT_EQ(t.prima, "e\u0301" + std::string(499, 'b'));
  EXPECT_EQ(t.dopo, "b");
}

TEST(TestoIntorno, Normalizzato) {
  EXPECT_EQ(testoIntornoNormalizzato("a\r\nb", 2, 0, 500), (TestoIntorno{"a\n", std::nullopt, "b"}));
  EXPECT_EQ(testoIntornoNormalizzato("a\rb\r\nc", 1, 3, 500), (TestoIntorno{"a", "\nb\n", "c"}));
}

TEST(ParoleTitolo, Tabella) {
  struct Caso {
    std::optional<std::string> titolo, app, id;
    Testi atteso;
  };
  std::string dieci;
  for (int i = 0; i < 10; ++i) dieci += (i ? " | p" : "p") + std::to_string(i);
  const Caso casi[] = {
      {std::nullopt, std::nullopt, std::nullopt, {}},
      {" \n ", std::nullopt, std::nullopt, {}},
      {"\u25CF nota.txt \u2014 Progetto", std::nullopt, std::nullopt, {"nota.txt", "Progetto"}},
      {"(3) Posta in arrivo - Mail", std::nullopt, std::nullopt, {"Posta in arrivo"}},
      {"() Vuoto - (a) Resta", std::nullopt, std::nullopt, {"Vuoto", "(a) Resta"}},
      {"Untitled - TextEdit", "TextEdit", std::nullopt, {}},
      {"Report - report - REPORT", std::nullopt, std::nullopt, {"Report"}},
      {std::string(61, 'a') + " | 123 - 4.5 \u00B7 ok", std::nullopt, std::nullopt, {"ok"}},
      {dieci, std::nullopt, std::nullopt, {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}},
      {"Blocco note \u2022 Doc", std::nullopt, "notepad", {"Doc"}},
      {"Blocco note \u2022 Doc", std::nullopt, "com.apple.TextEdit", {"Blocco note", "Doc"}},
      {"Blocco note \u2022 Doc", std::nullopt, std::nullopt, {"Blocco note", "Doc"}},
      {"Microsoft\u200B Edge \u2013 **Pagina**", std::nullopt, "msedge", {"Pagina"}},
  };
  for (const Caso& c : casi) EXPECT_EQ(paroleTitolo(c.titolo, c.app, c.id), c.atteso) << c.titolo.value_or("-");
}

}  // namespace
}  // namespace cervello::Contesto
