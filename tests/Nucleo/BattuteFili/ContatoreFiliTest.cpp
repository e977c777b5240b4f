// The tally's counter read by the follower while the monitor's thread counts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Nucleo/Battute/MonitorBattute.hpp"

namespace nucleo {
namespace {

// Hands the presses out on a thread of its own, as the X monitor does.
class MonitorSuFilo : public piattaforma::MonitorTasti {
 public:
  std::function<void(const piattaforma::TastoPremuto&)> gestore;
  std::optional<Gettone> installa(std::function<void(const piattaforma::TastoPremuto&)> g) override {
    gestore = std::move(g);
    return 1;
  }
  void rimuovi(Gettone) override {}
};

TEST(ContatoreFili, EveryPressIsCountedWhileAnotherThreadReads) {
  auto piattaforma = std::make_shared<MonitorSuFilo>();
  MonitorBattute m(piattaforma);
  m.avvia();
  constexpr int kPressioni = 20000;
  std::atomic<bool> finito{false};
  std::thread filo([&] {
    for (int i = 0; i < kPressioni; ++i) piattaforma->gestore(piattaforma::TastoPremuto{0, false, {}});
    finito = true;
  });
  std::int64_t visto = 0;
  bool crescente = true, conUltima = true;
  while (!finito) {
    const auto b = m.battute();
    crescente = crescente && b.conteggio >= visto;
    conUltima = conUltima && (b.conteggio == 0 || b.ultima.has_value());
    visto = b.conteggio;
  }
  filo.join();
  m.ferma();
  EXPECT_TRUE(crescente);
  EXPECT_TRUE(conUltima);
  EXPECT_EQ(m.battute().conteggio, kPressioni);
}

}  // namespace
}  // namespace nucleo
