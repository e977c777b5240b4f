#pragma once
// "Log this failure and carry on": for steps whose failure must not stop what
// follows. A failure is logged at error level as "<cosa>: <error>" (the error
// as private when asked: it may carry the user's text or paths); a cancellation
// is never swallowed.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Registro.hpp"

namespace fondamenta {

enum class Dettaglio { pubblico, privato };

namespace dettaglio {
inline void registraFallimento(const Registro& r, std::string_view cosa, const std::exception& e, Dettaglio d) {
  if (d == Dettaglio::privato) r.errore("{}: {}", cosa, privato(e.what()));
  else r.errore("{}: {}", cosa, e.what());
}
}  // namespace dettaglio

// Runs `f`; whether it succeeded.
template <class F>
bool ancheSeFallisce(const Registro& r, std::string_view cosa, F&& f, Dettaglio d = Dettaglio::pubblico) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const Annullato&) {
    throw;
  } catch (const std::exception& e) {
    dettaglio::registraFallimento(r, cosa, e, d);
    return false;
  }
}

// Awaits `compito`; whether it succeeded. (The log and the text are copied:
// the task may outlive the caller's.)
inline Compito<bool> ancheSeFallisce(Registro r, std::string cosa, Compito<void> compito,
                                     Dettaglio d = Dettaglio::pubblico) {
  try {
    co_await std::move(compito);
    co_return true;
  } catch (const Annullato&) {
    throw;
  } catch (const std::exception& e) {
    dettaglio::registraFallimento(r, cosa, e, d);
  }
  co_return false;
}

}  // namespace fondamenta
