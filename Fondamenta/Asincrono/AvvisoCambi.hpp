#pragma once
// A store's word that its data changed, for the views showing it. Writes may run
// on any thread; observers hear it on the main executor, once for writes that
// come close together, so an open page reads the store again and stays current.
#include <atomic>
#include <functional>
#include <memory>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace fondamenta {

class AvvisoCambi {
 public:
  // Called on the main executor after changes; drop the token to stop.
  [[nodiscard]] Sottoscrizione osserva(std::function<void()> f) { return s_->segnale.collega(std::move(f)); }

  // From any thread, after a change is written. Nobody watching: nothing posted.
  void annuncia() const {
    if (s_->segnale.vuoto() || s_->inAttesa.exchange(true)) return;
    principale().accoda([s = s_] {
      // Cleared before the call, so a write made meanwhile is told again.
      s->inAttesa = false;
      s->segnale.emetti();
    });
  }

 private:
  struct Stato {
    Segnale<> segnale;
    std::atomic<bool> inAttesa{false};
  };
  std::shared_ptr<Stato> s_ = std::make_shared<Stato>();
};

}  // namespace fondamenta
