// Where a window goes inside a screen's work area, frame included: moved in
// where it sticks out, shrunk where larger, centred on request.
#include <gtest/gtest.h>

#include "Velanto/AreaLavoro.hpp"

namespace {

TEST(AreaDiLavoro, AWindowAndItsFrameAreKeptInsideTheWorkArea) {
  const QRect area(0, 30, 1600, 970);  // a 1000-pixel screen under a 30-pixel panel
  const QMargins titolo(1, 24, 1, 1);
  struct Caso {
    const char* nome;
    QRect finestra;
    QMargins cornice;
    bool centra;
    QRect attesa;
  };
  const Caso casi[] = {
      {"inside: untouched", QRect(100, 200, 980, 680), titolo, false, QRect(100, 200, 980, 680)},
      {"bottom past the edge: moved up", QRect(100, 335, 980, 680), titolo, false, QRect(100, 30 + 970 - 1 - 680, 980, 680)},
      {"title above the top: moved down", QRect(100, 10, 980, 680), titolo, false, QRect(100, 30 + 24, 980, 680)},
      {"right of the screen: moved left", QRect(1200, 200, 980, 680), titolo, false, QRect(1600 - 1 - 980, 200, 980, 680)},
      {"taller than the area: shrunk to it", QRect(0, 0, 720, 1200), titolo, false, QRect(1, 30 + 24, 720, 970 - 25)},
      {"centred", QRect(0, 0, 980, 680), titolo, true, QRect(1 + (1600 - 982) / 2, 30 + 24 + (970 - 705) / 2, 980, 680)},
      {"no frame", QRect(0, 900, 800, 600), QMargins(), false, QRect(0, 400, 800, 600)},
  };
  for (const auto& c : casi) {
    const auto r = velanto::dentroAreaDiLavoro(c.finestra, c.cornice, area, c.centra);
    EXPECT_EQ(r, c.attesa) << c.nome;
    EXPECT_TRUE(area.contains(r.marginsAdded(c.cornice))) << c.nome;
  }
}

}  // namespace
