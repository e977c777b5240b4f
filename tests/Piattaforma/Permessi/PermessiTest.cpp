// The permission model on readings of our own: what is granted, what the user is
// told to do, and that an unchanged system notifies nobody.
#include <gtest/gtest.h>

#include "Piattaforma/Permessi/Permessi.hpp"

namespace piattaforma {
namespace {

using M = Permessi::Microfono;
using D = Permessi::Display;

TEST(Permessi, TabellaDelleLetture) {
  struct Caso {
    M m;
    D d;
    bool bus;
    Permessi::Stato microfono;
    bool tasto;
    const char* rimedioMicrofono;  // a piece of the text; "" for none
    const char* rimedioTasto;
    bool manca;
  };
  const Caso casi[] = {
      {M::pronto, D::pronto, true, Permessi::Stato::concesso, true, "", "", false},
      {M::nessunServer, D::pronto, true, Permessi::Stato::negato, true, "non è raggiungibile", "", true},
      {M::nessunaSorgente, D::pronto, true, Permessi::Stato::negato, true, "nessun microfono", "", true},
      {M::soloMonitor, D::pronto, true, Permessi::Stato::negato, true, "solo i monitor delle uscite", "", true},
      {M::pronto, D::nessunDisplay, true, Permessi::Stato::concesso, false, "", "display X11", true},
      {M::pronto, D::mancaXTest, true, Permessi::Stato::concesso, false, "", "XTest", true},
      {M::pronto, D::mancaXInput2, true, Permessi::Stato::concesso, false, "", "XInput2", true},
      // Without the accessibility bus nothing dictation needs is missing: a warning only.
      {M::pronto, D::pronto, false, Permessi::Stato::concesso, true, "", "", false},
  };
  for (const auto& c : casi) {
    Permessi p({[&] { return c.m; }, [&] { return c.d; }, [&] { return c.bus; }});
    EXPECT_EQ(p.microfono.valore(), c.microfono);
    EXPECT_EQ(p.accessibilita.valore(), c.tasto);
    EXPECT_EQ(p.busAccessibilita.valore(), c.bus);
    EXPECT_EQ(p.mancaQualcosa(), c.manca);
    EXPECT_EQ(p.rimedioMicrofono.valore().empty(), std::string(c.rimedioMicrofono).empty());
    EXPECT_NE(p.rimedioMicrofono.valore().find(c.rimedioMicrofono), std::string::npos) << c.rimedioMicrofono;
    EXPECT_EQ(p.rimedioTasto.valore().empty(), std::string(c.rimedioTasto).empty());
    EXPECT_NE(p.rimedioTasto.valore().find(c.rimedioTasto), std::string::npos) << c.rimedioTasto;
    EXPECT_EQ(p.avvisoAccessibilita.valore().empty(), c.bus);
  }
}

TEST(Permessi, SoloICambiamentiVeriNotificano) {
  M m = M::pronto;
  Permessi p({[&] { return m; }, [] { return D::pronto; }, [] { return true; }});
  int avvisi = 0;
  auto s1 = p.microfono.osserva([&](const Permessi::Stato&) { ++avvisi; });
  auto s2 = p.rimedioMicrofono.osserva([&](const std::string&) { ++avvisi; });
  p.aggiorna();
  EXPECT_EQ(avvisi, 0);
  m = M::nessunServer;
  p.aggiorna();
  EXPECT_EQ(avvisi, 2);
  p.aggiorna();
  EXPECT_EQ(avvisi, 2);
  m = M::nessunaSorgente;
  p.aggiorna();
  EXPECT_EQ(avvisi, 3);  // still refused; only the remedy changed
}

}  // namespace
}  // namespace piattaforma
