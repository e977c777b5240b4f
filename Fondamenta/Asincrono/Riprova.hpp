#pragma once
// A write that failed, tried again at a fixed pace until it succeeds: the stores
// the user types into keep what the disk refused and write it once it has room.
#include <functional>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace fondamenta {

// Every `intervallo` on `e`, `tentativo` until it answers true (done, or nothing
// left to do); cancelling the handle stops it.
inline Maniglia<> riprovaOgni(Esecutore& e, Durata intervallo, std::function<Compito<bool>()> tentativo,
                              const char* nome) {
  return avvia(
      e,
      [intervallo, tentativo = std::move(tentativo)]() -> Compito<void> {
        for (;;) {
          if (!co_await dormi(intervallo) && annullato()) co_return;
          auto c = tentativo();
          if (co_await std::move(c)) co_return;
        }
      },
      nome);
}

}  // namespace fondamenta
