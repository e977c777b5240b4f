#pragma once
// Delivery of text into the focused application.
#include <string>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Orchestratore/EsitoIncolla.hpp"

namespace nucleo {

class Inseritore {
 public:
  virtual ~Inseritore() = default;
  // soloCopiato when the target did not read the pasteboard; a throw is a failed paste.
  virtual fondamenta::Compito<EsitoIncolla> incolla(cervello::DaIncollare contenuto) = 0;
  // Puts the text on the clipboard without pasting; ends a paste still in progress.
  virtual void copia(std::string testo) = 0;
};

}  // namespace nucleo
