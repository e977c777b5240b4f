#pragma once
// Asynchronous streams: producers on any thread send into an `Uscita<T>`, one
// consumer awaits `prossimo()` on its own executor. After `fine()` the buffered items
// are still delivered, then the end; later sends are dropped and reported. The
// termination callback fires once: at fine(), or when the consumer is cancelled
// while waiting or drops the stream.
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace fondamenta {

struct Politica {
  std::size_t limite = 0;  // 0: unbounded; N: keep the newest N
  static Politica illimitata() { return {0}; }
  static Politica piuNuovi(std::size_t n) { return {n}; }
};

enum class EsitoInvio { accodato, scartatoPiuVecchio, terminato };
enum class Terminazione { finito, annullato };

namespace dettaglio {

template <class T>
struct StatoFlusso {
  std::mutex m;
  std::deque<T> coda;
  std::size_t limite = 0;
  bool finito = false;     // producer said fine()
  bool terminato = false;  // consumer gone or cancelled
  std::exception_ptr errore;
  Esecutore* attesaEsecutore = nullptr;
  std::coroutine_handle<> attesa;
  std::shared_ptr<StatoCompito> attesaContesto;
  std::function<void(Terminazione)> allaTerminazione;
  bool richiamato = false;

  void riprendiAttesa(std::unique_lock<std::mutex>& l) {
    if (!attesa) return;
    auto h = std::exchange(attesa, {});
    auto* e = attesaEsecutore;
    auto c = std::move(attesaContesto);
    l.unlock();
    riprendiSu(e, h, std::move(c));
  }
  // Fires the termination callback once, outside the lock.
  void richiama(std::unique_lock<std::mutex>& l, Terminazione t) {
    if (l.owns_lock() == false) l.lock();
    if (richiamato || !allaTerminazione) {
      richiamato = true;
      l.unlock();
      return;
    }
    richiamato = true;
    auto f = std::move(allaTerminazione);
    l.unlock();
    f(t);
  }
  void termina() {
    std::unique_lock l(m);
    if (terminato) return;
    terminato = true;
    coda.clear();
    riprendiAttesa(l);
    richiama(l, Terminazione::annullato);
  }
};

template <class T>
struct ChiusuraProduttori {
  std::shared_ptr<StatoFlusso<T>> s;
  ~ChiusuraProduttori();
};

}  // namespace dettaglio

template <class T>
class Flusso;

template <class T>
class Uscita {
 public:
  Uscita() = default;
  EsitoInvio invia(T v) const {
    auto& s = *p_->s;
    std::unique_lock l(s.m);
    if (s.finito || s.terminato) return EsitoInvio::terminato;
    EsitoInvio esito = EsitoInvio::accodato;
    if (s.limite && s.coda.size() >= s.limite) {
      s.coda.pop_front();
      esito = EsitoInvio::scartatoPiuVecchio;
    }
    s.coda.push_back(std::move(v));
    s.riprendiAttesa(l);
    return esito;
  }
  void fine(std::exception_ptr errore = nullptr) const { chiudi(*p_->s, std::move(errore)); }
  // Set once by the producer; called with why the stream ended.
  void allaTerminazione(std::function<void(Terminazione)> f) const {
    auto& s = *p_->s;
    std::unique_lock l(s.m);
    if (s.richiamato) {
      l.unlock();
      f(s.terminato ? Terminazione::annullato : Terminazione::finito);
      return;
    }
    s.allaTerminazione = std::move(f);
  }
  bool terminato() const {
    std::lock_guard l(p_->s->m);
    return p_->s->terminato || p_->s->finito;
  }
  explicit operator bool() const { return static_cast<bool>(p_); }

  static void chiudi(dettaglio::StatoFlusso<T>& s, std::exception_ptr errore) {
    std::unique_lock l(s.m);
    if (s.finito || s.terminato) return;
    s.finito = true;
    s.errore = std::move(errore);
    s.riprendiAttesa(l);
    s.richiama(l, Terminazione::finito);
  }

 private:
  template <class U>
  friend std::pair<Flusso<U>, Uscita<U>> creaFlusso(Politica);
  explicit Uscita(std::shared_ptr<dettaglio::ChiusuraProduttori<T>> p) : p_(std::move(p)) {}
  std::shared_ptr<dettaglio::ChiusuraProduttori<T>> p_;
};

template <class T>
dettaglio::ChiusuraProduttori<T>::~ChiusuraProduttori() {
  // The last producer gone without fine(): the stream ends, so the consumer never hangs.
  Uscita<T>::chiudi(*s, nullptr);
}

template <class T>
class Flusso {
 public:
  Flusso() = default;
  Flusso(Flusso&&) noexcept = default;
  Flusso& operator=(Flusso&& o) noexcept {
    if (this != &o) {
      if (s_) s_->termina();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Flusso() {
    if (s_) s_->termina();
  }

  struct Prossimo {
    std::shared_ptr<dettaglio::StatoFlusso<T>> s;
    std::uint64_t gestore = 0;
    std::shared_ptr<StatoCompito> contesto;
    bool await_ready() {
      std::lock_guard l(s->m);
      return !s->coda.empty() || s->finito || s->terminato;
    }
    bool await_suspend(std::coroutine_handle<> h) {
      contesto = compitoCorrente();
      // Registered before publishing the waiter: a cancellation ends the wait.
      if (contesto)
        gestore = contesto->registraGestore([w = std::weak_ptr(s)] {
          if (auto st = w.lock()) st->termina();
        });
      std::lock_guard l(s->m);
      if (!s->coda.empty() || s->finito || s->terminato) return false;
      s->attesa = h;
      s->attesaEsecutore = esecutoreCorrente();
      s->attesaContesto = contesto;
      return true;
    }
    std::optional<T> await_resume() {
      if (contesto) contesto->rimuoviGestore(gestore);
      std::lock_guard l(s->m);
      if (!s->coda.empty()) {
        std::optional<T> v(std::move(s->coda.front()));
        s->coda.pop_front();
        return v;
      }
      if (s->errore) std::rethrow_exception(std::exchange(s->errore, nullptr));
      return std::nullopt;
    }
  };

  // The next item, or nothing at the end (or when the consumer's task is cancelled).
  // A stream ended with an error rethrows it once, after the buffered items.
  Prossimo prossimo() {
    if (annullato()) s_->termina();
    return Prossimo{s_};
  }
  explicit operator bool() const { return static_cast<bool>(s_); }

 private:
  template <class U>
  friend std::pair<Flusso<U>, Uscita<U>> creaFlusso(Politica);
  explicit Flusso(std::shared_ptr<dettaglio::StatoFlusso<T>> s) : s_(std::move(s)) {}
  std::shared_ptr<dettaglio::StatoFlusso<T>> s_;
};

template <class T>
std::pair<Flusso<T>, Uscita<T>> creaFlusso(Politica p = Politica::illimitata()) {
  auto s = std::make_shared<dettaglio::StatoFlusso<T>>();
  s->limite = p.limite;
  auto chiusura = std::make_shared<dettaglio::ChiusuraProduttori<T>>();
  chiusura->s = s;
  return {Flusso<T>(s), Uscita<T>(std::move(chiusura))};
}

}  // namespace fondamenta
