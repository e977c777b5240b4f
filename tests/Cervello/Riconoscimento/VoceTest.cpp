#include "Cervello/Riconoscimento/Voce.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace cervello::Voce {
namespace {

// n samples of silence with windows of 1600 samples at the given levels
// (a constant amplitude gives that RMS).
std::vector<float> conFinestre(std::size_t n, std::vector<std::pair<std::size_t, float>> finestre) {
  std::vector<float> c(n, 0.0f);
  for (auto [f, livello] : finestre) {
    for (std::size_t i = f * 1600; i < std::min(n, (f + 1) * 1600); ++i) c[i] = (i % 2) ? livello : -livello;
  }
  return c;
}

TEST(Voce, LevelsPerWindowTheLastOneShorter) {
  EXPECT_EQ(livelli(std::vector<float>(48000, 0.0f), 1600).size(), 30u);
  EXPECT_TRUE(livelli({}, 1600).empty());
  std::vector<float> c(17000, 0.0f);
  for (std::size_t i = 16000; i < 17000; ++i) c[i] = 0.5f;
  auto l = livelli(c, 1600);
  ASSERT_EQ(l.size(), 11u);
  EXPECT_FLOAT_EQ(l[10], 0.5f);  // RMS over its own 1000 samples only
  EXPECT_FLOAT_EQ(livelli({3.0f, -4.0f}, 1600)[0], std::sqrt(12.5f));
}

TEST(Voce, NoiseIsTheLeadingMeanOrTheQuietestTenth) {
  EXPECT_EQ(rumore({}, 3), 0.0f);
  // Six windows or fewer: the mean of the first three.
  EXPECT_FLOAT_EQ(rumore({0.3f, 0.3f, 0.6f, 0.0f, 0.0f}, 3), 0.4f);
  EXPECT_FLOAT_EQ(rumore({0.3f, 0.6f}, 3), 0.45f);
  // Seven windows: index (7 - 1) * 0.1 = 0 of the sorted levels.
  EXPECT_FLOAT_EQ(rumore({0.3f, 0.3f, 0.3f, 0.9f, 0.01f, 0.9f, 0.9f}, 3), 0.01f);
  // 30 windows: index 2 of the sorted levels, when below the leading mean.
  std::vector<float> l(30, 0.5f);
  l[5] = 0.01f, l[6] = 0.02f, l[7] = 0.03f, l[8] = 0.04f;
  EXPECT_FLOAT_EQ(rumore(l, 3), 0.03f);
  l[0] = l[1] = l[2] = 0.001f;
  EXPECT_FLOAT_EQ(rumore(l, 3), 0.001f);
}

TEST(Voce, QuietSilenceHasTheMinimumThresholdAndNoVoice) {
  auto a = Analisi(conFinestre(48000, {{4, 0.0019f}, {20, 0.0019f}}));
  EXPECT_EQ(a.soglia, 0.005f);
  EXPECT_FALSE(a.haVoce());
  EXPECT_FALSE(a.ultimaFinestraVoce);
  EXPECT_EQ(a.motivoNienteVoce(), "niente voce (soglia 0.0050)");
  EXPECT_EQ(a.intervalloCampioni(48000), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_FALSE(a.intervalloSecondi());

  auto vuota = Analisi({});
  EXPECT_EQ(vuota.soglia, 0.005f);
  EXPECT_EQ(vuota.rumore, 0.0f);
  EXPECT_FALSE(vuota.haVoce());
  EXPECT_TRUE(taglia({}).empty());
}

TEST(Voce, ALevelEqualToTheThresholdIsNoVoice) {
  EXPECT_FALSE(haVoce(conFinestre(48000, {{10, 0.005f}})));
  EXPECT_TRUE(haVoce(conFinestre(48000, {{10, 0.0051f}})));
}

TEST(Voce, ThresholdFollowsTheNoise) {
  // Steady noise at 0.004 everywhere: threshold 2.5 x 0.004 = 0.01.
  std::vector<std::pair<std::size_t, float>> f;
  for (std::size_t i = 0; i < 30; ++i) f.push_back({i, 0.004f});
  f[12].second = 0.0099f;
  auto a = Analisi(conFinestre(48000, f));
  EXPECT_FLOAT_EQ(a.soglia, 0.01f);
  EXPECT_FALSE(a.haVoce());
  f[12].second = 0.0101f;
  EXPECT_EQ(Analisi(conFinestre(48000, f)).primaFinestraVoce, 12u);
}

TEST(Voce, TrimKeepsMarginsAroundTheVoice) {
  auto c = conFinestre(48000, {{10, 0.2f}});
  auto a = Analisi(c);
  EXPECT_EQ(a.primaFinestraVoce, 10u);
  EXPECT_EQ(a.ultimaFinestraVoce, 10u);
  auto s = a.intervalloSecondi();
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->first, 0.75);
  EXPECT_DOUBLE_EQ(s->second, 1.5);
  EXPECT_EQ(a.intervalloCampioni(48000), (std::pair<std::size_t, std::size_t>{12000, 24000}));
  auto t = taglia(c, a);
  ASSERT_EQ(t.size(), 12000u);
  EXPECT_EQ(t.front(), c[12000]);
  EXPECT_EQ(notaTaglio(36000), "silenzio tagliato: 2.25 s");
  EXPECT_EQ(taglia(c).size(), 12000u);  // analysed with the standard parameters
}

TEST(Voce, VoiceAtTheEdgesKeepsTheEdges) {
  auto c = conFinestre(48000, {{0, 0.2f}, {29, 0.2f}});
  EXPECT_EQ(Analisi(c).intervalloCampioni(48000), (std::pair<std::size_t, std::size_t>{0, 48000}));
  const float* prima = c.data();
  auto t = taglia(std::move(c));
  EXPECT_EQ(t.data(), prima);  // the same buffer, not a copy
  EXPECT_EQ(conFinestre(1, {}).size(), 1u);
}

}  // namespace
}  // namespace cervello::Voce
