#pragma once
// Awaitables on time and executors: dormi / dormiFinoA wake early on cancellation
// and say whether the full time elapsed; passaA hops to another executor.
#include <atomic>
#include <coroutine>
#include <memory>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace fondamenta {

class [[nodiscard]] Dormi {
 public:
  explicit Dormi(Istante scadenza) : scadenza_(scadenza) {}
  bool await_ready();
  bool await_suspend(std::coroutine_handle<> h);
  // True when the full time elapsed; false when woken early by cancellation.
  bool await_resume();

 private:
  struct Stato {
    std::atomic<int> fase{0};  // 0 waiting, 1 time elapsed, 2 cancelled
    Esecutore* esecutore = nullptr;
    std::coroutine_handle<> h;
    std::shared_ptr<StatoCompito> contesto;
    ServizioTempo::Id timer = 0;
    std::atomic<std::uint64_t> gestore{0};
  };
  Istante scadenza_;
  bool pronto_ = true;
  std::shared_ptr<Stato> s_;
};

inline Dormi dormiFinoA(Istante scadenza) { return Dormi(scadenza); }
inline Dormi dormi(Durata d) { return Dormi(orologio().adesso() + d); }

class [[nodiscard]] PassaA {
 public:
  explicit PassaA(Esecutore& e) : e_(e) {}
  bool await_ready() const noexcept { return e_.corrente(); }
  void await_suspend(std::coroutine_handle<> h) { riprendiSu(&e_, h, compitoCorrente()); }
  void await_resume() const noexcept {}

 private:
  Esecutore& e_;
};

// Continues on `e` (no hop when already there).
inline PassaA passaA(Esecutore& e) { return PassaA(e); }

// Lets the other queued jobs of the current executor run first.
class [[nodiscard]] Cedi {
 public:
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { riprendiSu(esecutoreCorrente(), h, compitoCorrente()); }
  void await_resume() const noexcept {}
};
inline Cedi cedi() { return {}; }

}  // namespace fondamenta
