// The recorder panel's and the translation window's decisions on plain values:
// the elapsed time, the panel's place and width, the meter's bars, the
// speakers' tints, what a translation cell shows and the text-size steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Velanto/Riunioni/Riquadro.hpp"
#include "Velanto/Riunioni/Traduzione.hpp"

using namespace velanto;
using riquadro::Cornice;

// Calls the free functions of riquadro and traduzione directly on literal values, with no window,
// event loop or stored settings. Most tests walk a table of cases and put the row's name or input
// in the failure message, so a failing row can be found without a debugger. Each test builds its
// own screens, meeting and columns, so the order in which they run does not matter. Panel frames
// give the lower-left corner and y grows upwards, while the meter's bars are measured from the
// top. The expected numbers spell out the margins, so changing a margin in the code means changing
// them here.
TEST(Riquadro, ElapsedTimeText) {
  // Seconds are cut, not rounded: 3599.99 stays 59:59. Hours appear only from 3600 and are not
  // padded, as in 36061 = 10 * 3600 + 60 + 1, shown as 10:01:01. Negative, NaN and infinite input
  // all give 00:00.
  struct Caso {
    double secondi;
    const char* testo;
  } casi[] = {{0, "00:00"},
              {59.9, "00:59"},
              {60, "01:00"},
              {3599, "59:59"},
              {3599.99, "59:59"},
              {3600, "1:00:00"},
              {36061, "10:01:01"},
              {-5, "00:00"},
              {std::nan(""), "00:00"},
              {std::numeric_limits<double>::infinity(), "00:00"}};
  for (const auto& c : casi) EXPECT_EQ(riquadro::formattaTempoRegistrazione(c.secondi), c.testo) << c.secondi;
}

// The remembered pair is the panel's top-right corner, so {600, 500} gives x = 600 - 64 = 536 and
// y = 500 - 360 = 140. A corner slightly off a screen is still accepted and the panel moved
// inside; one further out counts only if another screen holds it. Corner 1305 on the second screen
// would put x at 1241, so it moves to that screen's left margin, 1284.
TEST(Riquadro, InitialPlaceFromTheRememberedCornerOrTheTopRight) {
  const Cornice v{0, 0, 1280, 800};
  const Cornice altro{1280, 0, 1000, 700};
  const double w = 64, h = 360;
  struct Caso {
    const char* nome;
    nlohmann::json angolo;
    std::vector<Cornice> schermi;
    Cornice atteso;
  } casi[] = {
      {"a corner inside", {600, 500}, {v}, {536, 140, w, h}},
      {"15 pt beyond the right edge: moved back 4 pt inside", {1295, 500}, {v}, {1280 - 4 - w, 140, w, h}},
      {"25 pt beyond it: the default", {1305, 500}, {v}, {1280 - w - 12, 800 - h - 8, w, h}},
      {"25 pt beyond the first screen is on the second", {1305, 500}, {v, altro}, {1280 + 4, 140, w, h}},
      {"three numbers: the default", {600, 500, 1}, {v}, {1280 - w - 12, 800 - h - 8, w, h}},
      {"a text element: the default", {600, "500"}, {v}, {1280 - w - 12, 800 - h - 8, w, h}},
      {"nothing stored: the default", nlohmann::json(), {v}, {1280 - w - 12, 800 - h - 8, w, h}},
      {"no screen at all", nlohmann::json(), {}, {1440 - w - 12, 900 - h - 8, w, h}},
  };
  for (const auto& c : casi) {
    // With no screen there is no chosen one either, and the expected place then comes from an
    // assumed area of 1440 by 900.
    const std::optional<Cornice> scelto = c.schermi.empty() ? std::nullopt : std::optional(c.schermi.front());
    EXPECT_EQ(riquadro::posizioneIniziale(w, h, c.angolo, c.schermi, scelto), c.atteso) << c.nome;
  }
}

// The default panel spans x 1204 to 1268 and y 432 to 792, so an icon at {1240, 776} would be
// covered; the panel drops until its top is 8 below the icon, at y = 776 - 8 - 360 = 408. The last
// row gives the same overlap through a remembered corner, and there the panel does not move.
TEST(Riquadro, TheInitialPlaceLeavesTheTrayIconInSight) {
  const Cornice v{0, 0, 1280, 800};
  const double w = 64, h = 360;
  const Cornice inAlto{1280 - w - 12, 800 - h - 8, w, h};
  struct Caso {
    const char* nome;
    std::optional<Cornice> icona;
    nlohmann::json angolo;
    Cornice atteso;
  } casi[] = {
      {"an icon in the top-right corner: the panel goes below it",
       Cornice{1240, 776, 24, 24},
       nlohmann::json(),
       {1280 - w - 12, 776 - 8 - h, w, h}},
      {"an icon low on the right, under the panel: the panel goes above it",
       Cornice{1240, 400, 24, 24},
       nlohmann::json(),
       {1280 - w - 12, 424 + 8, w, h}},
      {"an icon elsewhere on the top bar: the top right", Cornice{600, 776, 24, 24}, nlohmann::json(), inAlto},
      {"no icon known: the top right", std::nullopt, nlohmann::json(), inAlto},
      {"an icon of no size: the top right", Cornice{1240, 776, 0, 0}, nlohmann::json(), inAlto},
      {"a remembered corner is the user's choice", Cornice{1240, 776, 24, 24}, {1268, 792}, {1268 - w, 792 - h, w, h}},
  };
  for (const auto& c : casi)
    EXPECT_EQ(riquadro::posizioneIniziale(w, h, c.angolo, {v}, v, c.icona), c.atteso) << c.nome;
}

// The right and top limits win over the left and bottom ones. A width of 400 on a 300 wide screen
// gives x = 300 - 400 - 4 = -104, so the excess hangs out on the left, and likewise at the bottom.
TEST(Riquadro, ClampingKeepsTheRightAndTopMarginsWhenTooBig) {
  const Cornice v{0, 0, 300, 200};
  EXPECT_EQ(riquadro::dentroSchermo({-50, -50, 100, 100}, v), (Cornice{4, 4, 100, 100}));
  EXPECT_EQ(riquadro::dentroSchermo({250, 150, 100, 100}, v), (Cornice{196, 96, 100, 100}));
  EXPECT_EQ(riquadro::dentroSchermo({0, 0, 400, 300}, v), (Cornice{300 - 400 - 4, 200 - 300 - 4, 400, 300}));
}

TEST(Riquadro, OpeningThePaneGrowsLeftwardsAndStaysInside) {
  const Cornice v{0, 0, 1280, 800};
  // Far from the edge the right edge stays.
  EXPECT_EQ(riquadro::allargata({1000, 100, 64, 360}, true, v), (Cornice{704, 100, 360, 360}));
  // Closing is the exact inverse when nothing was clamped: the right edge stays at 704 + 360 =
  // 1064, so x = 1064 - 64 = 1000.
  EXPECT_EQ(riquadro::allargata({704, 100, 360, 360}, false, v), (Cornice{1000, 100, 64, 360}));
  // Near the left edge it is pushed right to 4 pt inside.
  EXPECT_EQ(riquadro::allargata({10, 100, 64, 360}, true, v), (Cornice{4, 100, 360, 360}));
  // The corner to remember is top right, 4 + 360 and 100 + 360, the same form posizioneIniziale
  // takes back.
  EXPECT_EQ(riquadro::angoloDi({4, 100, 360, 360}), nlohmann::json::array({364.0, 460.0}));
}

TEST(Riquadro, MeterBars) {
  // A 54 pt meter: steps of 6, bars 4 thick, newest at the bottom.
  std::vector<float> livelli{1.0f, 0.5f, 0, 0, 0, 0, 0, 0, 0.0f};
  // 54 / 6 gives nine bars. Bar i sits at y = 54 - 6 * (i + 1) + 1, from 49 for the first down to
  // 1 for the last, and is centred: a level of 0.5 is 11 wide, so x = (22 - 11) / 2 = 5.5. Opacity
  // falls from 0.9 to 0.34 as the levels get older.
  auto b = riquadro::barreOnda(livelli, false, 22, 54);
  ASSERT_EQ(b.size(), 9u);
  EXPECT_DOUBLE_EQ(b[0].w, 22);  // a level of 1 fills the width
  EXPECT_DOUBLE_EQ(b[0].x, 0);
  EXPECT_DOUBLE_EQ(b[0].y, 54 - 6 + 1);
  EXPECT_DOUBLE_EQ(b[0].h, 4);
  EXPECT_DOUBLE_EQ(b[0].opacita, 0.9);
  EXPECT_DOUBLE_EQ(b[1].w, 11);
  EXPECT_DOUBLE_EQ(b[1].x, 5.5);
  EXPECT_DOUBLE_EQ(b[8].y, 1);
  EXPECT_NEAR(b[8].opacita, 0.34, 1e-9);
  for (int i = 2; i < 9; ++i) EXPECT_DOUBLE_EQ(b[std::size_t(i)].w, 3) << "silence draws 3 pt";
  // Paused: every bar at its minimum, centred.
  for (const auto& x : riquadro::barreOnda(livelli, true, 22, 54)) {
    EXPECT_DOUBLE_EQ(x.w, 3);
    EXPECT_DOUBLE_EQ(x.x, 9.5);
  }
  EXPECT_TRUE(riquadro::barreOnda({}, false, 22, 54).empty());
}

// The segment's voce is an index into r.voci, and the tint comes from the number stored there, not
// from the index. Numbers 1 and 2 both give tint 0, then 3 gives 1, 7 gives 5 and 8 wraps round to
// 0. A voice without a number, an index of 6 (one past the end), a negative index and no index all
// give no tint.
TEST(Riquadro, SpeakerTintByVoiceNumberElseNone) {
  cervello::Riunione r;
  r.voci = std::vector<cervello::VoceRiunione>{
      {cervello::Canale::altri, false, 1, std::nullopt}, {cervello::Canale::altri, false, 2, std::nullopt},
      {cervello::Canale::altri, false, 3, std::nullopt}, {cervello::Canale::altri, false, 7, std::nullopt},
      {cervello::Canale::altri, false, 8, std::nullopt}, {cervello::Canale::altri, false, std::nullopt, std::nullopt}};
  struct Caso {
    std::optional<int> voce;
    std::optional<int> tinta;
  } casi[] = {{0, 0},
              {1, 0},
              {2, 1},
              {3, 5},
              {4, 0},
              {5, std::nullopt},
              {6, std::nullopt},
              {-1, std::nullopt},
              {std::nullopt, std::nullopt}};
  for (const auto& c : casi) {
    cervello::SegmentoRiunione s;
    s.voce = c.voce;
    EXPECT_EQ(riquadro::tintaVoce(r, s), c.tinta) << c.voce.value_or(-99);
  }
  cervello::SegmentoRiunione s;
  s.voce = 0;
  r.voci.reset();
  EXPECT_EQ(riquadro::tintaVoce(r, s), std::nullopt) << "no list of voices";
}

namespace {
// An empty map leaves traduzioni unset, so "no translations" reaches the code as an absent value
// and not as an empty map.
cervello::SegmentoRiunione segmento(std::optional<std::string> lingua, std::map<std::string, std::string> t = {},
                                    std::string testo = "ciao a tutti") {
  cervello::SegmentoRiunione s;
  s.testo = std::move(testo);
  s.lingua = std::move(lingua);
  if (!t.empty()) s.traduzioni = std::move(t);
  return s;
}
}  // namespace

TEST(Traduzione, CellText) {
  using traduzione::Tono;
  const std::vector<std::string> colonne{"it", "en", "de"};
  cervello::Riunione r;
  // The indices in the cases below point into these three segments: 0 and 2 have English, 1 has no
  // translation, and 2 has an empty German entry. So parts {0, 2} are complete for "en", while {0,
  // 1} add the trailing "…" and the secondary tone.
  r.segmenti = {segmento("it", {{"en", "hi all"}}, "ciao"), segmento("it", {}, "a tutti"),
                segmento("it", {{"en", "x"}, {"de", ""}}, "ecco")};
  struct Caso {
    const char* nome;
    cervello::SegmentoRiunione s;
    std::vector<int> indici;
    std::string colonna;
    traduzione::Cella attesa;
  } casi[] = {
      {"spoken in the column's language", segmento("it"), {}, "it", {"ciao a tutti", Tono::primario, false}},
      {"translated, no parts", segmento("it", {{"en", "hello"}}), {}, "en", {"hello", Tono::primario, false}},
      {"translated, every part has the column",
       segmento("it", {{"en", "hi"}}),
       {0, 2},
       "en",
       {"hi", Tono::primario, false}},
      {"translated, a part lacks it", segmento("it", {{"en", "hi"}}), {0, 1}, "en", {"hi …", Tono::secondario, false}},
      {"an empty entry counts as present",
       segmento("it", {{"de", "hallo"}}),
       {2},
       "de",
       {"hallo", Tono::primario, false}},
      {"a part outside the segments", segmento("it", {{"en", "hi"}}), {7}, "en", {"hi …", Tono::secondario, false}},
      {"missing, language not a column, first column",
       segmento("fr"),
       {},
       "it",
       {"ciao a tutti", Tono::secondario, true}},
      {"missing, language not a column, other column", segmento("fr"), {}, "en", {"…", Tono::terziario, false}},
      {"missing, no language, first column",
       segmento(std::nullopt),
       {},
       "it",
       {"ciao a tutti", Tono::secondario, true}},
      {"missing, language is a column", segmento("de"), {}, "it", {"…", Tono::terziario, false}},
  };
  for (const auto& c : casi) {
    cervello::RigaTrascrizione riga{c.s, c.indici, false};
    EXPECT_EQ(traduzione::testoCella(r, riga, c.colonna, colonne), c.attesa) << c.nome;
  }
}

// Steps are of 2 within 12 to 34, and each direction checks only its own limit: 13 goes down to 12
// and 33 up to 34, but 40 steps down to 38 and 5 steps up to 7.
TEST(Traduzione, TextSizeSteps) {
  struct Caso {
    double da, piccolo, grande;
  } casi[] = {{17, 15, 19}, {13, 12, 15}, {12, 12, 14}, {33, 31, 34}, {34, 32, 34}, {40, 38, 34}, {5, 12, 7}};
  for (const auto& c : casi) {
    EXPECT_EQ(traduzione::piuPiccolo(c.da), c.piccolo) << c.da;
    EXPECT_EQ(traduzione::piuGrande(c.da), c.grande) << c.da;
  }
}

// An unknown or absent language falls back to column 0, but with no columns there is no index to
// return, hence nullopt.
TEST(Traduzione, SourceColumnOfAPhraseAndFreeCodes) {
  const std::vector<std::string> colonne{"it", "en"};
  EXPECT_EQ(traduzione::colonnaSorgente("en", colonne), 1u);
  EXPECT_EQ(traduzione::colonnaSorgente("fr", colonne), 0u);
  EXPECT_EQ(traduzione::colonnaSorgente(std::nullopt, colonne), 0u);
  EXPECT_EQ(traduzione::colonnaSorgente("it", {}), std::nullopt);
  const auto liberi = traduzione::codiciLiberi(colonne);
  EXPECT_EQ(liberi.size(), 50u);
  for (const auto& c : colonne) EXPECT_EQ(std::count(liberi.begin(), liberi.end(), c), 0) << c;
}

// The detected language is kept in lingua and the chosen one in fissata, under the "altri" key;
// fissata wins while both are set.
TEST(Traduzione, OthersLanguageFixedBeforeDetected) {
  cervello::Riunione r;
  EXPECT_EQ(traduzione::linguaAltri(r), std::nullopt);
  r.lingueCanali = std::map<std::string, cervello::LinguaCanale>{};
  cervello::LinguaCanale l;
  l.lingua = "en";
  (*r.lingueCanali)["altri"] = l;
  EXPECT_EQ(traduzione::linguaAltri(r), "en");
  (*r.lingueCanali)["altri"].fissata = "de";
  EXPECT_EQ(traduzione::linguaAltri(r), "de");
}
