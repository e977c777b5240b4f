#pragma once
// Desktop tests run only inside tests/ambiente-desktop.sh, which exports its own
// variable and gives them a private bus, keyring, sound server and display. Any
// other run skips them, so a test started by hand in a real session can never
// reach the user's own keyring, clipboard or devices.
#include <gtest/gtest.h>

#include <cstdlib>

namespace prova_harness {
inline constexpr const char* kComeEseguire =
    "test del desktop: eseguire con tests/ambiente-desktop.sh ctest --test-dir build/debug -L desktop";
inline bool nelHarness() { return std::getenv("VELANTO_AMBIENTE_DESKTOP") != nullptr; }
}  // namespace prova_harness

#define VELANTO_SOLO_NEL_HARNESS()                                                  \
  do {                                                                              \
    if (!prova_harness::nelHarness()) GTEST_SKIP() << prova_harness::kComeEseguire; \
  } while (0)
