// The keystroke tally over the real X key monitor, keys typed with xdotool
// (desktop harness only).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Nucleo/Battute/MonitorBattute.hpp"
#include "Piattaforma/Tastiera/MonitorTasti.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "sostituti/Piattaforma/Xdotool.hpp"

namespace {

using namespace std::chrono_literals;

// Every press the platform hands out, seen after the tally's own handler (installed later).
class Testimone {
 public:
  explicit Testimone(piattaforma::MonitorTasti& m) : m_(m) {
    gettone_ = m.installa([this](const piattaforma::TastoPremuto& t) {
      std::lock_guard l(mx_);
      visti_.push_back(t.codice);
    });
  }
  ~Testimone() {
    if (gettone_) m_.rimuovi(*gettone_);
  }
  // Waits up to 5 s for a press of `codice` after the ones already awaited.
  bool attendi(std::uint16_t codice) {
    const auto limite = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < limite) {
      {
        std::lock_guard l(mx_);
        for (; letti_ < visti_.size(); ++letti_)
          if (visti_[letti_] == codice) {
            ++letti_;
            return true;
          }
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  piattaforma::MonitorTasti& m_;
  std::optional<piattaforma::MonitorTasti::Gettone> gettone_;
  std::mutex mx_;
  std::vector<std::uint16_t> visti_;
  std::size_t letti_ = 0;
};

struct MonitorTastiDesktop : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve un display X: eseguire con tests/ambiente-desktop.sh";
  }
};

// Key positions: A 0, B 11, C 8, D 2, V 9, X 7, Y 16, Z 6, Delete 51, Return 36, keypad Enter 76.
TEST_F(MonitorTastiDesktop, CountsTheUsersKeysButNotReturnModifiersOrOurOwnPaste) {
  auto monitor = piattaforma::creaMonitorTastiX();
  nucleo::MonitorBattute m(monitor);
  m.avvia();
  Testimone visti(*monitor);
  ASSERT_TRUE(prova::xdotool({"key", "a", "b", "BackSpace"}));
  ASSERT_TRUE(visti.attendi(51));
  EXPECT_EQ(m.battute().conteggio, 3);
  ASSERT_TRUE(m.battute().ultima.has_value());
  ASSERT_TRUE(prova::xdotool({"key", "Return", "KP_Enter", "shift", "c"}));
  ASSERT_TRUE(visti.attendi(36));
  ASSERT_TRUE(visti.attendi(76));
  ASSERT_TRUE(visti.attendi(8));
  EXPECT_EQ(m.battute().conteggio, 4);
  // Our own paste shortcut, sent the way the paste sends it.
  auto tastiera = piattaforma::creaTastieraSinteticaX11();
  ASSERT_TRUE(tastiera);
  ASSERT_TRUE(tastiera->premiConControllo('v', false).has_value());
  ASSERT_TRUE(visti.attendi(9));
  EXPECT_EQ(m.battute().conteggio, 4);
  m.ferma();
  // Stopped: nothing more is counted.
  ASSERT_TRUE(prova::xdotool({"key", "d"}));
  ASSERT_TRUE(visti.attendi(2));
  EXPECT_EQ(m.battute().conteggio, 4);
}

TEST_F(MonitorTastiDesktop, EachWatchCountsFromZero) {
  auto monitor = piattaforma::creaMonitorTastiX();
  nucleo::MonitorBattute primo(monitor);
  primo.avvia();
  Testimone visti(*monitor);
  ASSERT_TRUE(prova::xdotool({"key", "x"}));
  ASSERT_TRUE(visti.attendi(7));
  EXPECT_EQ(primo.battute().conteggio, 1);
  primo.ferma();
  nucleo::MonitorBattute secondo(monitor);
  secondo.avvia();
  Testimone ancora(*monitor);
  ASSERT_TRUE(prova::xdotool({"key", "y", "z"}));
  ASSERT_TRUE(ancora.attendi(6));
  EXPECT_EQ(secondo.battute().conteggio, 2);
  secondo.ferma();
  EXPECT_EQ(primo.battute().conteggio, 1);
}

}  // namespace
