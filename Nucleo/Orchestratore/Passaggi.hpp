#pragma once
// The text steps of a dictation's processing, over the text module: the spoken
// send and prompt commands, the steps before a prompt, the dictated marks, the
// adaptation to the cursor, file tags, the style and the rich-text paste.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Formattazione/SegniDettati.hpp"
#include "Cervello/Formattazione/Stile.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Nucleo/Storico/CategoriaApp.hpp"

namespace nucleo::passaggi {

using Glossario = std::vector<cervello::VoceGlossario>;

// The spoken-command recognisers the decision uses.
struct Riconoscitori {
  // The text without a spoken send command at its end, and whether there was one.
  std::function<std::pair<std::string, bool>(const std::string& testo)> invio;
  // A short spoken command turning the selection (or, with the flag, the proposal) into a prompt.
  std::function<std::optional<cervello::LunghezzaPrompt>(const std::string& testo, cervello::LinguaDettatura lingua,
                                                         bool proposta)>
      perSelezione;
  // A spoken «creami un prompt…» request.
  std::function<std::optional<cervello::LunghezzaPrompt>(const std::string& testo, cervello::LinguaDettatura lingua)>
      lunghezza;

  // The text module's recognisers.
  static Riconoscitori delModulo();
};

// The request a prompt is written from, after the rules pre-pass; none when nothing is left.
std::optional<std::string> preparaPrompt(const std::string& testo, cervello::LinguaDettatura lingua,
                                         const Glossario& glossario);
// The marks the user dictated (only in the punctuation mode).
cervello::SegniDettati segniDettati(const std::string& testo, const cervello::ContestoDettatura& contesto);
std::string adatta(const std::string& testo, const cervello::ContestoDettatura& contesto, const Glossario& glossario,
                   const cervello::SegniDettati& segni);
// The style group of an application category.
cervello::Stile::Gruppo gruppo(CategoriaApp categoria);
// The AI code editors whose dictations get file tags.
bool editorConTag(const std::string& bundleID);
std::string taggaFile(const std::string& testo, const std::vector<std::string>& nomi);
// The style, keeping as written every word of the glossary's terms.
std::string applicaStile(const std::string& testo, const Glossario& glossario, const cervello::SegniDettati& segni,
                         cervello::Stile stile);
cervello::DaIncollare daIncollare(const std::string& testo, const cervello::ContestoDettatura& contesto);

}  // namespace nucleo::passaggi
