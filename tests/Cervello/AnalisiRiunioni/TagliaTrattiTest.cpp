/*
 * Feeds synthetic audio of constant amplitude to the segment cutter and checks where it cuts, how
 * much voice it counts and which saved states it accepts. Blocks of samples go into aggiungi,
 * which returns the segments closed by that call; chiudi then yields the open remainder, if there
 * is one. Expected positions are mostly a window index times kF, so they can be recomputed by
 * counting windows from the start of the stream. The order of calls within a test matters, because
 * the cutter carries its open segment, partial window and recent levels from one call to the next.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "Cervello/Riunioni/TagliaTratti.hpp"

using cervello::TagliaTratti;
using P = TagliaTratti::Parametri;
using T = TagliaTratti::Tratto;

namespace {

// A window of 1600 samples lasts 0.1 s, since 0.6 s must give 6 windows below. Seconds times ten
// are therefore window counts throughout these tests.
constexpr int kF = 1600;

// Windows of constant amplitude: the level of each is its amplitude.
std::vector<float> finestreDi(std::initializer_list<std::pair<int, float>> pezzi) {
  std::vector<float> v;
  // The number counts windows, not samples: {10, 0.f} appends 16000 zeros. Pieces are whole
  // windows, so a test that needs a partial one appends raw samples itself.
  for (auto [n, ampiezza] : pezzi) v.insert(v.end(), static_cast<std::size_t>(n) * kF, ampiezza);
  return v;
}

std::vector<T> tutti(TagliaTratti& t, const std::vector<float>& campioni) { return t.aggiungi(campioni); }

}  // namespace

TEST(TagliaTrattiTest, PresetsAndWindows) {
  struct Caso {
    P p;
    double pausa, minimo, pausaLunga, massimo;
    std::int64_t finestre[4];
  };
  // The four window counts follow the order of the four durations. In the dalVivo row 0.45 s is
  // 4.5 windows and must count as 5.
  const Caso casi[] = {
      {P{}, 0.6, 4.0, 2.0, 25.0, {6, 40, 20, 250}},
      {P::standard(), 0.6, 4.0, 2.0, 25.0, {6, 40, 20, 250}},
      {P::dalVivo(), 0.45, 1.0, 1.2, 8.0, {5, 10, 12, 80}},
      {P::ridotti(), 0.6, 3.0, 2.0, 12.0, {6, 30, 20, 120}},
      {P::definitivi(), 1.0, 15.0, 3.0, 25.0, {10, 150, 30, 250}},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(c.p.pausa, c.pausa);
    EXPECT_EQ(c.p.minimo, c.minimo);
    EXPECT_EQ(c.p.pausaLunga, c.pausaLunga);
    EXPECT_EQ(c.p.massimo, c.massimo);
    EXPECT_EQ(TagliaTratti::finestre(c.p.pausa, kF), c.finestre[0]);
    EXPECT_EQ(TagliaTratti::finestre(c.p.minimo, kF), c.finestre[1]);
    EXPECT_EQ(TagliaTratti::finestre(c.p.pausaLunga, kF), c.finestre[2]);
    EXPECT_EQ(TagliaTratti::finestre(c.p.massimo, kF), c.finestre[3]);
    EXPECT_EQ(c.p.campioniFinestra, kF);
    EXPECT_EQ(c.p.margine, 0.3);
    EXPECT_EQ(c.p.voceMinima, 0.3);
    EXPECT_EQ(c.p.sogliaMinima, 0.005f);
    EXPECT_EQ(c.p.sogliaMassima, 0.02f);
    EXPECT_EQ(c.p.fattoreRumore, 2.5f);
    EXPECT_EQ(c.p.finestreRumore, 300);
    EXPECT_EQ(c.p.percentileRumore, 0.2);
    EXPECT_FALSE(c.p.livelloConCiclo);
  }
  EXPECT_NE(P::dalVivo(), P::standard());
}

TEST(TagliaTrattiTest, DurationsRoundHalvesAwayFromZero) {
  // 1.5 windows become 2 while 1.4 become 1. Zero and negative durations still give 1, so such a
  // limit does not shrink to no windows at all.
  const std::pair<double, std::int64_t> casi[] = {{0.45, 5}, {0.3, 3}, {0.15, 2}, {0.14, 1}, {0.0, 1}, {-3, 1}, {1.0, 10}};
  for (auto [s, w] : casi) EXPECT_EQ(TagliaTratti::finestre(s, kF), w) << s;
}

TEST(TagliaTrattiTest, MaximumIsClampedAndMinimumFollows) {
  const P base = P::definitivi();
  struct Caso {
    double secondi, massimo, minimo;
  };
  // The maximum is held between 8 and 25 s, and NaN falls to the lower bound. The minimum becomes
  // a quarter of the result if that is less than the old one: 40 s is cut to 25, and 25 / 4 = 6.25
  // replaces 15.
  const Caso casi[] = {{40, 25, 6.25}, {2, 8, 2}, {12, 12, 3}, {std::nan(""), 8, 2}, {8, 8, 2}, {25, 25, 6.25}};
  for (const auto& c : casi) {
    const auto p = base.conMassimo(c.secondi);
    EXPECT_EQ(p.massimo, c.massimo) << c.secondi;
    EXPECT_EQ(p.minimo, c.minimo) << c.secondi;
    EXPECT_EQ(p.pausa, base.pausa);
  }
  EXPECT_EQ(P::dalVivo().conMassimo(40).minimo, 1.0) << "the smaller of the old minimum and a quarter";
}

TEST(TagliaTrattiTest, PartialWindowWaitsForTheNextCall) {
  TagliaTratti t(P::dalVivo());
  EXPECT_TRUE(t.aggiungi(std::vector<float>(100, 0.f)).empty());
  EXPECT_TRUE(t.stato().livelli.empty());
  // The 1500 samples join the 100 kept from the first call and complete exactly one window, which
  // is when its level appears in the state.
  EXPECT_TRUE(t.aggiungi(std::vector<float>(kF - 100, 0.f)).empty());
  EXPECT_EQ(t.stato().livelli.size(), 1u);
  EXPECT_TRUE(t.aggiungi({}).empty());
}

TEST(TagliaTrattiTest, CloseOnANewCutterGivesNothing) {
  // The start of 4807 samples is lowered to the window boundary at 4800, and closing without audio
  // must not move it.
  TagliaTratti t(P::dalVivo(), 3 * kF + 7);
  EXPECT_EQ(t.inizioCampioni(), 3 * kF);
  EXPECT_FALSE(t.chiudi());
  EXPECT_EQ(t.inizioCampioni(), 3 * kF);
}

TEST(TagliaTrattiTest, LoneVoicedWindowClosesAtTheSixthSilentWindow) {
  TagliaTratti t(P::dalVivo());
  // The segment opens three margin windows before the voice at window 10, so it starts at 7. After
  // 16 windows it is 9 long, below the minimum of 10, and the five silent windows do not yet close
  // it; the next window makes it 10 long.
  EXPECT_TRUE(tutti(t, finestreDi({{10, 0.f}, {1, 0.1f}, {5, 0.f}})).empty());
  const auto chiusi = tutti(t, finestreDi({{1, 0.f}}));
  ASSERT_EQ(chiusi.size(), 1u);
  // Silence begins at window 11 and half of the six silent windows is kept, which gives the end
  // 14. One voiced window is 0.1 s, less than the 0.3 s of voceMinima, hence the false flag.
  EXPECT_EQ(chiusi[0], (T{7 * kF, 14 * kF, false, 0.1}));
  EXPECT_EQ(t.inizioCampioni(), 14 * kF);
  EXPECT_FALSE(t.voceSufficiente());
  EXPECT_FALSE(t.chiudi()) << "idle after the replay";
}

TEST(TagliaTrattiTest, FinalPresetClosesShortOnLongPauseAndLongOnShortPause) {
  {
    TagliaTratti t(P::definitivi());
    auto chiusi = tutti(t, finestreDi({{5, 0.f}, {5, 0.1f}, {29, 0.f}}));
    EXPECT_TRUE(chiusi.empty()) << "29 silent windows do not end a short segment";
    chiusi = tutti(t, finestreDi({{1, 0.f}}));
    ASSERT_EQ(chiusi.size(), 1u);
    EXPECT_EQ(chiusi[0], (T{2 * kF, 25 * kF, true, 0.5})) << "3 margin, 5 voiced, half of the 30-window pause";
  }
  {
    TagliaTratti t(P::definitivi());
    // These 152 windows already pass the minimum of 150, so the short pause of 10 windows applies
    // instead of the long one of 30. Silence starts at window 143 and half of the ten silent
    // windows is kept: the end is 148.
    auto chiusi = tutti(t, finestreDi({{3, 0.f}, {140, 0.1f}, {9, 0.f}}));
    EXPECT_TRUE(chiusi.empty());
    EXPECT_TRUE(t.voceSufficiente());
    chiusi = tutti(t, finestreDi({{1, 0.f}}));
    ASSERT_EQ(chiusi.size(), 1u);
    EXPECT_EQ(chiusi[0], (T{0, 148 * kF, true, 14.0}));
  }
}

TEST(TagliaTrattiTest, ContinuousSpeechCutsAtTheQuietestOfTheLastThreeSeconds) {
  TagliaTratti t(P::dalVivo());
  // The dips sit at windows 60 and 66, both within the last 30 of the 80 windows that make up the
  // maximum. Even 0.04 lies above the highest threshold of 0.02, so the dips count as voice and no
  // pause can close the segment first.
  std::vector<float> v = finestreDi({{60, 0.1f}, {1, 0.05f}, {5, 0.1f}, {1, 0.04f}, {12, 0.1f}});
  EXPECT_TRUE(t.aggiungi(v).empty()) << "79 windows";
  const auto chiusi = t.aggiungi(finestreDi({{1, 0.1f}}));
  ASSERT_EQ(chiusi.size(), 1u);
  EXPECT_EQ(chiusi[0], (T{0, 66 * kF, true, 6.6})) << "the lowest level wins";
  EXPECT_EQ(t.inizioCampioni(), 66 * kF);
  EXPECT_TRUE(t.voceSufficiente()) << "the rest opens the next segment";
  const auto ultimo = t.chiudi();
  ASSERT_TRUE(ultimo);
  // The quiet window 66 belongs to the new segment, not to the closed one. The 14 windows from 66
  // to 79 give 1.4 s of voice, with no sample lost or repeated at the cut.
  EXPECT_EQ(*ultimo, (T{66 * kF, 80 * kF, true, 1.4}));
}

TEST(TagliaTrattiTest, EqualLowLevelsCutAtTheEarliest) {
  TagliaTratti t(P::dalVivo());
  // The two equal dips are at windows 55 and 66, and the 80th window forces the cut.
  const auto chiusi = t.aggiungi(finestreDi({{55, 0.1f}, {1, 0.05f}, {10, 0.1f}, {1, 0.05f}, {13, 0.1f}}));
  ASSERT_EQ(chiusi.size(), 1u);
  EXPECT_EQ(chiusi[0].fine, 55 * kF);
}

TEST(TagliaTrattiTest, CloseIncludesThePartialWindow) {
  TagliaTratti t(P::dalVivo());
  auto v = finestreDi({{3, 0.f}, {2, 0.1f}});
  // These 500 samples extend the end of the closed segment but add nothing to its voiced time,
  // which stays at two windows.
  v.insert(v.end(), 500, 0.1f);
  EXPECT_TRUE(t.aggiungi(v).empty());
  const auto ultimo = t.chiudi();
  ASSERT_TRUE(ultimo);
  EXPECT_EQ(*ultimo, (T{0, 5 * kF + 500, false, 0.2})) << "two voiced windows are not enough";
  // The next start is the boundary at window 5, not the end of the returned segment: the 500
  // samples stay pending until their window is complete.
  EXPECT_EQ(t.inizioCampioni(), 5 * kF);
  EXPECT_FALSE(t.chiudi());
  // The partial window completes at the end window.
  t.aggiungi(std::vector<float>(kF - 500, 0.f));
  EXPECT_EQ(t.stato().inizio, 5);
  EXPECT_EQ(t.stato().livelli.size(), 1u);
}

TEST(TagliaTrattiTest, FirstWindowIsItsOwnNoiseEstimate) {
  // With one window the noise estimate equals its own level, and 2.5 times 0.019 would be 0.0475.
  // The threshold is capped at 0.02, so 0.019 is silence and 0.021 is voice; without the cap
  // neither would count as voice.
  for (auto [livello, voce] : {std::pair{0.019f, false}, std::pair{0.021f, true}}) {
    TagliaTratti t(P::dalVivo());
    t.aggiungi(finestreDi({{1, livello}}));
    EXPECT_EQ(t.stato().voce.at(0), voce) << livello;
  }
}

TEST(TagliaTrattiTest, SavedStateContinuesTheSameWay) {
  const auto v = finestreDi({{10, 0.f}, {30, 0.1f}, {3, 0.001f}, {50, 0.1f}, {20, 0.f}, {2, 0.1f}});
  TagliaTratti intero(P::dalVivo());
  auto attesi = intero.aggiungi(v);
  const auto fineAttesa = intero.chiudi();

  TagliaTratti prima(P::dalVivo());
  // Window 47 lies four windows into the second stretch of voice. The three quiet windows before
  // it are fewer than the five of a pause, so the split falls inside an open segment.
  const std::size_t meta = 47 * kF;
  auto ottenuti = prima.aggiungi(std::span(v).first(meta));
  // Levels are stored as the bit patterns of floats, so the trip through JSON can be compared for
  // exact equality.
  const auto salvato = TagliaTratti::Stato::daJSON(prima.stato().json());
  EXPECT_EQ(salvato, prima.stato());
  TagliaTratti dopo(salvato, P::dalVivo());
  for (auto& t : dopo.aggiungi(std::span(v).subspan(meta))) ottenuti.push_back(t);
  EXPECT_EQ(ottenuti, attesi);
  EXPECT_EQ(dopo.chiudi(), fineAttesa);
  EXPECT_GE(attesi.size(), 2u);
}

TEST(TagliaTrattiTest, RestoreChecksEveryRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto base = [] {
    TagliaTratti::Stato s;
    s.inizio = 10;
    // With inizio 10 and two levels the state covers windows 10 and 11. That is why primaVoce may
    // be 10 or 11 below, but not 9 or 12.
    s.livelli = {std::bit_cast<std::uint32_t>(0.1f), std::bit_cast<std::uint32_t>(0.f)};
    s.voce = {true, false};
    return s;
  };
  struct Caso {
    const char* nome;
    std::function<void(TagliaTratti::Stato&)> cambia;
    bool valido;
  };
  // Each case changes one rule on a fresh base state. The limits are tried on both sides, such as
  // 300 and 301 recent levels, and an infinite level passes where NaN is refused.
  const Caso casi[] = {
      {"base", [](auto&) {}, true},
      {"primaVoce at inizio", [](auto& s) { s.primaVoce = 10; }, true},
      {"primaVoce at the last level", [](auto& s) { s.primaVoce = 11; }, true},
      {"primaVoce past the levels", [](auto& s) { s.primaVoce = 12; }, false},
      {"primaVoce before inizio", [](auto& s) { s.primaVoce = 9; }, false},
      {"silenzioDa past the levels", [](auto& s) { s.silenzioDa = 12; }, false},
      {"inizio negative", [](auto& s) { s.inizio = -1; }, false},
      {"inizio 2^44", [](auto& s) { s.inizio = std::int64_t{1} << 44; }, true},
      {"inizio beyond 2^44", [](auto& s) { s.inizio = (std::int64_t{1} << 44) + 1; }, false},
      {"flags and levels differ", [](auto& s) { s.voce.pop_back(); }, false},
      {"NaN level", [&](auto& s) { s.livelli[0] = std::bit_cast<std::uint32_t>(nan); }, false},
      {"infinite level", [&](auto& s) { s.livelli[0] = std::bit_cast<std::uint32_t>(inf); }, true},
      {"NaN recent level", [&](auto& s) { s.recenti = {std::bit_cast<std::uint32_t>(nan)}; }, false},
      {"300 recent levels", [](auto& s) { s.recenti.assign(300, 0); }, true},
      {"301 recent levels", [](auto& s) { s.recenti.assign(301, 0); }, false},
      {"2^20 levels", [](auto& s) { s.livelli.assign(1u << 20, 0); s.voce.assign(1u << 20, false); }, true},
      {"2^20 + 1 levels", [](auto& s) { s.livelli.assign((1u << 20) + 1, 0); s.voce.assign((1u << 20) + 1, false); }, false},
  };
  for (const auto& c : casi) {
    auto s = base();
    c.cambia(s);
    if (c.valido) {
      TagliaTratti t(s, P::dalVivo());
      EXPECT_EQ(t.stato(), s) << c.nome;
    } else {
      EXPECT_THROW(TagliaTratti(s, P::dalVivo()), TagliaTratti::StatoNonValido) << c.nome;
    }
  }
  try {
    TagliaTratti(TagliaTratti::Stato{-1, {}, {}, {}, {}, {}}, P{});
  } catch (const TagliaTratti::StatoNonValido& e) {
    EXPECT_STREQ(e.what(), "stato del tagliatore non valido");
  }
}

TEST(TagliaTrattiTest, DamagedSavedStateIsRefused) {
  // Besides missing fields and wrong types, the cases hold numbers outside 32 unsigned bits: -1 is
  // below the range, and 4294967296 is 2^32, one above the largest value.
  for (const char* testo : {"", "[]", "{\"inizio\":1}", "{\"inizio\":1,\"livelli\":[-1],\"voce\":[true],\"recenti\":[]}",
                            "{\"inizio\":\"1\",\"livelli\":[],\"voce\":[],\"recenti\":[]}",
                            "{\"inizio\":1,\"livelli\":[4294967296],\"voce\":[true],\"recenti\":[]}"})
    EXPECT_THROW(TagliaTratti::Stato::daJSON(testo), TagliaTratti::StatoNonValido) << testo;
  // The two optional positions may be absent: silenzioDa is left out here and must come back
  // empty, not as zero.
  const auto s = TagliaTratti::Stato::daJSON("{\"inizio\":4,\"livelli\":[0],\"voce\":[true],\"recenti\":[],\"primaVoce\":4}");
  EXPECT_EQ(s.primaVoce, 4);
  EXPECT_FALSE(s.silenzioDa);
}

TEST(TagliaTrattiTest, WindowWithoutSamplesIsRefused) {
  P p = P::dalVivo();
  p.campioniFinestra = 0;
  // The same bad window size is reported differently by the two constructors: as an invalid
  // argument for a new cutter, as an invalid state when restoring.
  EXPECT_THROW(TagliaTratti{p}, std::invalid_argument);
  EXPECT_THROW(TagliaTratti(TagliaTratti::Stato{}, p), TagliaTratti::StatoNonValido);
}
