/*
 * Accepts the tracked focus if its process fits the window in front, otherwise searches that
 * process's active window.
 */
#include "Nucleo/Contesto/FuocoDavanti.hpp"

namespace nucleo {

bool delDavanti(std::optional<std::int32_t> pidElemento, std::optional<std::int32_t> pidDavanti,
                std::int32_t pidProprio) {
  if (!pidElemento || !pidDavanti) return true;
  // With front pid 40 only an element of 40 passes; with 0 and own pid 50, 70 passes and 50 does
  // not.
  return *pidDavanti > 0 ? *pidElemento == *pidDavanti : *pidElemento != pidProprio;
}

FuocoDavanti fuocoDavanti(piattaforma::Accessibilita& ax, std::optional<std::int32_t> pidDavanti,
                          std::int32_t pidProprio, const std::function<bool()>& avanti) {
  auto oltre = [&] { return !avanti || avanti(); };
  FuocoDavanti f{ax.elementoAFuoco(), std::nullopt};
  if (f.elemento) {
    if (!oltre()) return {};
    f.pid = ax.pid(f.elemento);
    if (delDavanti(f.pid, pidDavanti, pidProprio)) return f;
    // Clears the rejected element so the return below cannot hand it out.
    f = {};
  }
  if (!pidDavanti || *pidDavanti <= 0 || !oltre()) return f;
  // What the search finds is in that application's own window: its process.
  if ((f.elemento = ax.elementoAFuocoDi(*pidDavanti))) f.pid = *pidDavanti;
  return f;
}

}  // namespace nucleo
