// The resampler on sines: streamed block by block it gives one clean continuous
// signal of the expected length, whatever the block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Piattaforma/Conversione/ConvertitoreAudio.hpp"
#include "Piattaforma/Conversione/ProvaSegnali.hpp"

using piattaforma::ConvertitoreAudio;
using prova_segnali::seno;

namespace {

// Drives the converter as a stream: blocks go in through converti, svuota is repeated until it
// returns zero, and the collected output is judged as a whole. Sines make that judgement simple,
// because a sample lost or repeated at a block boundary breaks the phase and lowers the fitted
// signal-to-noise ratio. Other cases cover a tone the output rate cannot carry, invalid rates, and
// reuse after azzera.
struct Caso {
  double ingresso;
  double uscita;
  double hz;
  std::vector<std::size_t> blocchi;  // cycled
};

class Sinusoidi : public ::testing::TestWithParam<Caso> {};

TEST_P(Sinusoidi, StreamedBlocksGiveOneCleanSignalOfTheRightLength) {
  const auto& c = GetParam();
  const std::size_t n = static_cast<std::size_t>(c.ingresso);  // one second
  auto x = seno(c.ingresso, c.hz, n);
  auto conv = ConvertitoreAudio::crea(c.ingresso, c.uscita);
  ASSERT_TRUE(conv);
  std::vector<float> y;
  std::size_t pos = 0, k = 0;
  while (pos < n) {
    // The sizes repeat in turn, and the last block is cut to what remains of the input.
    std::size_t b = std::min(c.blocchi[k++ % c.blocchi.size()], n - pos);
    // The block's share of the output rounded up, plus 64 for samples the filter held back
    // earlier: 480 frames at 48000 to 16000 give 160 + 64 = 224.
    std::size_t cap = static_cast<std::size_t>(std::ceil(b * c.uscita / c.ingresso)) + 64;
    ASSERT_TRUE(conv->converti(x.data() + pos, b, cap, y));
    pos += b;
  }
  // The filter still holds the end of the signal after the last block; without the drain the
  // length check would come up short.
  while (conv->svuota(4096, y) > 0) {}
  const double atteso = std::round(static_cast<double>(n) * c.uscita / c.ingresso);
  EXPECT_NEAR(static_cast<double>(y.size()), atteso, 2);
  // From here on seno names the fit and hides the function that made the input.
  const auto seno = prova_segnali::adattaSeno(y, c.uscita, c.hz);
  EXPECT_GT(seno.snr, 80) << c.ingresso << " → " << c.uscita;
  // The level is kept: amplitude 0.5, RMS 0.5 / √2, once the filter has settled
  // (the first and last tenth left out).
  EXPECT_NEAR(seno.ampiezza, 0.5, 0.001) << c.ingresso << " → " << c.uscita;
  EXPECT_NEAR(prova_segnali::rms(y, y.size() / 10, y.size() - y.size() / 10), 0.35355, 0.001)
      << c.ingresso << " → " << c.uscita;
}

INSTANTIATE_TEST_SUITE_P(Frequenze, Sinusoidi,
                         ::testing::Values(Caso{48000, 16000, 1000, {480}},
                                           Caso{48000, 16000, 440, {1, 7, 960, 8192, 333}},
                                           Caso{44100, 16000, 3000, {441, 1024}}, Caso{96000, 16000, 250, {4096, 17}},
                                           Caso{8000, 16000, 1000, {160, 3}}, Caso{22050, 16000, 5000, {512}}));

// A tone above the output's Nyquist frequency is filtered out, not folded back.
TEST(ConvertitoreAudio, ATooHighToneIsRemovedNotAliased) {
  auto conv = ConvertitoreAudio::crea(48000, 16000);
  ASSERT_TRUE(conv);
  auto x = seno(48000, 12000, 48000);  // would fold to 4 kHz
  std::vector<float> y;
  ASSERT_TRUE(conv->converti(x.data(), x.size(), 20000, y));
  while (conv->svuota(4096, y) > 0) {}
  ASSERT_NEAR(static_cast<double>(y.size()), 16000, 2);
  // The first and last 1600 samples are left out, as the tone's abrupt start and end are not a
  // pure 12 kHz sine.
  EXPECT_LT(prova_segnali::rms(y, 1600, y.size() - 1600), 0.001);
}

TEST(ConvertitoreAudio, RefusesRatesNotAboveZero) {
  EXPECT_FALSE(ConvertitoreAudio::crea(0, 16000));
  EXPECT_FALSE(ConvertitoreAudio::crea(-48000, 16000));
  EXPECT_FALSE(ConvertitoreAudio::crea(48000, 0));
  // NaN compares false with everything, so a plain "rate <= 0" check would let it through.
  EXPECT_FALSE(ConvertitoreAudio::crea(std::nan(""), 16000));
}

TEST(ConvertitoreAudio, AfterTheDrainANewStreamStartsClean) {
  auto conv = ConvertitoreAudio::crea(48000, 16000);
  ASSERT_TRUE(conv);
  auto x = seno(48000, 1000, 48000);
  std::vector<float> primo, secondo;
  conv->converti(x.data(), x.size(), 20000, primo);
  while (conv->svuota(4096, primo) > 0) {}
  // The second pass gets the same input, so any history left in the filter would change its first
  // samples.
  conv->azzera();
  conv->converti(x.data(), x.size(), 20000, secondo);
  while (conv->svuota(4096, secondo) > 0) {}
  ASSERT_EQ(primo.size(), secondo.size());
  for (std::size_t i = 0; i < primo.size(); ++i) ASSERT_FLOAT_EQ(primo[i], secondo[i]) << i;
}

}  // namespace
