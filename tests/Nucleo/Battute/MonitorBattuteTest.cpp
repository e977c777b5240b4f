// The keystroke tally over a scripted key monitor, on the virtual clock.
#include <gtest/gtest.h>

#include <map>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Battute/MonitorBattute.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;

class MonitorScritto : public piattaforma::MonitorTasti {
 public:
  bool disponibile = true;
  int installati = 0, rimossi = 0;
  std::map<Gettone, std::function<void(const piattaforma::TastoPremuto&)>> gestori;

  std::optional<Gettone> installa(std::function<void(const piattaforma::TastoPremuto&)> g) override {
    if (!disponibile) return std::nullopt;
    ++installati;
    gestori[static_cast<Gettone>(installati)] = std::move(g);
    return static_cast<Gettone>(installati);
  }
  void rimuovi(Gettone g) override {
    ++rimossi;
    gestori.erase(g);
  }
  void premi(std::uint16_t codice, bool daXTest = false) {
    piattaforma::TastoPremuto t{codice, daXTest, fondamenta::orologioAvvio().adesso()};
    for (auto& [_, g] : gestori) g(t);
  }
};

struct Tally : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<MonitorScritto> piattaforma = std::make_shared<MonitorScritto>();
};

TEST_F(Tally, CountsPressesButNotReturnAndKeepsTheLastInstant) {
  MonitorBattute m(piattaforma);
  EXPECT_EQ(m.battute(), Battute{});
  m.avvia();
  EXPECT_EQ(m.battute(), Battute{});
  piattaforma->premi(0);  // A
  amb.avanza(100ms);
  piattaforma->premi(51);  // Delete
  amb.avanza(100ms);
  piattaforma->premi(123);  // left arrow
  const auto terza = amb.adesso();
  amb.avanza(100ms);
  piattaforma->premi(36);  // Return
  piattaforma->premi(76);  // Enter on the keypad
  EXPECT_EQ(m.battute(), (Battute{3, terza}));
  m.ferma();
}

TEST_F(Tally, OurOwnSyntheticKeysAreLeftOutButOtherProgramsKeysCount) {
  MonitorBattute m(piattaforma);
  m.avvia();
  {
    piattaforma::EventiNostri::Invio invio;
    piattaforma->premi(9, true);  // our Control+V's V
  }
  // Just after the send the server's echo still counts as ours …
  amb.avanza(piattaforma::EventiNostri::kCoda - 1ms);
  piattaforma->premi(9, true);
  EXPECT_EQ(m.battute().conteggio, 0);
  // … later an XTEST key is another program's, and a physical key is the user's.
  amb.avanza(1ms);
  piattaforma->premi(9, true);
  piattaforma->premi(9, false);
  EXPECT_EQ(m.battute().conteggio, 2);
  m.ferma();
}

TEST_F(Tally, StartsOnceStopsOnceAndCountsNothingWithoutAMonitor) {
  MonitorBattute m(piattaforma);
  m.avvia();
  m.avvia();
  EXPECT_EQ(piattaforma->installati, 1);
  m.ferma();
  m.ferma();
  EXPECT_EQ(piattaforma->rimossi, 1);
  piattaforma->premi(0);
  EXPECT_EQ(m.battute().conteggio, 0);

  auto assente = std::make_shared<MonitorScritto>();
  assente->disponibile = false;
  MonitorBattute senza(assente);
  senza.avvia();
  senza.ferma();
  EXPECT_EQ(assente->rimossi, 0);
  EXPECT_EQ(senza.battute(), Battute{});
}

}  // namespace
}  // namespace nucleo
