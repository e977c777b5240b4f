#pragma once
// One operation against a time cap: its value or error, or ErroreFormattatore
// tempoScaduto when the cap expires first; the loser is cancelled.
#include <functional>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Asincrono/Corsa.hpp"

namespace nucleo {

template <class T>
fondamenta::Compito<T> entroIlTetto(fondamenta::Durata tetto, std::function<fondamenta::Compito<T>()> operazione) {
  auto gara = fondamenta::entroIlTetto<T>(tetto, std::move(operazione), [] {
    return std::make_exception_ptr(cervello::ErroreFormattatore::tempoScaduto());
  });
  T v = co_await std::move(gara);
  co_return v;
}

}  // namespace nucleo
