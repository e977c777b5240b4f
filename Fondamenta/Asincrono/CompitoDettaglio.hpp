#pragma once
// The machinery behind tasks: promises, awaiters and the root frame of an
// unstructured task. Only Compito.hpp includes it, after its public types.

namespace fondamenta {

namespace dettaglio {

class ContestoCompito {
 public:
  explicit ContestoCompito(StatoCompito* c);
  ~ContestoCompito();

 private:
  StatoCompito* precedente_;
};

struct PromessaBase {
  std::coroutine_handle<> continuazione;
  Esecutore* esecutoreRitorno = nullptr;
  std::shared_ptr<StatoCompito> contesto;
  std::exception_ptr errore;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct Finale {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& p = h.promise();
      if (!p.continuazione) return std::noop_coroutine();
      if (p.esecutoreRitorno == nullptr || esecutoreCorrente() == p.esecutoreRitorno) return p.continuazione;
      // The callee hopped elsewhere: go back to the caller's executor. The frame is
      // not touched after this post.
      auto cont = p.continuazione;
      auto* e = p.esecutoreRitorno;
      auto ctx = std::move(p.contesto);
      riprendiSu(e, cont, std::move(ctx));
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  Finale final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { errore = std::current_exception(); }
};

}  // namespace dettaglio

namespace dettaglio {

template <class T>
struct PromessaValore : PromessaBase {
  std::optional<T> valore;
  template <class U>
  void return_value(U&& v) {
    valore.emplace(std::forward<U>(v));
  }
  T prendi() {
    if (errore) std::rethrow_exception(errore);
    return std::move(*valore);
  }
};

template <>
struct PromessaValore<void> : PromessaBase {
  void return_void() {}
  void prendi() {
    if (errore) std::rethrow_exception(errore);
  }
};

}  // namespace dettaglio

namespace dettaglio {

// Awaits a task's end without reacting to the awaiter's cancellation.
struct AttesaFine {
  std::shared_ptr<StatoCompito> s;
  bool await_ready() const noexcept { return !s || s->finito(); }
  bool await_suspend(std::coroutine_handle<> h) { return s->aggiungiAttesa(esecutoreCorrente(), h, compitoCorrente()); }
  void await_resume() const noexcept {}
};

template <class T>
struct AttesaValore {
  std::shared_ptr<StatoCompitoT<T>> s;
  bool await_ready() const noexcept { return s->finito(); }
  bool await_suspend(std::coroutine_handle<> h) { return s->aggiungiAttesa(esecutoreCorrente(), h, compitoCorrente()); }
  T await_resume() const {
    if (s->errore()) std::rethrow_exception(s->errore());
    if constexpr (!std::is_void_v<T>) return *s->valore;
  }
};

}  // namespace dettaglio

inline dettaglio::AttesaFine ManigliaQualsiasi::fine() const { return {s_}; }

template <class T>
dettaglio::AttesaValore<T> Maniglia<T>::valore() const {
  return {t_};
}

namespace dettaglio {

struct Radice {
  struct promise_type {
    Radice get_return_object() { return Radice{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> h;
};

void registraCompito(const std::shared_ptr<StatoCompito>&);
void segnalaErroreNonOsservato(const StatoCompito&, std::exception_ptr);

// The callable lives in this frame, so captures of a coroutine lambda outlive every await.
template <class T, class F>
Radice eseguiRadice(std::shared_ptr<StatoCompitoT<T>> s, F corpo) {
  std::exception_ptr errore;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await corpo();
    } else {
      s->valore.emplace(co_await corpo());
    }
  } catch (...) {
    errore = std::current_exception();
  }
  if (errore) segnalaErroreNonOsservato(*s, errore);
  s->radice = {};
  s->concludi(errore);
}

}  // namespace dettaglio

}  // namespace fondamenta
