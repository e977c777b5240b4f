// What the meeting page asks about the import that makes a meeting: its phase,
// whether it still waits in the queue, and its cancellation.
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

std::optional<FaseImportata> RiunioniApp::faseImportata(const Riunione& riunione) const {
  return FaseImportata::calcola(riunione, inLavorazione_.count(riunione.id) > 0, false, importateFerme_);
}

bool RiunioniApp::voceInCoda(const Riunione&) const { return false; }

fondamenta::Compito<void> RiunioniApp::annullaImportazioneRiunione(Uuid) { co_return; }

}  // namespace nucleo
