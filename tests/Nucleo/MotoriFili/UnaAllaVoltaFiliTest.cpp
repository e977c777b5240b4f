// The queue and the run-once preparation used from the background pool's threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Nucleo/Motori/UnaAllaVolta.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;

bool attendiTutti(const std::vector<fondamenta::Maniglia<>>& m) {
  // One limit is shared by all the handles, so the whole wait lasts about ten seconds at worst,
  // not ten for each.
  const auto limite = std::chrono::steady_clock::now() + 10s;
  for (const auto& x : m) {
    while (!x.finito()) {
      if (std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(1ms);
    }
  }
  return true;
}

TEST(UnaAllaVoltaFili, NeverTwoOperationsAtOnce) {
  // The counters and the queue are shared by value with the tasks: if the wait below times out,
  // the test returns while tasks may still be running on the pool.
  auto fila = std::make_shared<Fila>();
  auto dentro = std::make_shared<std::atomic<int>>(0);
  auto sovrapposte = std::make_shared<std::atomic<int>>(0);
  auto fatte = std::make_shared<std::atomic<int>>(0);
  std::vector<fondamenta::Maniglia<>> m;
  for (int i = 0; i < 64; ++i) {
    m.push_back(fondamenta::avvia(fondamenta::sfondo(), [fila, dentro, sovrapposte, fatte]() -> fondamenta::Compito<> {
      auto op = fila->esegui<void>([dentro, sovrapposte, fatte]() -> fondamenta::Compito<> {
        // The pointers go in as parameters because a coroutine keeps its parameters in its own
        // frame. Captures stay in the lambda object, which is a temporary here and is gone by the
        // time the body resumes.
        return [](auto dentro, auto sovrapposte, auto fatte) -> fondamenta::Compito<> {
          // fetch_add returns the value before the increment, so anything but 0 means another
          // operation is already inside.
          if (dentro->fetch_add(1) != 0) sovrapposte->fetch_add(1);
          // Giving up the thread while counted as inside leaves room for another operation to
          // enter; without a suspension here an overlap would be much harder to catch.
          co_await fondamenta::cedi();
          dentro->fetch_sub(1);
          fatte->fetch_add(1);
        }(dentro, sovrapposte, fatte);
      });
      co_await std::move(op);
    }));
  }
  ASSERT_TRUE(attendiTutti(m));
  EXPECT_EQ(fatte->load(), 64);
  EXPECT_EQ(sovrapposte->load(), 0);
}

TEST(UnaAllaVoltaFili, OneRunForManyCallers) {
  auto una = std::make_shared<UnaVolta>();
  auto corse = std::make_shared<std::atomic<int>>(0);
  std::vector<fondamenta::Maniglia<>> m;
  for (int i = 0; i < 32; ++i) {
    m.push_back(fondamenta::avvia(fondamenta::sfondo(), [una, corse]() -> fondamenta::Compito<> {
      auto e = una->esegui([corse]() -> fondamenta::Compito<> {
        return [](auto corse) -> fondamenta::Compito<> {
          // Counted before the pause, so callers that arrive during the 20 ms would show up as
          // further runs if they started their own.
          corse->fetch_add(1);
          auto pausa = fondamenta::dormi(20ms);
          co_await pausa;
        }(corse);
      });
      co_await std::move(e);
    }));
  }
  ASSERT_TRUE(attendiTutti(m));
  EXPECT_EQ(corse->load(), 1);
  // The callers that did not run the preparation themselves must also end without an error.
  for (const auto& x : m) EXPECT_FALSE(x.stato()->errore());
}

}  // namespace
}  // namespace nucleo
