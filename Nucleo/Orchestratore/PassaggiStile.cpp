/*
 * Maps application categories to style groups, adds file tags and applies the style, leaving the
 * text rules themselves to the text module.
 */
#include "Nucleo/Orchestratore/Passaggi.hpp"

#include "Cervello/Codice/VibeCoding.hpp"
#include "Cervello/Glossario/Testo.hpp"

namespace nucleo::passaggi {

cervello::Stile::Gruppo gruppo(CategoriaApp categoria) {
  using G = cervello::Stile::Gruppo;
  // With no default case, a compiler can warn when a new category is not mapped; the return after
  // the switch covers values outside the enumerators.
  switch (categoria) {
    case CategoriaApp::messaggi: return G::messaggi;
    case CategoriaApp::lavoro: return G::lavoro;
    case CategoriaApp::email: return G::email;
    case CategoriaApp::prompt:
    case CategoriaApp::documenti:
    case CategoriaApp::altro: return G::altro;
  }
  return G::altro;
}

bool editorConTag(const std::string& bundleID) { return cervello::VibeCoding::appConMenzioni().contains(bundleID); }

std::string taggaFile(const std::string& testo, const std::vector<std::string>& nomi) {
  return cervello::VibeCoding::conMenzioni(testo, nomi);
}

std::string applicaStile(const std::string& testo, const Glossario& glossario, const cervello::SegniDettati& segni,
                         cervello::Stile stile) {
  // Formal text goes back unchanged, before any glossary work.
  if (stile == cervello::Stile::formale) return testo;
  // Every word of a glossary term keeps its capital, as the term is written.
  cervello::Stile::Nomi nomi;
  // A term of two words adds two separate names, so each is also kept when it appears alone.
  for (const auto& voce : glossario)
    for (auto& parola : cervello::Testo::tokens(voce.termine)) nomi.insert(std::move(parola.testo));
  return cervello::Stile::applica(testo, nomi, segni.puntoFinale, stile);
}

}  // namespace nucleo::passaggi
