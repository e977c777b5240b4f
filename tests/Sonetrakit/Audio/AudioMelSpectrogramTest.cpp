// Log-mel features: the filterbank and the features against golden values written
// by tools/oro_mel.py (torchaudio's Slaney filterbank, torch's STFT in double
// precision), and the frame arithmetic, padding and pre-emphasis rules exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"

using sonetrakit::AudioMelSpectrogram;

namespace {

// The whole file is taken as raw 32-bit floats in the machine's own byte order. A file that can't
// be opened gives an empty vector, not an error, so a test must check the size before it compares
// values; otherwise a loop over nothing would pass.
std::vector<float> oro(const std::string& nome) {
  std::ifstream f(std::string(VELANTO_SORGENTI) + "/tests/Sonetrakit/Audio/oro/" + nome, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

// Half-scale sine sampled at 16 kHz. A length of 0 gives an empty signal, which the frame count
// test uses.
std::vector<float> tono(std::size_t n, float hz = 440.0f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / 16000.0f);
  return x;
}

}  // namespace

TEST(AudioMelSpectrogram, FilterbankMatchesTheGoldenSlaneyWeights) {
  const auto atteso = oro("banco-filtri.f32");
  // 128 bands by 257 bins, where 257 = 512 / 2 + 1 for a 512-point transform. This also stops the
  // test when the golden file did not load.
  ASSERT_EQ(atteso.size(), 128u * 257u);
  AudioMelSpectrogram mel;
  const auto& fb = mel.melFilterbankFlat();
  ASSERT_EQ(fb.size(), atteso.size());
  double peggiore = 0;
  for (std::size_t i = 0; i < fb.size(); ++i) peggiore = std::max(peggiore, std::fabs(double(fb[i]) - atteso[i]));
  EXPECT_LT(peggiore, 1e-6);
}

TEST(AudioMelSpectrogram, LogMelMatchesTheGoldenFeatures) {
  const auto x = oro("mel-ingresso.f32");
  const auto atteso = oro("mel-attesa.f32");
  ASSERT_EQ(x.size(), 8000u);
  AudioMelSpectrogram mel;
  auto r = mel.computeFlatCentered(x);
  // Centred framing gives 8000 / 160 + 1 = 51 frames.
  ASSERT_EQ(r.frames, 51);
  ASSERT_EQ(r.values.size(), atteso.size());
  // Single-precision DFT error is relative to a frame's strongest bins: bands far
  // below them, or near the floor in quiet frames (pre-emphasis leaves little near
  // 0 Hz), carry a larger relative error.
  double peggiore = 0, peggioreDebole = 0;
  for (std::size_t f = 0; f < 51; ++f) {
    float picco = -1e30f;
    for (std::size_t m = 0; m < 128; ++m) picco = std::max(picco, atteso[f * 128 + m]);
    // Bands are judged in two groups. With a frame peak of -2, a band at -10 is strong (above -11)
    // and must agree within 1e-4, while one at -11.2 is weak and may be off by up to 1e-3. With a
    // peak of -5, a band at -12 passes the first test (above -14) but is still weak, because it
    // lies below -11.5.
    for (std::size_t m = 0; m < 128; ++m) {
      const std::size_t i = f * 128 + m;
      const double d = std::fabs(double(r.values[i]) - atteso[i]);
      if (atteso[i] > picco - 9.0f && atteso[i] > -11.5f) peggiore = std::max(peggiore, d);
      else peggioreDebole = std::max(peggioreDebole, d);
    }
  }
  std::printf("scarto massimo %.3g (bande deboli %.3g)\n", peggiore, peggioreDebole);
  EXPECT_LT(peggiore, 1e-4);
  EXPECT_LT(peggioreDebole, 1e-3);
}

TEST(AudioMelSpectrogram, FrameCountsAndPadding) {
  // One row gives the signal length, the mode, the multiple to pad to, and the expected real and
  // padded frame counts.
  struct Caso {
    std::size_t n;
    AudioMelSpectrogram::PaddingMode modo;
    int padTo;
    int frames;
    int padded;
  };
  using M = AudioMelSpectrogram::PaddingMode;
  // Centred: 16000 / 160 + 1 = 101, and padding to a multiple of 8 gives 104. Pre-padded rows fit
  // (n - 512) / 160 + 1 with division truncating towards zero: 353 gives 0 + 1 = 1, while 352
  // gives -1 + 1 = 0. Without real frames there is still one padded frame.
  const std::vector<Caso> casi{
      {16000, M::center, 1, 101, 101}, {16000, M::center, 8, 101, 104}, {16000, M::prePadded, 1, 97, 97},
      {353, M::prePadded, 1, 1, 1},    {511, M::prePadded, 1, 1, 1},    {352, M::prePadded, 1, 0, 1},
      {0, M::center, 1, 0, 1},
  };
  for (const auto& c : casi) {
    AudioMelSpectrogram::Options o;
    o.padTo = c.padTo;
    AudioMelSpectrogram mel(o);
    auto r = mel.computeFlat(tono(c.n), c.modo);
    EXPECT_EQ(r.frames, c.frames) << c.n;
    EXPECT_EQ(r.paddedFrames, c.padded) << c.n;
    ASSERT_EQ(r.values.size(), 128u * static_cast<std::size_t>(c.padded)) << c.n;
    // Padding frames hold exactly 0, not the log of the floor that silent frames get.
    for (std::size_t i = 128u * static_cast<std::size_t>(c.frames); i < r.values.size(); ++i)
      ASSERT_EQ(r.values[i], 0.0f) << c.n << " " << i;
  }
}

TEST(AudioMelSpectrogram, FramesBeyondTheSignalHoldTheLogOfTheFloor) {
  for (auto modo : {sonetrakit::AudioMelLogFloorMode::additive, sonetrakit::AudioMelLogFloorMode::clamped}) {
    AudioMelSpectrogram::Options o;
    o.logFloorMode = modo;
    AudioMelSpectrogram mel(o);
    // 1600 samples alone would give 11 centred frames; the last argument asks for 40. Frame 30 is
    // centred on sample 4800, far beyond the signal, so its energy is zero and both floor modes
    // must give the same value.
    auto r = mel.computeFlat(tono(1600), AudioMelSpectrogram::PaddingMode::center, 40);
    ASSERT_EQ(r.frames, 40);
    for (std::size_t i = 128u * 30; i < r.values.size(); ++i) ASSERT_EQ(r.values[i], std::log(5.9604645e-8f)) << i;
    // A frame inside the tone must rise above the floor, or an output made of nothing but floor
    // would pass.
    EXPECT_GT(r.values[128 * 3 + 5], std::log(5.9604645e-8f));
  }
}

TEST(AudioMelSpectrogram, DefaultWindowAndFilterbankShape) {
  AudioMelSpectrogram mel;
  const auto& w = mel.window();
  ASSERT_EQ(w.size(), 400u);
  EXPECT_EQ(w.front(), 0.0f);
  EXPECT_NEAR(w.back(), 0.0f, 1e-6f);
  // The window is symmetric about its middle, with w[0] matching w[399]. A periodic window would
  // pair w[1] with w[399] instead.
  for (std::size_t i = 0; i < 200; ++i) EXPECT_NEAR(w[i], w[399 - i], 1e-6f);
  auto rows = AudioMelSpectrogram::melFilterbank(512, 128, 16000, 0.0f, 8000.0f);
  EXPECT_GT(rows.front()[1], 0.0f);    // the first band starts at 0 Hz
  EXPECT_GT(rows.back()[255], 0.0f);   // the last ends at 8000 Hz
  EXPECT_LT(rows.back()[256], 1e-6f);  // 8000 Hz, to single precision
  EXPECT_EQ(mel.fMax(), 8000.0f);
}

TEST(AudioMelSpectrogram, ChunkedPreEmphasisEqualsTheJoinedSignal) {
  auto x = tono(3200, 1234.0f);
  AudioMelSpectrogram::Options o;
  o.winLength = 512;  // a flat window: each frame's first sample counts
  o.hannWindow = std::vector<float>(512, 1.0f);
  AudioMelSpectrogram mel(o);
  auto intero = mel.computeFlat(x, AudioMelSpectrogram::PaddingMode::prePadded);
  std::vector<float> seconda(x.begin() + 1600, x.end());
  std::vector<float> conPrecedente(x.begin(), x.end());
  // The last argument is the sample just before this chunk, which pre-emphasis needs for the
  // chunk's first output. With it the frames must match bit for bit, so the comparison is exact.
  auto parte = mel.computeFlat(seconda, AudioMelSpectrogram::PaddingMode::prePadded, std::nullopt, x[1599]);
  // Frame 10 of the whole signal starts at 1600, the first frame of the second half.
  for (int m = 0; m < 128; ++m) EXPECT_EQ(parte.values[m], intero.values[10 * 128 + m]) << m;
  // Without the previous sample the first value changes, and the flat window lets that reach the
  // bands. This shows that the equality above depends on passing it.
  auto senza = mel.computeFlat(seconda, AudioMelSpectrogram::PaddingMode::prePadded);
  int diverse = 0;
  for (int m = 0; m < 128; ++m) diverse += senza.values[m] != intero.values[10 * 128 + m];
  EXPECT_GT(diverse, 0);
}

TEST(AudioMelSpectrogram, MelMajorIsTheTransposeAndNestedIsThePlainPath) {
  auto x = tono(4000);
  AudioMelSpectrogram mel;
  auto fm = mel.computeFlatCentered(x);
  auto mm = mel.computeFlatMelMajor(x);
  ASSERT_EQ(mm.frames, fm.frames);
  // In the mel-major layout the stride is paddedFrames, not frames; using frames would misplace
  // the bands whenever padding was added.
  for (int f = 0; f < fm.frames; ++f)
    for (int m = 0; m < 128; ++m) ASSERT_EQ(mm.values[m * mm.paddedFrames + f], fm.values[f * 128 + m]);
  // This path frames by the 400-sample window without centring: (300 - 400) / 160 + 1 truncates to
  // 1, and (100 - 400) / 160 + 1 to 0.
  EXPECT_EQ(mel.computeNested(tono(300)).frames, 1);
  EXPECT_EQ(mel.computeNested(tono(100)).frames, 0);
  EXPECT_TRUE(mel.computeNested(tono(100)).features.empty());
  auto n = mel.computeNested(x);
  ASSERT_EQ(n.frames, (4000 - 400) / 160 + 1);
  ASSERT_EQ(n.features.size(), 1u);
  ASSERT_EQ(n.features[0].size(), 128u);
  // Frame 0 by hand: window at the start, no pre-emphasis.
  std::vector<float> quadro(512, 0.0f);
  // The 400 windowed samples sit at the front of the 512-point frame and the other 112 places stay
  // zero. Centring them would leave the power spectrum the same in theory but not bit for bit, and
  // the comparison below is exact.
  for (int j = 0; j < 400; ++j) quadro[j] = x[j] * mel.window()[j];
  auto energie = mel.applyFilterbank(mel.powerSpectrumOfFrame(quadro));
  for (int m = 0; m < 128; ++m) EXPECT_EQ(n.features[0][m][0], std::log(energie[m] + 5.9604645e-8f));
}

TEST(AudioMelSpectrogram, RefusesSizesItCannotWorkWith) {
  // Applies one change to otherwise default options, so each case fails for a single reason.
  auto con = [](auto cambia) {
    AudioMelSpectrogram::Options o;
    cambia(o);
    return o;
  };
  // The window may fill the 512-point transform but not exceed it: 513 is refused here and 512 is
  // accepted below.
  EXPECT_THROW(AudioMelSpectrogram(con([](auto& o) { o.winLength = 513; })), std::invalid_argument);
  // A supplied window must have winLength values, which is 400 by default.
  EXPECT_THROW(AudioMelSpectrogram(con([](auto& o) { o.hannWindow = std::vector<float>(399, 1.0f); })),
               std::invalid_argument);
  EXPECT_THROW(AudioMelSpectrogram(con([](auto& o) { o.melFilterbankFlat = std::vector<float>(10, 1.0f); })),
               std::invalid_argument);
  EXPECT_NO_THROW(AudioMelSpectrogram(con([](auto& o) { o.winLength = 512; })));
  // Padding to a multiple of 0 has no meaning, so it is raised to 1, which adds nothing, instead
  // of being refused.
  AudioMelSpectrogram zero(con([](auto& o) { o.padTo = 0; }));
  EXPECT_EQ(zero.padTo(), 1);
}
