/*
 * Runs the rules over a spoken request before a prompt is written from it, and reads the dictated
 * marks; each call builds its own PassiCatena, so nothing carries over between dictations.
 */
#include "Nucleo/Orchestratore/Passaggi.hpp"

#include "Cervello/Formattazione/PassiCatena.hpp"

namespace nucleo::passaggi {

std::optional<std::string> preparaPrompt(const std::string& testo, cervello::LinguaDettatura lingua,
                                         const Glossario& glossario) {
  cervello::PassiCatena passi(glossario, {}, cervello::CorrezioneFuzzy::correzioneDi(glossario));
  auto prima = passi.prepara(testo, lingua, cervello::ModoDettatura::normale);
  // Callers must handle nullopt: it means the rules left no request.
  if (prima.caso == cervello::PassiCatena::Prima::Caso::vuoto) return std::nullopt;
  return prima.testo;
}

cervello::SegniDettati segniDettati(const std::string& testo, const cervello::ContestoDettatura& contesto) {
  return cervello::PassiCatena{}.segniDettati(testo, contesto);
}

}  // namespace nucleo::passaggi
