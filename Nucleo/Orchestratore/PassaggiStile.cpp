#include "Nucleo/Orchestratore/Passaggi.hpp"

#include <unordered_set>

// Until the text module rewrites styles and tags files, the text is left as it is.

namespace nucleo::passaggi {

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

}  // namespace nucleo::passaggi
