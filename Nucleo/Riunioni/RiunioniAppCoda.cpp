// What the meeting page asks about the import that makes a meeting: its phase,
// whether it still has an entry in the queue, and its cancellation.
#include <variant>

#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

std::optional<FaseImportata> RiunioniApp::faseImportata(const Riunione& riunione) const {
  const auto* voce = coda_.voce(riunione.id);
  const bool aspetta = voce && std::holds_alternative<CodaImportazioni::Voce::InCoda>(voce->fase);
  return FaseImportata::calcola(riunione, inLavorazione_.count(riunione.id) > 0, aspetta, importateFerme_);
}

bool RiunioniApp::voceInCoda(const Riunione& riunione) const { return coda_.voce(riunione.id) != nullptr; }

fondamenta::Compito<void> RiunioniApp::annullaImportazioneRiunione(Uuid id) {
  const auto* voce = coda_.voce(id);
  if (!voce) co_return;
  co_await annullaImportazione(voce->id);
}

}  // namespace nucleo
