#include "Nucleo/Orchestratore/Passaggi.hpp"

// Until the text module recognises the spoken send and prompt commands, nothing is
// recognised here.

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

}  // namespace nucleo::passaggi
