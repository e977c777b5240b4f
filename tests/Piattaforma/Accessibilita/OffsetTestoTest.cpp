// Code-point offsets (AT-SPI) against UTF-16 units (the context logic).
#include <gtest/gtest.h>

#include "Piattaforma/Accessibilita/OffsetTesto.hpp"

using namespace piattaforma::offset;

namespace {

// "😀" is one code point and two UTF-16 units; "é" one and one; it opens the text.
constexpr const char* kTesto = "\U0001F600ab\u00E9\U0001F680c";  // 😀 a b é 🚀 c: 6 points, 8 units

TEST(OffsetTesto, PointsBecomeUnitsCountingEachAstralCharacterTwice) {
  struct Caso {
    std::int64_t punti, unita;
  };
  for (auto [punti, unita] : {Caso{0, 0}, Caso{1, 2}, Caso{2, 3}, Caso{4, 5}, Caso{5, 7}, Caso{6, 8}, Caso{99, 8}})
    EXPECT_EQ(unitaDaPunti(kTesto, punti), unita) << punti;
}

TEST(OffsetTesto, UnitsInsideASurrogatePairTakeTheWholeCharacterOrNoneOfIt) {
  struct Caso {
    std::int64_t unita;
    bool perEccesso;
    std::int64_t punti;
  };
  for (auto [unita, eccesso, punti] : {Caso{0, false, 0}, Caso{0, true, 0},
                                       // inside the pair at the very start of the text
                                       Caso{1, false, 0}, Caso{1, true, 1}, Caso{2, false, 1}, Caso{2, true, 1},
                                       Caso{6, false, 4}, Caso{6, true, 5}, Caso{8, true, 6}, Caso{50, false, 6}})
    EXPECT_EQ(puntiDaUnita(kTesto, unita, eccesso), punti) << unita << " " << eccesso;
}

TEST(OffsetTesto, BytesOfTheFirstPoints) {
  EXPECT_EQ(byteDaPunti(kTesto, 0), 0u);
  EXPECT_EQ(byteDaPunti(kTesto, 1), 4u);
  EXPECT_EQ(byteDaPunti(kTesto, 4), 8u);
  EXPECT_EQ(byteDaPunti(kTesto, 6), 13u);
  EXPECT_EQ(byteDaPunti(kTesto, 60), 13u);
}

}  // namespace
