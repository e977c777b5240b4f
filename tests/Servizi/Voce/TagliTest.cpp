#include "Servizi/Voce/Tagli.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace servizi::voce {
namespace {

constexpr std::size_t sec = campioniAlSecondo;

// A tone stands for speech; zeros for a pause.
void aggiungi(std::vector<float>& a, double secondi, float ampiezza) {
  const auto n = static_cast<std::size_t>(secondi * sec);
  for (std::size_t i = 0; i < n; ++i)
    a.push_back(ampiezza * static_cast<float>(std::sin(static_cast<double>(a.size()) * 0.2)));
}

TEST(Tagli, SilenzioSoloSeNessunQuadroSuperaLaSoglia) {
  std::vector<float> a;
  aggiungi(a, 3, 0.001f);  // about −63 dBFS: background noise
  EXPECT_TRUE(silenzio(a));
  aggiungi(a, 0.05, 0.05f);  // one short burst of speech level
  EXPECT_FALSE(silenzio(a));
  EXPECT_TRUE(silenzio({}));
}

TEST(Tagli, AudioCortoEUnSoloPezzo) {
  std::vector<float> a;
  aggiungi(a, 29.4, 0.1f);
  EXPECT_EQ(taglia(a), (std::vector<Pezzo>{{0, a.size()}}));
}

TEST(Tagli, UnaChiamataDelModelloPrendeAlPiuIlPezzoMassimo) {
  // The model's window is 30 s: a piece longer than that would lose its end.
  EXPECT_LE(massimoPezzo, 30 * sec);
  EXPECT_GE(massimoPezzo, 29 * sec);
  std::vector<float> a;
  aggiungi(a, 0, 0.1f);
  while (a.size() < massimoPezzo) a.push_back(0.1f * static_cast<float>(std::sin(static_cast<double>(a.size()) * 0.2)));
  EXPECT_EQ(taglia(a), (std::vector<Pezzo>{{0, massimoPezzo}}));
  a.push_back(0.1f);
  auto pezzi = taglia(a);
  ASSERT_EQ(pezzi.size(), 2u);
  EXPECT_LE(pezzi[0].a, massimoPezzo);
  EXPECT_EQ(pezzi[1].da, pezzi[0].a);
  EXPECT_EQ(pezzi[1].a, massimoPezzo + 1);
}

TEST(Tagli, AudioLungoSiTagliaNellaPausa) {
  std::vector<float> a;
  aggiungi(a, 22, 0.1f);
  aggiungi(a, 0.6, 0.0f);  // pause from 22.0 to 22.6 s
  aggiungi(a, 40, 0.1f);
  auto pezzi = taglia(a);
  ASSERT_GE(pezzi.size(), 3u);
  EXPECT_GE(pezzi[0].a, 22 * sec);
  EXPECT_LE(pezzi[0].a, 22 * sec + sec * 6 / 10);
  for (std::size_t i = 0; i < pezzi.size(); ++i) {
    EXPECT_LE(pezzi[i].a - pezzi[i].da, massimoPezzo);
    EXPECT_EQ(pezzi[i].da, i == 0 ? 0 : pezzi[i - 1].a);
  }
  EXPECT_EQ(pezzi.back().a, a.size());
}

TEST(Tagli, FineTrattoDopoIlMinimoEAllaPausa) {
  std::vector<float> a;
  aggiungi(a, 4, 0.1f);
  aggiungi(a, 1.2, 0.0f);
  aggiungi(a, 12, 0.1f);
  // A pause before the minimum does not end a span.
  EXPECT_EQ(fineTratto(a, sec, 15 * sec, 25 * sec), 0u);
  aggiungi(a, 1.2, 0.0f);  // pause from 17.2 s
  auto f = fineTratto(a, sec, 15 * sec, 25 * sec);
  EXPECT_GE(f, 18 * sec);
  EXPECT_LE(f, 18 * sec + sec / 2);
  // No pause at all: the span ends by the maximum.
  std::vector<float> b;
  aggiungi(b, 26, 0.1f);
  auto g = fineTratto(b, sec, 15 * sec, 25 * sec);
  EXPECT_GT(g, 0u);
  EXPECT_LE(g, 25 * sec);
}

TEST(Tagli, Pcm16) {
  std::string byte{'\x00', '\x80', '\xff', '\x7f', '\x01', '\x00'};
  auto c = daPcm16(byte);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], -1.0f);
  EXPECT_EQ(c[1], 32767.0f / 32768.0f);
  EXPECT_EQ(c[2], 1.0f / 32768.0f);
}

}  // namespace
}  // namespace servizi::voce
