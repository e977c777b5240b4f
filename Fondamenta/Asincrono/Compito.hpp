#pragma once
// Tasks as C++20 coroutines. `Compito<T>` is a lazy coroutine that runs inside the
// task that awaits it (and sees its cancellation); `avvia` starts an unstructured task
// on an executor, always queued, and returns its `Maniglia<T>`. Cancellation is
// cooperative; unstructured tasks do not inherit it, and awaiting a handle does not
// pass the awaiter's cancellation on.
//
// One rule for every coroutine in the program: g++ 12 may destroy a non-trivial
// temporary of a co_await expression twice, so never put a temporary (a lambda,
// a braced list, an awaitable with members) inside `co_await`: name it first,
//   auto c = f(...); co_await std::move(c);
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace fondamenta {

struct Annullato : std::exception {
  const char* what() const noexcept override { return "operazione annullata"; }
};

// Shared state of one unstructured task: cancellation flag and handlers (one lock),
// outcome, and who awaits its end.
class StatoCompito : public std::enable_shared_from_this<StatoCompito> {
 public:
  explicit StatoCompito(const char* nome);
  virtual ~StatoCompito();
  StatoCompito(const StatoCompito&) = delete;
  StatoCompito& operator=(const StatoCompito&) = delete;

  const char* nome() const { return nome_; }
  void annulla();
  bool annullato() const { return annullato_.load(std::memory_order_acquire); }
  // Runs the handler at once (on this thread) when already cancelled and returns 0.
  std::uint64_t registraGestore(std::function<void()> gestore);
  void rimuoviGestore(std::uint64_t id);

  bool finito() const { return finito_.load(std::memory_order_acquire); }
  // False when already finished: the caller resumes at once.
  bool aggiungiAttesa(Esecutore* e, std::coroutine_handle<> h, std::shared_ptr<StatoCompito> contesto);
  void concludi(std::exception_ptr errore);
  std::exception_ptr errore() const { return errore_; }

  // The task's root frame, destroyed by the test environment when it is left hanging.
  std::coroutine_handle<> radice;

 private:
  struct Attesa {
    Esecutore* esecutore;
    std::coroutine_handle<> h;
    std::shared_ptr<StatoCompito> contesto;
  };
  const char* nome_;
  mutable std::mutex m_;
  std::atomic<bool> annullato_{false};
  std::atomic<bool> finito_{false};
  std::map<std::uint64_t, std::function<void()>> gestori_;
  std::uint64_t prossimoId_ = 1;
  std::vector<Attesa> attese_;
  std::exception_ptr errore_;
};

template <class T>
class StatoCompitoT : public StatoCompito {
 public:
  using StatoCompito::StatoCompito;
  std::optional<T> valore;
};
template <>
class StatoCompitoT<void> : public StatoCompito {
 public:
  using StatoCompito::StatoCompito;
};

// The task whose job is running on this thread (empty outside tasks).
std::shared_ptr<StatoCompito> compitoCorrente();
bool annullato();
void verificaAnnullamento();

// Every resumption goes through the waiter's executor, inside its task.
void riprendiSu(Esecutore* e, std::coroutine_handle<> h, std::shared_ptr<StatoCompito> contesto);

// Live unfinished tasks and their names, for the test environment's hang report.
std::vector<std::shared_ptr<StatoCompito>> compitiVivi();

namespace dettaglio {
template <class T>
struct PromessaValore;
struct AttesaFine;
template <class T>
struct AttesaValore;
}  // namespace dettaglio

template <class T = void>
class [[nodiscard]] Compito {
 public:
  using TipoValore = T;
  struct promise_type : dettaglio::PromessaValore<T> {
    Compito get_return_object() { return Compito(std::coroutine_handle<promise_type>::from_promise(*this)); }
  };

  Compito(Compito&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Compito& operator=(Compito&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Compito() {
    if (h_) h_.destroy();
  }

  auto operator co_await() && noexcept {
    struct Attesa {
      std::coroutine_handle<promise_type> h;
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> chi) noexcept {
        auto& p = h.promise();
        p.continuazione = chi;
        p.esecutoreRitorno = esecutoreCorrente();
        p.contesto = compitoCorrente();
        return h;
      }
      T await_resume() { return h.promise().prendi(); }
    };
    return Attesa{h_};
  }

 private:
  explicit Compito(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// A handle of any task: cancel it, ask about it, await its end.
class ManigliaQualsiasi {
 public:
  ManigliaQualsiasi() = default;
  explicit ManigliaQualsiasi(std::shared_ptr<StatoCompito> s) : s_(std::move(s)) {}
  void annulla() const {
    if (s_) s_->annulla();
  }
  bool annullato() const { return s_ && s_->annullato(); }
  bool finito() const { return !s_ || s_->finito(); }
  // Awaits the end, ignoring the outcome.
  dettaglio::AttesaFine fine() const;
  explicit operator bool() const { return static_cast<bool>(s_); }
  const std::shared_ptr<StatoCompito>& stato() const { return s_; }
  bool operator==(const ManigliaQualsiasi& o) const { return s_ == o.s_; }

 protected:
  std::shared_ptr<StatoCompito> s_;
};

template <class T = void>
class Maniglia : public ManigliaQualsiasi {
 public:
  Maniglia() = default;
  explicit Maniglia(std::shared_ptr<StatoCompitoT<T>> s) : ManigliaQualsiasi(s), t_(std::move(s)) {}
  // Awaits the value; rethrows the task's error.
  dettaglio::AttesaValore<T> valore() const;

 private:
  std::shared_ptr<StatoCompitoT<T>> t_;
};

}  // namespace fondamenta

// The machinery behind the types above.
#include "Fondamenta/Asincrono/CompitoDettaglio.hpp"  // IWYU pragma: export

namespace fondamenta {

// Starts an unstructured task on `e`: queued behind the current job, in creation
// order; it does not inherit the creator's cancellation.
template <class F>
auto avvia(Esecutore& e, F corpo, const char* nome = "compito") {
  using C = std::invoke_result_t<F&>;
  using T = typename C::TipoValore;
  auto s = std::make_shared<StatoCompitoT<T>>(nome);
  auto r = dettaglio::eseguiRadice<T>(s, std::move(corpo));
  s->radice = r.h;
  dettaglio::registraCompito(s);
  riprendiSu(&e, r.h, s);
  return Maniglia<T>(s);
}

// Runs `op` with `gestore` registered as the current task's cancellation handler:
// it runs at once if the task is already cancelled, and is removed when `op` ends.
template <class T>
Compito<T> conGestoreAnnullamento(Compito<T> op, std::function<void()> gestore) {
  auto c = compitoCorrente();
  std::uint64_t id = c ? c->registraGestore(std::move(gestore)) : 0;
  struct Rimuovi {
    std::shared_ptr<StatoCompito> c;
    std::uint64_t id;
    ~Rimuovi() {
      if (c && id) c->rimuoviGestore(id);
    }
  } rimuovi{c, id};
  if constexpr (std::is_void_v<T>) {
    co_await std::move(op);
  } else {
    co_return co_await std::move(op);
  }
}

}  // namespace fondamenta
