/*
 * Forwards the cursor adaptation and the choice of what to paste to the text module, keeping no
 * state.
 */
#include "Cervello/Contesto/AdattaAlContesto.hpp"
#include "Cervello/Contesto/TestoRicco.hpp"
#include "Nucleo/Orchestratore/Passaggi.hpp"

namespace nucleo::passaggi {

std::string adatta(const std::string& testo, const cervello::ContestoDettatura& contesto, const Glossario& glossario,
                   const cervello::SegniDettati& segni) {
  // Of the dictated marks, just the final full stop and final line break are passed on.
  return cervello::AdattaAlContesto::adatta(testo, contesto, glossario, segni.puntoFinale, segni.aCapoFinale);
}

cervello::DaIncollare daIncollare(const std::string& testo, const cervello::ContestoDettatura& contesto) {
  return cervello::TestoRicco::daIncollare(testo, contesto);
}

}  // namespace nucleo::passaggi
