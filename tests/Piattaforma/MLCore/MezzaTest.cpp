#include <cpuid.h>
#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <limits>

#include "Piattaforma/Calcolo/Mezza.hpp"

using namespace piattaforma::calcolo;

namespace {

std::uint32_t bitDi(float f) { return std::bit_cast<std::uint32_t>(f); }

// The processor's own conversion, correctly rounded (to nearest, ties to even):
// one oracle for both compilers (clang 14 has no half type on this target).
bool haF16C() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C);
}
__attribute__((target("f16c"))) std::uint16_t mezzaDelProcessore(float f) {
  return _cvtss_sh(f, _MM_FROUND_TO_NEAREST_INT);
}

}  // namespace

TEST(Mezza, TabellaDiCasi) {
  struct Caso {
    std::uint16_t mezza;
    float valore;
  };
  const Caso casi[] = {
      {0x0000, 0.0f},
      {0x8000, -0.0f},
      {0x3c00, 1.0f},
      {0xc000, -2.0f},
      {0x7bff, 65504.0f},
      {0x0400, std::ldexp(1.0f, -14)},
      {0x0001, std::ldexp(1.0f, -24)},
      {0x03ff, std::ldexp(1023.0f, -24)},
      {0x7c00, std::numeric_limits<float>::infinity()},
      {0xfc00, -std::numeric_limits<float>::infinity()},
      {0x3555, 0.333251953125f},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(bitDi(mezzaAFloat(c.mezza)), bitDi(c.valore)) << std::hex << c.mezza;
    EXPECT_EQ(floatAMezza(c.valore), c.mezza) << c.valore;
  }
}

TEST(Mezza, OgniMezzaTornaUguale) {
  for (std::uint32_t h = 0; h < 0x10000; ++h) {
    float f = mezzaAFloat(static_cast<std::uint16_t>(h));
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(f));
      EXPECT_EQ(floatAMezza(f) & 0x7c00, 0x7c00);
      EXPECT_NE(floatAMezza(f) & 0x03ff, 0);
      EXPECT_EQ(floatAMezza(f) & 0x8000, h & 0x8000);
      continue;
    }
    ASSERT_EQ(floatAMezza(f), h) << std::hex << h;
  }
}

// Against the processor's conversion over a sweep of every float exponent, with
// both sides of each rounding boundary.
TEST(Mezza, ArrotondamentoComeIlProcessore) {
  if (!haF16C()) GTEST_SKIP() << "il processore non converte in mezza precisione (F16C)";
  for (std::uint64_t x = 0; x <= 0xffffffffull; x += 65521) {
    for (std::uint32_t d : {0u, 1u, 0xfffu, 0x1000u, 0x1001u}) {
      std::uint32_t b = static_cast<std::uint32_t>(x) ^ d;
      float f = std::bit_cast<float>(b);
      if (std::isnan(f)) continue;
      ASSERT_EQ(floatAMezza(f), mezzaDelProcessore(f)) << std::hex << b;
    }
  }
}

TEST(Mezza, LimitiDiArrotondamento) {
  // Ties go to even; 65520 is the first float that becomes infinity.
  EXPECT_EQ(floatAMezza(65519.996f), 0x7bff);
  EXPECT_EQ(floatAMezza(65520.0f), 0x7c00);
  EXPECT_EQ(floatAMezza(std::ldexp(1.0f, -25)), 0x0000);  // half the smallest subnormal: to even (0)
  EXPECT_EQ(floatAMezza(std::nextafter(std::ldexp(1.0f, -25), 1.0f)), 0x0001);
  EXPECT_EQ(floatAMezza(std::ldexp(3.0f, -25)), 0x0002);         // 1.5 ulp: to even (2)
  EXPECT_EQ(floatAMezza(1.0f + std::ldexp(1.0f, -11)), 0x3c00);  // tie below
  EXPECT_EQ(floatAMezza(1.0f + std::ldexp(3.0f, -11)), 0x3c02);  // tie above, to even
}

TEST(Mezza, Blocchi) {
  const float da[] = {0.5f, -1.25f, 3.0f};
  std::uint16_t m[3];
  float di[3];
  floatAMezza(da, m, 3);
  mezzaAFloat(m, di, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(di[i], da[i]);
}
