/*
 * Suspends a coroutine until a deadline or the cancellation of its task, whichever comes first.
 * The timer and the cancellation handler share one heap state, whose phase tells `await_resume`
 * which of them won.
 */
#include "Fondamenta/Asincrono/Attese.hpp"

namespace fondamenta {

bool Dormi::await_ready() {
  if (annullato()) {
    pronto_ = false;
    return true;
  }
  return scadenza_ <= orologio().adesso();
}

bool Dormi::await_suspend(std::coroutine_handle<> h) {
  auto s = std::make_shared<Stato>();
  s->esecutore = esecutoreCorrente();
  s->h = h;
  s->contesto = compitoCorrente();
  s_ = s;
  // Exactly one of expiry and cancellation wins the exchange and resumes the waiter.
  s->timer = servizioTempo().programma(scadenza_, [s] {
    int attesa = 0;
    if (s->fase.compare_exchange_strong(attesa, 1)) riprendiSu(s->esecutore, s->h, s->contesto);
  });
  // With the timer armed, another thread may already have resumed the coroutine and destroyed this
  // awaiter, so from here on only the local `s` is touched.
  if (s->contesto) {
    auto id = s->contesto->registraGestore([s] {
      int attesa = 0;
      if (s->fase.compare_exchange_strong(attesa, 2)) {
        servizioTempo().annulla(s->timer);
        riprendiSu(s->esecutore, s->h, s->contesto);
      }
    });
    s->gestore.store(id);
  }
  return true;
}

bool Dormi::await_resume() {
  if (!s_) return pronto_;
  if (s_->contesto) s_->contesto->rimuoviGestore(s_->gestore.load());
  bool pieno = s_->fase.load() == 1;
  s_.reset();
  return pieno;
}

}  // namespace fondamenta
