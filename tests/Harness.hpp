#pragma once
// Desktop tests run only inside tests/ambiente-desktop.sh, which exports its own
// variable and gives them a private bus, keyring, sound server and display. Any
// other run skips them, so a test started by hand in a real session can never
// reach the user's own keyring, clipboard or devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace prova_harness {
inline constexpr const char* kComeEseguire =
    "test del desktop: eseguire con tests/ambiente-desktop.sh ctest --test-dir build/debug -L desktop";
inline bool nelHarness() { return std::getenv("VELANTO_AMBIENTE_DESKTOP") != nullptr; }

// The bound of a desktop test's wait on a condition that is bound to come (a
// window exposed, a focus given, a child ready): a safety net against one that
// never does, far beyond what a loaded machine takes, never a timing. The wait
// ends as soon as the condition holds.
inline constexpr std::chrono::seconds kRete{60};

// Polls `condizione` until it holds, for at most `limite` of real time.
inline bool finoA(const std::function<bool()>& condizione, std::chrono::duration<double> limite = kRete) {
  const auto fine = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limite);
  while (!condizione()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
}  // namespace prova_harness

#define VELANTO_SOLO_NEL_HARNESS()                                                  \
  do {                                                                              \
    if (!prova_harness::nelHarness()) GTEST_SKIP() << prova_harness::kComeEseguire; \
  } while (0)
