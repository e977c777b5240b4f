#pragma once
// A task run to its end on a real main loop, for the desktop tests whose code
// hops between real threads and the main executor. Header-only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "Fondamenta/Asincrono.hpp"

namespace prova {

// Runs `f`'s task on `ciclo` (installed as the main executor) until it ends, 10 s at most.
template <class T>
std::optional<T> eseguiSulCiclo(fondamenta::CicloEventi& ciclo, std::function<fondamenta::Compito<T>()> f) {
  using namespace std::chrono_literals;
  std::optional<T> r;
  auto m = fondamenta::avvia(fondamenta::principale(), [&ciclo, &r, f]() -> fondamenta::Compito<> {
    auto c = f();
    r = co_await std::move(c);
    ciclo.ferma();
  });
  std::atomic<bool> fine{false};
  std::thread guardia([&] {
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!fine && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(5ms);
    if (!fine) ciclo.ferma();
  });
  ciclo.esegui();
  fine = true;
  guardia.join();
  EXPECT_TRUE(r.has_value()) << "il compito non è tornato";
  return r;
}

}  // namespace prova
