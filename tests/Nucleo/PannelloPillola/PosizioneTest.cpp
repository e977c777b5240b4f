// Screen choice for floating panels, with bottom-left coordinates.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Nucleo/PannelloPillola/PosizionePillola.hpp"

using namespace nucleo;
namespace P = nucleo::PosizionePillola;

namespace {
// Two 1000 × 800 screens side by side.
const std::vector<Rettangolo> kAffiancati{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
// Screens of different heights: a gap above the shorter right one.
const std::vector<Rettangolo> kAltezzeDiverse{{0, 0, 1000, 800}, {1000, 0, 1000, 400}};

// In-memory desktop: a test sets the three fields and the overrides return them as they stand, so
// the choice depends on nothing outside the test.
struct DesktopFisso : Desktop {
  std::vector<Schermo> elenco;
  // Measured from the top left, unlike the screens' frames, so the code under test has to flip it;
  // empty means no active window.
  std::optional<Rettangolo> attiva;
  Punto mouse;
  std::vector<Schermo> schermi() const override { return elenco; }
  std::optional<Rettangolo> finestraAttiva() const override { return attiva; }
  Punto puntatore() const override { return mouse; }
};
}  // namespace

TEST(PosizionePillola, IndexOfTheScreen) {
  struct Caso {
    const char* nome;
    std::vector<Rettangolo> cornici;
    std::optional<Rettangolo> finestra;
    Punto mouse;
    // Zero-based position in cornici; empty only in the row without screens.
    std::optional<std::size_t> atteso;
  };
  // The rows rank the rules: largest overlap with the window, then the screen holding the mouse,
  // then the nearest one, with ties going to the earlier screen. In the first row the window spans
  // x 300 to 1300, so 700 × 500 lies on the left against 300 × 500 on the right. In the first gap
  // row the mouse is 50 above the right screen but 900 from the left one.
  const Caso casi[] = {
      {"70 % left wins wherever the mouse is", kAffiancati, Rettangolo{300, 100, 1000, 500}, {1500, 400}, 0},
      {"30 % left, 70 % right", kAffiancati, Rettangolo{700, 100, 1000, 500}, {10, 10}, 1},
      {"exact half: the first screen", kAffiancati, Rettangolo{500, 100, 1000, 500}, {1500, 400}, 0},
      {"no window: the screen under the mouse", kAffiancati, std::nullopt, {1500, 400}, 1},
      {"mouse on the shared edge: the right screen", kAffiancati, std::nullopt, {1000, 400}, 1},
      {"top edge is outside", kAffiancati, std::nullopt, {1500, 800}, 1},
      {"window off every screen: the mouse decides", kAffiancati, Rettangolo{5000, 5000, 300, 300}, {1200, 10}, 1},
      {"window touching only an edge: the mouse decides", kAffiancati, Rettangolo{2000, 0, 300, 300}, {10, 10}, 0},
      {"gap nearer to the right screen", kAltezzeDiverse, std::nullopt, {1900, 450}, 1},
      {"gap nearer to the left screen", kAltezzeDiverse, std::nullopt, {1010, 700}, 0},
      {"equal distances: the earlier screen", {{0, 0, 100, 100}, {200, 0, 100, 100}}, std::nullopt, {150, 50}, 0},
      {"one screen, everything outside it", {{0, 0, 1000, 800}}, Rettangolo{3000, 3000, 200, 200}, {-500, -500}, 0},
      {"no screens", {}, Rettangolo{0, 0, 200, 200}, {0, 0}, std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(P::indiceSchermo(c.finestra, c.cornici, c.mouse), c.atteso) << c.nome;
}

TEST(PosizionePillola, FlipsTopLeftBounds) {
  // Only y changes: 800 - 20 - 200 = 580, the distance from the screen's bottom to the rectangle's
  // lower edge.
  EXPECT_EQ(P::capovolta({10, 20, 300, 200}, 800), (Rettangolo{10, 580, 300, 200}));
}

TEST(PosizionePillola, ChoosesTheActiveWindowsScreenElseThePointersElseTheFirst) {
  DesktopFisso d;
  // With no screens the result is empty, so the list must be filled before the calls below
  // dereference it.
  EXPECT_FALSE(P::schermoScelto(d));
  d.elenco = {{"sinistro", kAffiancati[0], kAffiancati[0]}, {"destro", kAffiancati[1], kAffiancati[1]}};
  // The mouse stays on the left while the windows lie on the right, so the name returned tells
  // which of the two decided.
  d.mouse = {100, 100};
  d.attiva = Rettangolo{1100, 50, 400, 300};  // top-left coordinates: on the right screen
  EXPECT_EQ(P::schermoScelto(d)->nome, "destro");
  d.attiva = Rettangolo{1100, 50, 79, 300};  // too narrow to be a window the user works in
  EXPECT_EQ(P::schermoScelto(d)->nome, "sinistro");
  d.attiva = Rettangolo{1100, 50, 80, 59};
  EXPECT_EQ(P::schermoScelto(d)->nome, "sinistro");
  // Both minimums are inclusive: 80 × 60 counts, while a width of 79 or a height of 59 hands the
  // choice to the mouse.
  d.attiva = Rettangolo{1100, 50, 80, 60};
  EXPECT_EQ(P::schermoScelto(d)->nome, "destro");
  d.attiva.reset();
  // Outside both screens, and nearest to the left one, which is also the first.
  d.mouse = {-4000, 100};
  EXPECT_EQ(P::schermoScelto(d)->nome, "sinistro");
}

TEST(PosizionePillola, ActiveWindowIsFlippedWithThePrimaryHeight) {
  DesktopFisso d;
  d.attiva = Rettangolo{100, 0, 400, 300};  // at the top of an 800-point primary screen
  // The list of screens is empty here, so the height comes from the argument alone: 800 - 0 - 300
  // = 500.
  EXPECT_EQ(P::finestraInPrimoPiano(d, 800), (Rettangolo{100, 500, 400, 300}));
}
