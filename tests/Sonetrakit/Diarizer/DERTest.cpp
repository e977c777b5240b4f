#include "Sonetrakit/Diarizer/DiarizationDER.hpp"

#include <gtest/gtest.h>

namespace sonetrakit {
namespace {

using S = DERSpeakerSegment;
constexpr double kPasso = 0.01;

TEST(DiarizationDER, EmptyAndOneSidedInputs) {
  const auto vuoto = DiarizationDER::compute({}, {}, kPasso, 0);
  EXPECT_EQ(vuoto.der, 0);
  EXPECT_TRUE(vuoto.mapping.empty());

  const auto senzaIpotesi = DiarizationDER::compute({{"A", 0, 1}}, {}, kPasso, 0);
  EXPECT_DOUBLE_EQ(senzaIpotesi.miss, senzaIpotesi.totalRefSpeech);
  EXPECT_DOUBLE_EQ(senzaIpotesi.der, 1.0);

  const auto senzaRiferimento = DiarizationDER::compute({}, {{"x", 0, 1}}, kPasso, 0);
  EXPECT_GT(senzaRiferimento.falseAlarm, 0);
  EXPECT_EQ(senzaRiferimento.der, 0);
  EXPECT_TRUE(senzaRiferimento.mapping.empty());

  // 0.0–0.1 s covers frames 0 to 9.
  EXPECT_NEAR(DiarizationDER::compute({{"A", 0.0, 0.1}}, {}, kPasso, 0).totalRefSpeech, 0.1, 1e-12);
  EXPECT_THROW(DiarizationDER::compute({}, {}, 0, 0), std::invalid_argument);
}

TEST(DiarizationDER, RenamedHypothesisScoresZeroAndMapsItsLabels) {
  const std::vector<S> rif{{"A", 0, 2}, {"B", 2, 5}, {"A", 5, 6}};
  const std::vector<S> ipo{{"s2", 0, 2}, {"s1", 2, 5}, {"s2", 5, 6}};
  const auto r = DiarizationDER::compute(rif, ipo, kPasso, 0);
  EXPECT_EQ(r.der, 0);
  EXPECT_EQ(r.mapping, (std::map<std::string, std::string>{{"s1", "B"}, {"s2", "A"}}));
}

TEST(DiarizationDER, ConfusionFalseAlarmAndTheCollar) {
  // One reference speaker over 0–4 s; x covers 0–3 (mapped), y covers 2–4:
  // 2–3 s both active (false alarm), 3–4 s only y (confusion), and y also
  // speaks 4–5 s where nobody does (false alarm).
  const auto r = DiarizationDER::compute({{"A", 0, 4}}, {{"x", 0, 3}, {"y", 2, 5}}, kPasso, 0);
  EXPECT_EQ(r.mapping.size(), 1u);
  EXPECT_EQ(r.mapping.at("x"), "A");
  EXPECT_NEAR(r.confusion, 1.0, 1e-9);
  EXPECT_NEAR(r.falseAlarm, 2.0, 1e-9);
  EXPECT_NEAR(r.miss, 0, 1e-9);
  EXPECT_NEAR(r.totalRefSpeech, 4.0, 1e-9);

  // Collar 0.5 around 2.0 and 4.0: frames 175–224 and 375–424 unscored.
  const auto c = DiarizationDER::compute({{"A", 2, 4}}, {}, kPasso, 0.5);
  EXPECT_NEAR(c.totalRefSpeech, (375 - 225) * kPasso, 1e-9);  // frames 225–374 of 200–399

  // A label that never overlaps stays unmapped even with a column to spare.
  const auto n = DiarizationDER::compute({{"A", 0, 1}}, {{"z", 2, 3}}, kPasso, 0);
  EXPECT_TRUE(n.mapping.empty());
}

}  // namespace
}  // namespace sonetrakit
