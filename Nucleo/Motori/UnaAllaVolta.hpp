#pragma once
// Two small serialised helpers for work that must not overlap:
// - `Fila` runs asynchronous operations one at a time, first come first served;
//   the turn passes straight to the oldest waiter. Waiting ignores cancellation:
//   a cancelled caller keeps its place and its operation still runs.
// - `UnaVolta` runs a preparation once: callers that come while it runs share
//   that run, after a success every call returns at once, after a failure the
//   next call tries again.
// Both keep their state in shared blocks, so a call in progress outlives them.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"

namespace nucleo {

class Fila {
 public:
  // The operation's result or error; the queue adds no error of its own.
  template <class T>
  fondamenta::Compito<T> esegui(std::function<fondamenta::Compito<T>()> operazione) {
    auto s = s_;
    auto turno = prendiTurno(s);
    co_await std::move(turno);
    std::exception_ptr errore;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> valore;
    try {
      auto op = operazione();
      if constexpr (std::is_void_v<T>) {
        co_await std::move(op);
        valore.emplace(true);
      } else {
        T v = co_await std::move(op);
        valore.emplace(std::move(v));
      }
    } catch (...) {
      errore = std::current_exception();
    }
    lascia(*s);
    if (errore) std::rethrow_exception(errore);
    if constexpr (!std::is_void_v<T>) co_return std::move(*valore);
  }

 private:
  struct Stato {
    bool occupata = false;
    std::deque<fondamenta::Continuazione<void>> inAttesa;
  };
  using Condiviso = std::shared_ptr<fondamenta::Protetto<Stato>>;
  static fondamenta::Compito<void> prendiTurno(Condiviso s);
  // Hands the turn to the oldest waiter, or frees the queue.
  static void lascia(fondamenta::Protetto<Stato>& s);

  Condiviso s_ = std::make_shared<fondamenta::Protetto<Stato>>();
};

class UnaVolta {
 public:
  // Returns once the preparation has succeeded (now or earlier), or fails with
  // the error of the run it waited for. A caller that finds a run in progress,
  // or the work done, does not run its own preparation. A cancelled caller does
  // not stop the run.
  fondamenta::Compito<void> esegui(std::function<fondamenta::Compito<void>()> preparazione);

 private:
  struct Stato {
    std::optional<fondamenta::Maniglia<void>> compito;
    bool fatto = false;
  };
  std::shared_ptr<fondamenta::Protetto<Stato>> s_ = std::make_shared<fondamenta::Protetto<Stato>>();
};

}  // namespace nucleo
