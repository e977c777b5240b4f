/*
 * Bridges coroutine tasks to plain blocking test code: a wrapper coroutine awaits what f returns
 * and hands its value or exception, through a promise, to the thread waiting on the future.
 */
#pragma once
// Runs a task on the background pool and waits for its value, with a deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "Fondamenta/Asincrono.hpp"

namespace prova_desktop {

template <class F>
auto aspetta(F f, int secondi = 20) {
  using C = std::invoke_result_t<F&>;
  using T = typename C::TipoValore;
  // Shared with the lambda, so the promise outlives this frame when the deadline throws first.
  auto p = std::make_shared<std::promise<T>>();
  auto fut = p->get_future();
  fondamenta::avvia(fondamenta::sfondo(), [f, p]() -> fondamenta::Compito<void> {
    try {
      auto c = f();
      if constexpr (std::is_void_v<T>) {
        co_await std::move(c);
        p->set_value();
      } else {
        p->set_value(co_await std::move(c));
      }
    } catch (...) {
      p->set_exception(std::current_exception());
    }
  });
  if (fut.wait_for(std::chrono::seconds(secondi)) != std::future_status::ready)
    throw std::runtime_error("compito non finito in tempo");
  return fut.get();
}

}  // namespace prova_desktop
