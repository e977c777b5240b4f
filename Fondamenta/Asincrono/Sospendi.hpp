#pragma once
// Bridges callbacks into tasks. The continuation must be resumed exactly once: a
// second resume aborts naming it, one dropped unresumed is reported. It may be
// resumed before the task has finished suspending (even inside the body).
#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace fondamenta {
namespace dettaglio {

struct StatoContinuazioneBase {
  explicit StatoContinuazioneBase(const char* n);
  ~StatoContinuazioneBase();
  const char* nome;
  std::atomic<int> fase{0};  // 0 body running, 1 suspended, 2 resumed
  std::atomic<bool> usata{false};
  Esecutore* esecutore = nullptr;
  std::coroutine_handle<> h;
  std::shared_ptr<StatoCompito> contesto;
  std::exception_ptr errore;
  // Claims the single resume; aborts on a second one.
  void reclama();
  // Publishes the outcome; resumes the waiter when it already suspended.
  void pubblica();
  void abbandonata();
};

template <class T>
struct StatoContinuazione : StatoContinuazioneBase {
  using StatoContinuazioneBase::StatoContinuazioneBase;
  std::optional<T> valore;
};
template <>
struct StatoContinuazione<void> : StatoContinuazioneBase {
  using StatoContinuazioneBase::StatoContinuazioneBase;
};

template <class T>
struct Gettone {
  std::shared_ptr<StatoContinuazione<T>> s;
  ~Gettone() {
    if (!s->usata.load()) s->abbandonata();
  }
};

}  // namespace dettaglio

template <class T = void>
class Continuazione {
 public:
  explicit Continuazione(std::shared_ptr<dettaglio::Gettone<T>> g) : g_(std::move(g)) {}

  template <class U = T>
  requires(!std::is_void_v<U>) void riprendi(U v) const {
    auto& s = *g_->s;
    s.reclama();
    s.valore.emplace(std::move(v));
    s.pubblica();
  }
  template <class U = T>
  requires std::is_void_v<U>
  void riprendi() const {
    auto& s = *g_->s;
    s.reclama();
    s.pubblica();
  }
  void fallisci(std::exception_ptr e) const {
    auto& s = *g_->s;
    s.reclama();
    s.errore = std::move(e);
    s.pubblica();
  }
  const char* nome() const { return g_->s->nome; }

 private:
  std::shared_ptr<dettaglio::Gettone<T>> g_;
};

template <class T, class F>
class [[nodiscard]] Sospensione {
 public:
  Sospensione(const char* nome, F corpo)
      : s_(std::make_shared<dettaglio::StatoContinuazione<T>>(nome)), corpo_(std::move(corpo)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> h) {
    s_->esecutore = esecutoreCorrente();
    s_->h = h;
    s_->contesto = compitoCorrente();
    auto s = s_;
    auto gettone = std::make_shared<dettaglio::Gettone<T>>();
    gettone->s = s;
    corpo_(Continuazione<T>(std::move(gettone)));
    int attesa = 0;
    // Losing this exchange means it was resumed during the body: carry on at once.
    return s->fase.compare_exchange_strong(attesa, 1);
  }
  T await_resume() {
    if (s_->errore) std::rethrow_exception(s_->errore);
    if constexpr (!std::is_void_v<T>) return std::move(*s_->valore);
  }

 private:
  std::shared_ptr<dettaglio::StatoContinuazione<T>> s_;
  F corpo_;
};

// co_await sospendi<T>("nome", [](Continuazione<T> c) { … c.riprendi(v); });
template <class T = void, class F>
Sospensione<T, F> sospendi(const char* nome, F corpo) {
  return Sospensione<T, F>(nome, std::move(corpo));
}

// Names of continuations waiting to be resumed (the hang report lists them).
std::vector<std::string> continuazioniInSospeso();

}  // namespace fondamenta
