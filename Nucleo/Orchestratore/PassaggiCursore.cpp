#include "Nucleo/Orchestratore/Passaggi.hpp"

// Until the text module adapts to the cursor and builds the rich-text form, the
// text is left as it is and pasted as plain text.

namespace nucleo::passaggi {

std::string adatta(const std::string& testo, const cervello::ContestoDettatura&, const Glossario&,
                   const cervello::SegniDettati&) {
  return testo;
}

cervello::DaIncollare daIncollare(const std::string& testo, const cervello::ContestoDettatura&) {
  return {testo, std::nullopt, false};
}

}  // namespace nucleo::passaggi
