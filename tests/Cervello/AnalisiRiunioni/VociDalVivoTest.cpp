/*
 * Checks how live segments are assigned to voices from their vectors, how finished segments are
 * regrouped, and how the state is saved and restored. assegna takes a vector, an optional print of
 * the user, a segment number and a duration in seconds, and returns a voice index. Its answers
 * depend on the sums, the last voice, the candidate and the short segments left by earlier calls,
 * so the sequence inside a test is part of the case. The vectors are built so that similarities
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "Cervello/Riunioni/VociDalVivo.hpp"

using cervello::ImprontaVoce;
using cervello::VociDalVivo;
using Vec = std::vector<float>;

namespace {

// Directions in 4 dimensions: e(i) are orthogonal; misto mixes two of them.
Vec e(int i) {
  // Different axes have a cosine of 0 and equal ones of 1, which places them clearly on either
  // side of the thresholds. misto(3, 2, 0.1f) has a cosine of about 0.995 to e(3).
  Vec v(4, 0.f);
  v[static_cast<std::size_t>(i)] = 1.f;
  return v;
}
Vec misto(int i, int j, float peso) {
  Vec v(4, 0.f);
  v[static_cast<std::size_t>(i)] = 1.f;
  v[static_cast<std::size_t>(j)] = peso;
  return v;
}
// An empty optional means that there is no print of the user to compare with.
const std::optional<ImprontaVoce> kNessunaVociDalVivo;
// The print points along the first axis, so the first component of a vector shows how much it
// resembles the user, who is voice 0.
const ImprontaVoce kMia{"m", e(0), 10};

}  // namespace

TEST(VociDalVivoTest, RulesByModel) {
  // An unknown model name falls back to the default rules.
  EXPECT_EQ(VociDalVivo::Regole::perModello("x"), VociDalVivo::Regole{});
  const auto r = VociDalVivo::Regole::perModello("sherpa-eres2net-voxceleb@0743f30");
  EXPECT_EQ(r, (VociDalVivo::Regole{1.0, 2.0, 0.35, 0.25, 0.15, 0.45, 0.45}));
}

TEST(VociDalVivoTest, WithoutPrintTheFirstSpeakerIsVoiceZero) {
  VociDalVivo t;
  EXPECT_EQ(t.assegna(e(1), kNessunaVociDalVivo, 1, 1.5), 0);
  EXPECT_EQ(t.somme()[0], e(1));
  // This copy of the whole state shows that the three calls below answer with the last voice and
  // leave no trace.
  const auto prima = t;
  EXPECT_EQ(t.assegna(e(2), kNessunaVociDalVivo, 2, 0.9), 0) << "too short";
  EXPECT_EQ(t.assegna(std::nullopt, kNessunaVociDalVivo, 3, 5), 0);
  EXPECT_EQ(t.assegna(Vec{}, kNessunaVociDalVivo, 4, 5), 0);
  EXPECT_EQ(t, prima) << "nothing changes";
}

TEST(VociDalVivoTest, NewVoicesWithoutPrint) {
  VociDalVivo t;
  t.assegna(e(0), kNessunaVociDalVivo, 1, 3);
  EXPECT_EQ(t.assegna(e(1), kNessunaVociDalVivo, 2, 3), 1) << "long and unlike voice 0: a new voice at once";
  EXPECT_EQ(t.assegna(e(2), kNessunaVociDalVivo, 3, 3), 1) << "a third speaker waits as candidate";
  EXPECT_EQ(t.candidato(), e(2));
  EXPECT_EQ(t.assegna(e(3), kNessunaVociDalVivo, 4, 3), 1) << "an unlike candidate replaces it";
  EXPECT_EQ(t.candidato(), e(3));
  // Two similar segments in a row are needed for a third voice. The unlike e(3) displaced e(2) as
  // candidate, so it is e(3) that is confirmed here.
  EXPECT_EQ(t.assegna(misto(3, 2, 0.1f), kNessunaVociDalVivo, 5, 3), 2) << "confirmed";
  EXPECT_FALSE(t.candidato());
  EXPECT_EQ(t.assegna(misto(0, 1, 0.2f), kNessunaVociDalVivo, 6, 1.2), 0) << "a short segment like voice 0";
  EXPECT_EQ(t.assegna(e(1), kNessunaVociDalVivo, 7, 1.2), 1);
  EXPECT_EQ(t.assegna(Vec{0, 0, -1, 0.2f}, kNessunaVociDalVivo, 8, 1.2), 1) << "short and like nobody: the last voice";
}

TEST(VociDalVivoTest, ShortSegmentsFoundAVoiceAndAreRevised) {
  VociDalVivo t;
  EXPECT_EQ(t.assegna(misto(0, 1, 0.1f), kMia, 10, 1.5), 0);
  EXPECT_EQ(t.assegna(e(1), kMia, 11, 1.5), 0) << "kept aside, answered with the last voice";
  ASSERT_EQ(t.corti().size(), 1u);
  // The cosine to the segment kept aside is about 0.96, so the two short ones found voice 1
  // together. Segment 11 had been answered with voice 0, and rivisti names it so that the caller
  // can correct that answer.
  EXPECT_EQ(t.assegna(misto(1, 2, 0.3f), kMia, 12, 1.5), 1);
  EXPECT_EQ(t.rivisti(), (std::vector<long long>{11}));
  EXPECT_TRUE(t.corti().empty());
  EXPECT_EQ(t.assegna(misto(0, 1, 0.1f), kMia, 13, 1.5), 0);
  EXPECT_TRUE(t.rivisti().empty()) << "emptied by the next assignment";
}

TEST(VociDalVivoTest, WithPrintAndOthersKnown) {
  VociDalVivo t;
  t.assegna(e(1), kMia, 1, 3);  // long, no others: founded directly
  EXPECT_EQ(t.somme().size(), 2u);
  // The cosine to the print is about 0.05 and to voice 1 about 0.2. That is a weak match, but
  // enough once the user is ruled out.
  EXPECT_EQ(t.assegna(Vec{0.05f, 0.2f, 1, 0}, kMia, 2, 1.5), 1) << "clearly not the user: the closest other voice";
  EXPECT_EQ(t.assegna(Vec{0.3f, 0, 0, 1}, kMia, 3, 1.5), 1)
      << "between 0.2 and 0.5 to the print, like no voice: the last voice";
  EXPECT_EQ(t.assegna(e(0), kMia, 4, 1.5), 0);
  // The same vector got voice 1 two calls earlier. Its cosine to the print, about 0.29, decides
  // nothing, so the answer follows whoever spoke last.
  EXPECT_EQ(t.assegna(Vec{0.3f, 0, 0, 1}, kMia, 5, 1.5), 0) << "the last voice is now 0";
}

TEST(VociDalVivoTest, ComesBackRule) {
  auto regole = VociDalVivo::Regole::perModello("sherpa-eres2net-voxceleb@0743f30");
  VociDalVivo t(regole);
  const Vec simile{0.4f, 0, 0, 1};  // about 0.37 to the print
  EXPECT_EQ(t.assegna(simile, kMia, 1, 3), 0) << "a possible other speaker, kept aside";
  EXPECT_EQ(t.corti().size(), 1u);
  EXPECT_EQ(t.assegna(simile, kMia, 2, 3), 1);
  EXPECT_EQ(t.rivisti(), (std::vector<long long>{1}));
  // The default rules get the same vector and duration, so the difference comes from the rules of
  // the model alone.
  VociDalVivo d;
  EXPECT_EQ(d.assegna(simile, kMia, 1, 3), 0);
  EXPECT_TRUE(d.corti().empty()) << "without the rule: no decision";
}

TEST(VociDalVivoTest, OfflineRegrouping) {
  using S = VociDalVivo::TrattoScritto;
  EXPECT_FALSE(VociDalVivo::raggruppa({S{0, 5, e(0)}, S{5, 10, e(0)}}, kNessunaVociDalVivo, {})) << "one speaker";
  // The second speaker has 2.5 s here and 4 s in the next call, on either side of the 3 s needed
  // for a split.
  EXPECT_FALSE(VociDalVivo::raggruppa({S{0, 5, e(0)}, S{5, 7.5, e(1)}}, kNessunaVociDalVivo, {})) << "the other under 3 s";
  const auto v = VociDalVivo::raggruppa({S{0, 5, e(0)}, S{5, 9, e(1)}, S{9, 9.5, std::nullopt}}, kNessunaVociDalVivo, {});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->turni.size(), 3u);
  EXPECT_EQ(v->turni[1].voce, 1);
  EXPECT_EQ(v->turni[2].voce, 1) << "without a vector: the last voice";
  EXPECT_EQ(v->impronte.at(0), e(0));
  // The third turn has no vector, so it receives a voice but no print of its own.
  EXPECT_EQ(v->impronteTurni.size(), 2u);
  EXPECT_EQ(v->impronteTurni.at(1), e(1));
}

TEST(VociDalVivoTest, StateRoundTripAndChecks) {
  VociDalVivo t;
  t.assegna(e(0), kNessunaVociDalVivo, 1, 3);
  t.assegna(e(1), kNessunaVociDalVivo, 2, 3);
  // The third speaker is left waiting as candidate, so the round trip covers that optional field
  // as well.
  t.assegna(e(2), kNessunaVociDalVivo, 3, 3);
  const auto s = VociDalVivo::Stato::daJSON(t.stato().json());
  EXPECT_EQ(s, t.stato());
  EXPECT_EQ(VociDalVivo(s, {}).stato(), t.stato());

  struct Caso {
    const char* nome;
    std::function<void(VociDalVivo::Stato&)> cambia;
  };
  const auto nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
  const auto inf = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  // Each case breaks one rule on a fresh copy of the valid state. Without sums even a last voice
  // of 0 is refused, because it must be below their count.
  const Caso casi[] = {
      {"no sums", [](auto& x) { x.somme.clear(); x.ultima = 0; }},
      {"last equal to the count", [](auto& x) { x.ultima = static_cast<long long>(x.somme.size()); }},
      {"negative last", [](auto& x) { x.ultima = -1; }},
      {"NaN in a sum", [&](auto& x) { x.somme[0][0] = nan; }},
      {"infinity in the candidate", [&](auto& x) { x.candidato = std::vector<std::uint32_t>{inf}; }},
      {"NaN in a short segment", [&](auto& x) { x.corti.push_back({1, {nan}}); }},
  };
  for (const auto& c : casi) {
    auto x = t.stato();
    c.cambia(x);
    EXPECT_THROW(VociDalVivo(x, {}), VociDalVivo::StatoNonValido) << c.nome;
  }
  for (const char* testo : {"", "{}", R"({"somme":[[-1]],"ultima":0,"corti":[]})", R"({"somme":[],"ultima":"0","corti":[]})"})
    EXPECT_THROW(VociDalVivo::Stato::daJSON(testo), VociDalVivo::StatoNonValido) << testo;
  EXPECT_STREQ(VociDalVivo::StatoNonValido().what(), "stato delle voci dal vivo non valido");
}
