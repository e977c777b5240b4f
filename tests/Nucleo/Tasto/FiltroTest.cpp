// The key filter: raw events to actions and the swallow decision, for each key choice.
#include <gtest/gtest.h>

#include "Nucleo/Tasto/FiltroTasto.hpp"

namespace nucleo {
namespace {

using cervello::ModoDettatura;
using A = AzioneTasto;
using R = FiltroTasto::Risultato;

constexpr FlagTasti FN = 0x800000, SHIFT = 0x20000, CTRL = 0x40000, OPT = 0x80000, CMD = 0x100000, CMD_D = 0x10,
                    CMD_S = 0x8;
constexpr std::uint16_t P = 35, B = 11, SHIFT_S = 56, CTRL_S = 59, OPT_S = 58, CMD_SX = 55;

R passa(std::vector<A> a = {}) { return {std::move(a), false}; }
R mangia(std::vector<A> a = {}) { return {std::move(a), true}; }

struct Banco {
  explicit Banco(SceltaTasto s, TastiModo modi = TastiModo::predefiniti(), bool emoji = true)
      : f(s, modi, {}, emoji, ProcessoreTasto::Soglie::predefinite()) {}
  R mod(std::uint16_t codice, FlagTasti flags) {
    return f.gestisci(EventoTap::modificatori(codice), flags, false, false, t);
  }
  R giu(std::uint16_t codice, bool ripetuto = false) {
    return f.gestisci(EventoTap::giu(codice), 0, ripetuto, false, t);
  }
  R su(std::uint16_t codice) { return f.gestisci(EventoTap::su(codice), 0, false, false, t); }
  R clic() { return f.gestisci(EventoTap::clic(), 0, false, false, t); }
  FiltroTasto f;
  double t = 100;
};

TEST(FiltroTasto, FnTenutoEsattamenteLaSogliaEUnaPressione) {
  Banco b(SceltaTasto::fn);
  EXPECT_EQ(b.mod(63, FN), passa({A::avvia()}));
  b.t += 0.2;
  EXPECT_EQ(b.mod(63, 0), passa({A::ferma()}));
}

TEST(FiltroTasto, DoppioToccoPoiLaPressioneSeguenteFerma) {
  Banco b(SceltaTasto::fn);
  EXPECT_EQ(b.mod(63, FN), passa({A::avvia()}));
  b.t += 0.1;
  EXPECT_EQ(b.mod(63, 0), passa({A::scarta()}));
  b.t += 0.3;
  EXPECT_EQ(b.mod(63, FN), passa({A::avvia()}));
  b.t += 0.1;
  EXPECT_EQ(b.mod(63, 0), passa({A::maniLibere()}));
  b.t += 3;
  EXPECT_EQ(b.mod(63, FN), passa({A::ferma()}));
  EXPECT_EQ(b.mod(63, 0), passa());
}

TEST(FiltroTasto, SpazioConFnVaInManiLibereEVieneMangiatoTutto) {
  Banco b(SceltaTasto::fn);
  b.mod(63, FN);
  EXPECT_EQ(b.giu(49), mangia({A::maniLibere()}));
  EXPECT_EQ(b.giu(49, true), mangia());
  EXPECT_EQ(b.su(49), mangia());
  b.t += 1;
  EXPECT_EQ(b.mod(63, 0), passa());
  EXPECT_TRUE(b.f.processore.inManiLibere());
}

TEST(FiltroTasto, SpazioGiaGiuPrimaDiFn) {
  Banco b(SceltaTasto::fn);
  EXPECT_EQ(b.giu(49), passa());
  EXPECT_EQ(b.mod(63, FN), passa({A::avvia(), A::maniLibere()}));
  EXPECT_EQ(b.giu(49, true), mangia());
  EXPECT_EQ(b.su(49), passa());
}

TEST(FiltroTasto, ComandoDestroConSpazioScartaELoSpazioPassa) {
  Banco b(SceltaTasto::comandoDestro);
  EXPECT_EQ(b.mod(54, CMD | CMD_D), passa({A::avvia()}));
  EXPECT_EQ(b.giu(49), passa({A::scarta()}));
  b.t += 1;
  EXPECT_EQ(b.mod(54, 0), passa());
}

TEST(FiltroTasto, ComandoDestroConAltriModificatori) {
  {
    Banco b(SceltaTasto::comandoDestro);
    b.mod(SHIFT_S, SHIFT);
    EXPECT_EQ(b.mod(54, SHIFT | CMD | CMD_D), passa());
  }
  {
    Banco b(SceltaTasto::comandoDestro);
    b.mod(54, CMD | CMD_D);
    EXPECT_EQ(b.mod(SHIFT_S, SHIFT | CMD | CMD_D), passa({A::modo(ModoDettatura::punteggiatura)}));
  }
  {
    Banco b(SceltaTasto::comandoDestro);
    b.mod(54, CMD | CMD_D);
    EXPECT_EQ(b.mod(CMD_SX, CMD | CMD_D | CMD_S), passa({A::scarta()}));
  }
}

TEST(FiltroTasto, ControlloOpzioneConComandoGiaGiuNonParte) {
  Banco b(SceltaTasto::controlloOpzione);
  b.mod(CMD_SX, CMD | CMD_S);
  b.mod(CTRL_S, CMD | CMD_S | CTRL);
  EXPECT_EQ(b.mod(OPT_S, CMD | CMD_S | CTRL | OPT), passa());
  EXPECT_EQ(b.mod(CMD_SX, CTRL | OPT), passa());
  EXPECT_FALSE(b.f.processore.attivo());
}

TEST(FiltroTasto, ControlloOpzioneInsiemeParteEUnClicScarta) {
  Banco b(SceltaTasto::controlloOpzione);
  EXPECT_EQ(b.mod(CTRL_S, CTRL), passa());
  EXPECT_EQ(b.mod(OPT_S, CTRL | OPT), passa({A::avvia()}));
  EXPECT_EQ(b.clic(), passa({A::scarta()}));
  EXPECT_EQ(b.mod(OPT_S, CTRL), passa());
}

TEST(FiltroTasto, UnClicConFnNonConta) {
  Banco b(SceltaTasto::fn);
  b.mod(63, FN);
  EXPECT_EQ(b.clic(), passa());
  EXPECT_TRUE(b.f.processore.attivo());
}

TEST(FiltroTasto, FnConModificatoriDiModoGiaGiu) {
  TastiModo modi{TastoModo::controllo(), TastoModo::maiuscole()};
  {
    Banco b(SceltaTasto::fn, modi);
    b.mod(CTRL_S, CTRL);
    EXPECT_EQ(b.mod(63, CTRL | FN), passa({A::avvia(), A::modo(ModoDettatura::prompt)}));
  }
  {
    Banco b(SceltaTasto::fn, modi);
    b.mod(CTRL_S, CTRL);
    b.mod(SHIFT_S, CTRL | SHIFT);
    EXPECT_EQ(b.mod(63, CTRL | SHIFT | FN), passa({A::avvia(), A::modo(ModoDettatura::punteggiatura)}));
  }
  {
    // Both down with no record of which came last (the filter started meanwhile).
    Banco b(SceltaTasto::fn, modi);
    b.f.risincronizza(CTRL | SHIFT, b.t);
    EXPECT_EQ(b.mod(63, CTRL | SHIFT | FN), passa({A::avvia(), A::modo(ModoDettatura::prompt)}));
  }
}

TEST(FiltroTasto, UnAltroModificatoreConFnNonCambiaNulla) {
  Banco b(SceltaTasto::fn, {TastoModo::lettera('P'), TastoModo::lettera('B')});
  b.mod(63, FN);
  EXPECT_EQ(b.mod(OPT_S, FN | OPT), passa());
  EXPECT_TRUE(b.f.processore.attivo());
}

TEST(FiltroTasto, EscPassaARiposoEVieneMangiatoDuranteLeManiLibere) {
  Banco b(SceltaTasto::fn);
  EXPECT_EQ(b.giu(53), passa());
  EXPECT_EQ(b.su(53), passa());
  b.mod(63, FN);
  b.giu(49);
  b.su(49);
  b.mod(63, 0);
  EXPECT_EQ(b.giu(53), mangia({A::annulla()}));
  EXPECT_EQ(b.giu(53, true), mangia());
  EXPECT_EQ(b.su(53), mangia());
}

TEST(FiltroTasto, LetteraDiModoTenendoVieneMangiataInManiLibereNo) {
  Banco b(SceltaTasto::fn, {TastoModo::lettera('P'), TastoModo::lettera('B')});
  b.mod(63, FN);
  EXPECT_EQ(b.giu(P), mangia({A::modo(ModoDettatura::prompt)}));
  EXPECT_EQ(b.giu(P, true), mangia());
  EXPECT_EQ(b.su(P), mangia());
  EXPECT_EQ(b.giu(B), mangia({A::modo(ModoDettatura::punteggiatura)}));
  b.su(B);
  b.giu(49);  // hands-free
  b.su(49);
  EXPECT_EQ(b.giu(P), passa());
  EXPECT_EQ(b.su(P), passa());
}

TEST(FiltroTasto, SelettoreEmoji) {
  Banco blocca(SceltaTasto::fn);
  EXPECT_EQ(blocca.giu(179), mangia());
  Banco lascia(SceltaTasto::fn, TastiModo::predefiniti(), false);
  lascia.mod(63, FN);
  EXPECT_EQ(lascia.giu(179), passa());
  EXPECT_TRUE(lascia.f.processore.attivo());
}

TEST(FiltroTasto, EventoNostroPassaSenzaToccareNulla) {
  Banco b(SceltaTasto::fn);
  b.mod(63, FN);
  EXPECT_EQ(b.f.gestisci(EventoTap::giu(9), CTRL | FN, false, true, b.t), passa());
  EXPECT_EQ(b.f.gestisci(EventoTap::giu(53), CTRL | FN, false, true, b.t), passa());
  EXPECT_TRUE(b.f.mangiati.empty());
  EXPECT_TRUE(b.f.processore.attivo());
}

TEST(FiltroTasto, UnAltroTastoTenendoScartaEPassa) {
  Banco b(SceltaTasto::fn);
  b.mod(63, FN);
  EXPECT_EQ(b.giu(8), passa({A::scarta()}));
  EXPECT_EQ(b.mod(63, 0), passa());
}

TEST(FiltroTasto, RisincronizzaRilasciaIlTastoPerso) {
  Banco tenuto(SceltaTasto::fn);
  tenuto.mod(63, FN);
  EXPECT_EQ(tenuto.f.risincronizza(0, tenuto.t + 1), std::vector<A>{A::ferma()});
  Banco breve(SceltaTasto::fn);
  breve.mod(63, FN);
  EXPECT_EQ(breve.f.risincronizza(0, breve.t + 0.05), std::vector<A>{A::scarta()});
  Banco ancoraGiu(SceltaTasto::fn);
  ancoraGiu.mod(63, FN);
  EXPECT_TRUE(ancoraGiu.f.risincronizza(FN, ancoraGiu.t + 1).empty());
}

TEST(FiltroTasto, RisincronizzaLasciaRipeteremaNonRilasciare) {
  Banco b(SceltaTasto::fn);
  b.mod(63, FN);
  b.giu(49);  // swallowed
  b.f.risincronizza(FN, b.t);
  EXPECT_EQ(b.giu(49, true), mangia());
  EXPECT_EQ(b.su(49), passa());
}

TEST(FiltroTasto, ImpostaModiTieneLaPressione) {
  Banco b(SceltaTasto::fn);
  b.mod(63, FN);
  b.f.impostaModi({TastoModo::lettera('B'), TastoModo::maiuscole()}, {{"B", 40}});
  EXPECT_EQ(b.giu(40), mangia({A::modo(ModoDettatura::prompt)}));
  EXPECT_TRUE(b.f.processore.attivo());
}

TEST(FiltroTasto, LettereDaiCodiciOppureDallaTabellaANSI) {
  FiltroTasto f(SceltaTasto::fn, {TastoModo::lettera('P'), TastoModo::lettera('B')}, {{"P", 3}}, true, {});
  EXPECT_EQ(f.lettere,
            (std::map<std::uint16_t, ModoDettatura>{{3, ModoDettatura::prompt}, {B, ModoDettatura::punteggiatura}}));
  // Two letters on one code: the prompt wins.
  FiltroTasto g(SceltaTasto::fn, {TastoModo::lettera('P'), TastoModo::lettera('B')}, {{"P", 3}, {"B", 3}}, true, {});
  EXPECT_EQ(g.lettere, (std::map<std::uint16_t, ModoDettatura>{{3, ModoDettatura::prompt}}));
}

TEST(FiltroTasto, TastiDaPrendereSeguonoLoStato) {
  Banco b(SceltaTasto::fn);
  EXPECT_TRUE(b.f.tastiDaPrendere().empty());
  b.mod(63, FN);
  EXPECT_EQ(b.f.tastiDaPrendere(), (std::set<std::uint16_t>{49, 53, P}));
  b.giu(49);
  EXPECT_EQ(b.f.tastiDaPrendere(), (std::set<std::uint16_t>{49, 53}));
  b.su(49);
  b.mod(63, 0);
  EXPECT_EQ(b.f.tastiDaPrendere(), (std::set<std::uint16_t>{53}));
  b.giu(53);
  EXPECT_TRUE(b.f.tastiDaPrendere().empty());

  Banco c(SceltaTasto::comandoDestro);
  c.mod(54, CMD | CMD_D);
  EXPECT_EQ(c.f.tastiDaPrendere(), (std::set<std::uint16_t>{53, P}));
}

}  // namespace
}  // namespace nucleo
