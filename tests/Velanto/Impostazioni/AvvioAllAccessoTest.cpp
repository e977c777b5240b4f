// The open-at-login switch's model: errors kept until the next attempt, the
// state always read back from the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Velanto/Impostazioni/AvvioAllAccesso.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace {

namespace fs = std::filesystem;
using velanto::AvvioAllAccesso;

TEST(AvvioAllAccesso, SwitchesTheEntryAndKeepsTheLastFailure) {
  const prova_basi::CartellaProvvisoria propria;
  const auto base = *propria;
  auto programma = base / "velanto";
  std::ofstream(programma) << "x";
  auto voce = base / "autostart" / "velanto.desktop";
  AvvioAllAccesso a(voce, programma);
  std::vector<std::string> cambiati;
  auto s = a.cambiato.collega([&](const std::string& n) { cambiati.push_back(n); });
  EXPECT_EQ(a.stato(), AvvioAllAccesso::Stato::nonRegistrato);
  EXPECT_EQ(a.leggiCampo("acceso"), false);

  a.scriviCampo("acceso", true);
  EXPECT_TRUE(fs::exists(voce));
  EXPECT_EQ(a.stato(), AvvioAllAccesso::Stato::attivo);
  EXPECT_EQ(a.leggiCampo("stato"), "attivo");
  EXPECT_EQ(cambiati, (std::vector<std::string>{"stato", "acceso"}));

  // Writing fails (a file where the autostart folder should be): the error is
  // shown and the switch shows what the entry says.
  a.imposta(false);
  fs::remove_all(voce.parent_path());
  std::ofstream(voce.parent_path()) << "x";
  a.imposta(true);
  ASSERT_TRUE(a.errore().has_value());
  EXPECT_FALSE(a.errore()->empty());
  EXPECT_FALSE(a.acceso());

  // The next attempt clears the old error first.
  fs::remove(voce.parent_path());
  a.imposta(true);
  EXPECT_EQ(a.errore(), std::nullopt);
  EXPECT_EQ(a.leggiCampo("errore"), nullptr);
  EXPECT_TRUE(a.acceso());
  a.imposta(false);
  EXPECT_FALSE(a.acceso());

  // A change made outside the application reaches it on refresh.
  std::ofstream(voce) << "[Desktop Entry]\nExec=x\n";
  a.aggiorna();
  EXPECT_TRUE(a.acceso());
}

}  // namespace
