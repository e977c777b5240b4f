/*
 * Fills the set of replaceable recognisers with the text module's own, so a caller can swap one
 * without touching the rest.
 */
#include "Nucleo/Orchestratore/Passaggi.hpp"

#include "Cervello/Formattazione/ComandoInvio.hpp"
#include "Cervello/Formattazione/ComandoPrompt.hpp"

namespace nucleo::passaggi {

Riconoscitori Riconoscitori::delModulo() {
  // The lambdas capture nothing, so the returned struct depends on no other object's lifetime.
  Riconoscitori r;
  r.invio = [](const std::string& testo) { return cervello::ComandoInvio::riconosci(testo); };
  r.perSelezione = [](const std::string& testo, cervello::LinguaDettatura lingua, bool proposta) {
    return cervello::ComandoPrompt::trasformazione(testo, lingua, proposta);
  };
  r.lunghezza = [](const std::string& testo, cervello::LinguaDettatura lingua) {
    return cervello::ComandoPrompt::lunghezza(testo, lingua);
  };
  return r;
}

}  // namespace nucleo::passaggi
