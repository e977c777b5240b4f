#include "Nucleo/Orchestratore/Passaggi.hpp"

#include <unordered_set>

#include "Cervello/Formattazione/PassiCatena.hpp"

// The text module does not yet offer the spoken-command recognisers, the
// adaptation to the cursor, the styles' rewriting, the file tags and the rich-text
// form: until it does, the steps below leave the text as it is (no command
// recognised, plain text pasted). Each is one call to replace.

namespace nucleo::passaggi {

Riconoscitori Riconoscitori::delModulo() {
  Riconoscitori r;
  r.invio = [](const std::string& testo) { return std::make_pair(testo, false); };
  r.perSelezione = [](const std::string&, cervello::LinguaDettatura, bool) {
    return std::optional<cervello::LunghezzaPrompt>();
  };
  r.lunghezza = [](const std::string&, cervello::LinguaDettatura) { return std::optional<cervello::LunghezzaPrompt>(); };
  return r;
}

std::optional<std::string> preparaPrompt(const std::string& testo, cervello::LinguaDettatura lingua,
                                         const Glossario& glossario) {
  cervello::PassiCatena passi(glossario, {});
  auto prima = passi.prepara(testo, lingua, cervello::ModoDettatura::normale);
  if (prima.caso == cervello::PassiCatena::Prima::Caso::vuoto) return std::nullopt;
  return prima.testo;
}

cervello::SegniDettati segniDettati(const std::string& testo, const cervello::ContestoDettatura& contesto) {
  return cervello::PassiCatena{}.segniDettati(testo, contesto);
}

std::string adatta(const std::string& testo, const cervello::ContestoDettatura&, const Glossario&,
                   const cervello::SegniDettati&) {
  return testo;
}

cervello::Stile::Gruppo gruppo(CategoriaApp categoria) {
  using G = cervello::Stile::Gruppo;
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

bool editorConTag(const std::string& bundleID) {
  static const std::unordered_set<std::string> editori{"com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf",
                                                       "cursor", "windsurf"};
  return editori.count(bundleID) > 0;
}

std::string taggaFile(const std::string& testo, const std::vector<std::string>&) { return testo; }

std::string applicaStile(const std::string& testo, const Glossario&, const cervello::SegniDettati&, cervello::Stile) {
  return testo;
}

cervello::DaIncollare daIncollare(const std::string& testo, const cervello::ContestoDettatura&) {
  return {testo, std::nullopt, false};
}

}  // namespace nucleo::passaggi
