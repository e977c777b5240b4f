// Key codes by character over hand-written layouts.
#include <gtest/gtest.h>

#include "Nucleo/Tasto/CodiceTasto.hpp"

namespace nucleo {
namespace {

using piattaforma::LayoutTastiera;
namespace CT = CodiceTasto;

// A layout where each listed key types a letter, the same with the shortcut modifier.
LayoutTastiera layout(std::initializer_list<std::pair<std::uint16_t, char32_t>> tasti,
                      std::initializer_list<std::pair<std::uint16_t, char32_t>> conComando = {}) {
  LayoutTastiera l;
  for (auto [c, ch] : tasti) l.imposta(c, false, ch);
  for (auto [c, ch] : tasti) l.imposta(c, true, ch);
  for (auto [c, ch] : conComando) l.imposta(c, true, ch);
  return l;
}

TEST(CodiceTasto, PosizioniANSI) {
  EXPECT_EQ(CT::posizioniANSI().size(), 26u);
  EXPECT_EQ(CT::posizioniANSI().at('A'), 0);
  EXPECT_EQ(CT::posizioniANSI().at('V'), 9);
  EXPECT_EQ(CT::posizioniANSI().at('C'), 8);
  EXPECT_EQ(CT::posizioniANSI().at('P'), 35);
  EXPECT_EQ(CT::posizioniANSI().at('M'), 46);
}

TEST(CodiceTasto, IlTastoPiuBassoCheScriveIlCarattere) {
  auto us = layout({{0, U'a'}, {8, U'c'}, {9, U'v'}});
  EXPECT_EQ(CT::codice("v", us, false), 9);
  EXPECT_EQ(CT::codice("C", us, false), 8);
  auto azerty = layout({{12, U'a'}, {0, U'q'}});
  EXPECT_EQ(CT::codice("a", azerty, false), 12);
  auto doppio = layout({{20, U'x'}, {7, U'x'}});
  EXPECT_EQ(CT::codice("x", doppio, false), 7);
  EXPECT_FALSE(CT::codice("", us, false));
  EXPECT_FALSE(CT::codice("z", us, false));
  // Italian: ò where the US layout has the semicolon, which Italian types with Shift only.
  auto it = layout({{41, U'ò'}, {43, U','}});
  EXPECT_EQ(CT::codice("ò", it, false), 41);
  EXPECT_EQ(CT::codice("Ò", it, false), 41);
  EXPECT_FALSE(CT::codice(";", it, false));
}

TEST(CodiceTasto, ConComandoVinceIlTastoDelComando) {
  // Plain state Dvorak-like ("v" on 47), shortcut state QWERTY ("v" on 9).
  LayoutTastiera l = layout({{47, U'v'}});
  l.imposta(47, true, U'.');
  l.imposta(9, true, U'v');
  EXPECT_EQ(CT::codice("v", l, true), 9);
  EXPECT_EQ(CT::codice("v", l, false), 47);
}

TEST(CodiceTasto, RiservaANSI) {
  auto cirillico = layout({{8, U'с'}, {9, U'м'}});
  EXPECT_EQ(CT::codiceComando("c", cirillico), 8);
  EXPECT_EQ(CT::codiceComando("v", std::nullopt), 9);
  EXPECT_EQ(CT::codicePerCarattere("P", false, std::nullopt), 35);
  EXPECT_EQ(CT::codicePerCarattere("p", false, cirillico), 35);
  EXPECT_FALSE(CT::codicePerCarattere("1", false, std::nullopt));
  EXPECT_EQ(CT::codicePerCarattere("a", false, layout({{12, U'a'}})), 12);
}

}  // namespace
}  // namespace nucleo
