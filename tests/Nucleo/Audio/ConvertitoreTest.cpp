// Conversion of a mono stream at any rate to 16 kHz, block by block, with a drain.
#include <gtest/gtest.h>

#include <cmath>

#include "Nucleo/Audio/Convertitore.hpp"
#include "Piattaforma/Conversione/ProvaSegnali.hpp"

using nucleo::Convertitore;
using prova_segnali::seno;

namespace {

// Streams `x` in blocks of the given sizes (cycled), then drains.
std::vector<float> converti(Convertitore& c, const std::vector<float>& x, const std::vector<std::size_t>& blocchi) {
  std::vector<float> y;
  std::size_t pos = 0, k = 0;
  while (pos < x.size()) {
    std::size_t b = std::min(blocchi[k++ % blocchi.size()], x.size() - pos);
    auto out =
        c.converti(std::vector<float>(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos + b)));
    y.insert(y.end(), out.begin(), out.end());
    pos += b;
  }
  auto coda = c.svuota();
  y.insert(y.end(), coda.begin(), coda.end());
  return y;
}

TEST(Convertitore, At16kHzBlocksPassUnchanged) {
  auto c = Convertitore::crea(16000);
  ASSERT_TRUE(c);
  std::vector<float> b{0.25f, -1.0f, 0.0f, 3.5f};
  EXPECT_EQ(c->converti(b), b);
  EXPECT_TRUE(c->svuota().empty());
}

TEST(Convertitore, NoConverterForRatesNotAboveZero) {
  EXPECT_FALSE(Convertitore::crea(0));
  EXPECT_FALSE(Convertitore::crea(-48000));
}

TEST(Convertitore, BlocksOfAnySizeGiveTheSameSignalAsOneBlock) {
  auto x = seno(48000, 1000, 48000);
  auto intero = Convertitore::crea(48000);
  auto aPezzi = Convertitore::crea(48000);
  auto a = converti(*intero, x, {x.size()});
  auto b = converti(*aPezzi, x, {1, 480, 7, 8192, 0, 1000});
  EXPECT_NEAR(static_cast<double>(a.size()), 16000, 2);
  ASSERT_EQ(a.size(), b.size());
  double peggiore = 0;
  for (std::size_t i = 0; i < a.size(); ++i) peggiore = std::max(peggiore, std::abs(double(a[i]) - double(b[i])));
  EXPECT_LT(peggiore, 1e-5);  // no gap or repeat at any boundary
  // 1 kHz at amplitude 0.5 keeps its level at 16 kHz: RMS 0.5 / √2 once the
  // filter has settled (first and last 100 ms left out).
  EXPECT_NEAR(prova_segnali::rms(a, 1600, a.size() - 1600), 0.35355, 0.001);
  EXPECT_NEAR(prova_segnali::adattaSeno(a, 16000, 1000).ampiezza, 0.5, 0.001);
}

TEST(Convertitore, EmptyBlockGivesNothingAndKeepsTheTail) {
  auto c = Convertitore::crea(48000);
  auto x = seno(48000, 440, 4800);
  auto prima = c->converti(x);
  EXPECT_TRUE(c->converti({}).empty());
  auto coda = c->svuota();
  EXPECT_FALSE(coda.empty());
  EXPECT_NEAR(static_cast<double>(prima.size() + coda.size()), 1600, 2);
}

TEST(Convertitore, AfterTheDrainANewStreamStartsClean) {
  auto c = Convertitore::crea(44100);
  auto x = seno(44100, 700, 22050);
  auto a = converti(*c, x, {441});
  auto b = converti(*c, x, {441});
  EXPECT_EQ(a, b);
  c->converti(x);
  c->azzera();  // a cancelled stream drops its tail
  EXPECT_EQ(converti(*c, x, {441}), a);
}

}  // namespace
