// Texts derived for the pill's views.
#include <gtest/gtest.h>

#include <string>

#include "Nucleo/PannelloPillola/TestiPillola.hpp"

using nucleo::anteprima;
using nucleo::messaggioLungo;

TEST(Anteprima, JoinsNonEmptyLinesCutsAt80AndTrims) {
  struct Caso {
    std::string testo, atteso;
  };
  // The literal is split after \x0b because a hex escape would otherwise swallow the following f
  // as another digit. The row ending in "fine" fixes the order: the cut at 80 leaves 79 x's and a
  // space, which trimming then removes.
  const Caso casi[] = {
      {"a\n\nb", "a b"},
      {"a\r\nb\rc\u2028d\u2029e\x0b"
       "f\x0cg\u0085h",
       "a b c d e f g h"},
      {"\n \n\n", ""},
      {"", ""},
      {"\t  ciao  \t", "ciao"},
      {"\u00a0ciao\u3000", "ciao"},
      {std::string(200, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + "  fine", std::string(79, 'x')},
      {std::string(79, 'x') + "é", std::string(79, 'x') + "é"},
  };
  for (const auto& c : casi) EXPECT_EQ(anteprima(c.testo), c.atteso) << c.testo;
}

TEST(MessaggioLungo, MoreThanFiftyCharacters) {
  EXPECT_FALSE(messaggioLungo(std::string(50, 'a')));
  EXPECT_TRUE(messaggioLungo(std::string(51, 'a')));
  std::string accenti;
  for (int i = 0; i < 50; ++i) accenti += "è";
  // Fifty accented letters take 100 bytes in UTF-8, yet stay at the limit.
  EXPECT_FALSE(messaggioLungo(accenti)) << "characters, not bytes";
  EXPECT_TRUE(messaggioLungo(accenti + "e\u0301")) << "a combined character counts once";
  // 51 code points but 50 visible characters, so counting code points would fail here.
  EXPECT_FALSE(messaggioLungo(std::string(49, 'a') + "e\u0301"));
}
