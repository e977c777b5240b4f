#pragma once
// Tasks on behalf of an owner held weakly: the task must not keep its owner
// alive while it waits, and ends quietly when the owner is gone. The owner is
// locked only for the action itself (and, for an action that is a task, until
// that task ends).
#include <memory>
#include <type_traits>
#include <utility>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace fondamenta {

namespace dettaglio {
template <class O, class F>
Compito<> eseguiPer(const std::weak_ptr<O>& debole, F& azione) {
  auto io = debole.lock();
  if (!io) co_return;
  if constexpr (std::is_void_v<std::invoke_result_t<F&, O&>>) {
    azione(*io);
  } else {
    auto c = azione(*io);
    co_await std::move(c);
  }
}

template <class O, class F, class Attesa>
Maniglia<> dopoPer(Esecutore& e, Attesa attesa, std::weak_ptr<O> debole, F azione, const char* nome) {
  return avvia(
      e,
      [attesa, debole = std::move(debole), azione = std::move(azione)]() mutable -> Compito<> {
        auto pausa = attesa();
        (void)co_await std::move(pausa);  // cut short or not, the owner decides
        auto c = eseguiPer(debole, azione);
        co_await std::move(c);
      },
      nome);
}
}  // namespace dettaglio

// Starts `azione(O&)` on `e` if the owner still exists then. The action may
// return nothing or a `Compito<>`.
template <class O, class F>
Maniglia<> avviaPer(Esecutore& e, std::weak_ptr<O> debole, F azione, const char* nome = "compito") {
  return avvia(
      e,
      [debole = std::move(debole), azione = std::move(azione)]() mutable -> Compito<> {
        auto c = dettaglio::eseguiPer(debole, azione);
        co_await std::move(c);
      },
      nome);
}

// The same after `attesa`, or at `scadenza`; a wait cut short by cancellation
// still runs the action when the owner exists.
template <class O, class F>
Maniglia<> dopoPer(Esecutore& e, Durata attesa, std::weak_ptr<O> debole, F azione, const char* nome = "compito") {
  return dettaglio::dopoPer(
      e, [attesa] { return dormi(attesa); }, std::move(debole), std::move(azione), nome);
}
template <class O, class F>
Maniglia<> allIstantePer(Esecutore& e, Istante scadenza, std::weak_ptr<O> debole, F azione,
                         const char* nome = "compito") {
  return dettaglio::dopoPer(
      e, [scadenza] { return dormiFinoA(scadenza); }, std::move(debole), std::move(azione), nome);
}

}  // namespace fondamenta
