// The real-loop runner the network and speech tests share: a task that runs out
// fails its own wait, and when it ends later, during another test's wait, that
// wait neither crashes nor ends early.
#include <gtest/gtest.h>

#include <optional>

#include "Fondamenta/Asincrono.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using prova_rete::CicloReale;

TEST(CicloReale, ATaskThatRunsOutEndingDuringALaterWaitLeavesThatWaitWhole) {
  std::optional<Continuazione<>> tardiva;
  {
    CicloReale c;
    auto lenta = avvia(principale(), [&]() -> Compito<> {
      co_await sospendi<>("lenta", [&](Continuazione<> k) { tardiva.emplace(k); });
    });
    EXPECT_FALSE(c.attendi(lenta, 1s));
  }
  ASSERT_TRUE(tardiva);

  // The late task ends while the next wait runs; that wait goes on to its own
  // task, which ends only after the late one has resumed its old waiter.
  CicloReale c;
  std::optional<Continuazione<>> seconda;
  auto dopo = avvia(principale(), [&]() -> Compito<> {
    co_await sospendi<>("dopo", [&](Continuazione<> k) { seconda.emplace(k); });
  });
  auto regia = avvia(principale(), [&]() -> Compito<> {
    tardiva->riprendi();
    co_await Cedi();
    co_await Cedi();
    seconda->riprendi();
  });
  EXPECT_TRUE(c.attendi(dopo));
  EXPECT_TRUE(c.attendi(regia));
}
