#pragma once
// The meetings controller of the running application: the archive under the
// user's data folder, the recorder on the sound server, the call check over its
// clients, the floating panels on Qt, the settings of the app state.
#include <memory>

#include "Fondamenta/Osservabile.hpp"
#include "Velanto/RiunioniFinestra/VistaImpostazioniRiunioni.hpp"

namespace fondamenta {
class Difetti;
}
namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class Impostazioni;
class PannelliRiunioni;
class StatoApp;

std::shared_ptr<nucleo::RiunioniApp> creaRiunioni(StatoApp& stato, fondamenta::Difetti& difetti,
                                                  std::shared_ptr<PannelliRiunioni> pannelli);

// Tells the controller when the notes-sync setting changes (an open meeting page
// shows or hides its sharing buttons), while the subscription is kept.
fondamenta::Sottoscrizione seguiSincronizzaNote(Impostazioni& impostazioni,
                                                std::weak_ptr<nucleo::RiunioniApp> riunioni);

// What the meetings settings form reads from the running app: the settings, the
// template and voice-print files, the account, and why speakers cannot be told
// apart here. Empty when the app state is gone.
VistaImpostazioniRiunioni::Collaboratori impostazioniRiunioni(std::weak_ptr<StatoApp> stato);

}  // namespace velanto
