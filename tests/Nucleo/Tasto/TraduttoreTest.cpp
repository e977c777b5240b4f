// From PC keys held and released to the filter's events and flags, per key choice.
#include <gtest/gtest.h>

#include "Nucleo/Tasto/TraduttoreTasti.hpp"

namespace nucleo {
namespace {

using Fisico = TastoFisico;
constexpr std::uint16_t CTRL_D = 62, kCtrlSTraduttore = 59, ALT_GR = 61, ALT = 58, SUPER = 55, SUPER_D = 54, kShiftTraduttore = 56;

Fisico giu(std::uint16_t c, bool rip = false) { return {Fisico::Tipo::giu, c, rip}; }
Fisico su(std::uint16_t c) { return {Fisico::Tipo::su, c, false}; }

struct Caso {
  SceltaTasto scelta;
  std::uint16_t tasto;
  std::uint16_t codiceAtteso;
  FlagTasti flagAttesi;
};

class Modificatori : public ::testing::TestWithParam<Caso> {};

TEST_P(Modificatori, SonoServitiSecondoLaScelta) {
  const auto& c = GetParam();
  TraduttoreTasti t(c.scelta);
  auto r = t.traduci(giu(c.tasto));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->evento.tipo, EventoTap::Tipo::modificatori);
  EXPECT_EQ(r->evento.codice, c.codiceAtteso);
  EXPECT_EQ(r->flags, c.flagAttesi);
  auto rilascio = t.traduci(su(c.tasto));
  ASSERT_TRUE(rilascio);
  EXPECT_EQ(rilascio->evento.codice, c.codiceAtteso);
  EXPECT_EQ(rilascio->flags, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, Modificatori,
    ::testing::Values(Caso{SceltaTasto::fn, CTRL_D, 63, flag::fn},
                      Caso{SceltaTasto::fn, kCtrlSTraduttore, kCtrlSTraduttore, flag::controllo},
                      Caso{SceltaTasto::fn, ALT_GR, ALT_GR, flag::opzione},
                      Caso{SceltaTasto::comandoDestro, ALT_GR, 54, flag::comando | flag::comandoDestro},
                      Caso{SceltaTasto::comandoDestro, CTRL_D, CTRL_D, flag::controllo},
                      Caso{SceltaTasto::comandoDestro, SUPER_D, SUPER, flag::comando | flag::comandoSinistro},
                      Caso{SceltaTasto::comandoDestro, ALT, ALT, flag::opzione},
                      Caso{SceltaTasto::controlloOpzione, CTRL_D, CTRL_D, flag::controllo},
                      Caso{SceltaTasto::controlloOpzione, ALT_GR, ALT_GR, flag::opzione},
                      Caso{SceltaTasto::controlloOpzione, SUPER, SUPER, flag::comando | flag::comandoSinistro}));

TEST(TraduttoreTasti, IFlagSonoQuelliDeiTastiTenuti) {
  TraduttoreTasti t(SceltaTasto::fn);
  t.traduci(giu(kShiftTraduttore));
  auto r = t.traduci(giu(CTRL_D));
  EXPECT_EQ(r->flags, flag::maiuscole | flag::fn);
  auto lettera = t.traduci(giu(35));
  EXPECT_EQ(lettera->evento.tipo, EventoTap::Tipo::giu);
  EXPECT_EQ(lettera->flags, flag::maiuscole | flag::fn);
  t.traduci(su(kShiftTraduttore));
  EXPECT_EQ(t.flags(), flag::fn);
}

TEST(TraduttoreTasti, RipetizioniDeiTasti) {
  TraduttoreTasti t(SceltaTasto::fn);
  EXPECT_FALSE(t.traduci(giu(49))->autoripetuto);
  EXPECT_TRUE(t.traduci(giu(49))->autoripetuto);        // a second press without release
  EXPECT_TRUE(t.traduci(giu(53, true))->autoripetuto);  // marked by the server
  t.traduci(giu(CTRL_D));
  EXPECT_FALSE(t.traduci(giu(CTRL_D)));  // a modifier's own repeat is not an event
  auto c = t.traduci(Fisico{Fisico::Tipo::clic});
  EXPECT_EQ(c->evento.tipo, EventoTap::Tipo::clic);
}

TEST(TraduttoreTasti, RisincronizzaDaITastiVeri) {
  TraduttoreTasti t(SceltaTasto::fn);
  t.traduci(giu(CTRL_D));
  EXPECT_EQ(t.risincronizza({kShiftTraduttore, 35}), flag::maiuscole);
  EXPECT_EQ(t.premuti(), (std::set<std::uint16_t>{kShiftTraduttore, 35}));
}

}  // namespace
}  // namespace nucleo
