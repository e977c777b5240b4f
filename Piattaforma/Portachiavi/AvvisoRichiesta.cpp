/*
 * Links a thread's notices into a stack through precedente_, so annunciaRichiesta reaches only the
 * innermost living one, and does nothing without one.
 */
#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace piattaforma {

namespace {
thread_local AvvisoRichiesta* t_avviso = nullptr;
}

AvvisoRichiesta::AvvisoRichiesta(std::function<void(bool)> f) : f_(std::move(f)), precedente_(t_avviso) {
  t_avviso = this;
}

AvvisoRichiesta::~AvvisoRichiesta() { t_avviso = precedente_; }

void annunciaRichiesta(bool inCorso) {
  if (t_avviso && t_avviso->f_) t_avviso->f_(inCorso);
}

}  // namespace piattaforma
