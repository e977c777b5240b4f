#pragma once
// The clues about the focused element from which a DoveIncollare is judged.
#include <optional>
#include <string>

#include "Nucleo/Contesto/FamigliaApp.hpp"

namespace nucleo {

struct IndiziCampo {
  bool accessibilita = false;
  bool completa = false;
  std::optional<std::string> bundleID;
  FamigliaApp famiglia = FamigliaApp::altra;
  bool campiWeb = false;
  bool fuoco = false;
  std::optional<std::string> ruolo;
  std::optional<std::string> sottoruolo;
  bool valoreScrivibile = false;
  bool cursore = false;
  bool antenatoModificabile = false;
  double millisecondi = 0;
  // The window in front is one of this program's own, which accessibility does
  // not look into: its fields take a paste by reading the clipboard, so the
  // paste's own receipt tells whether it landed.
  bool proprio = false;
  bool operator==(const IndiziCampo&) const = default;

  // One comma-separated line for the log.
  std::string descrizione() const;
  // Accessibility answers, yet the target could not be seen: nothing focused and
  // no application in front, or a focused element whose role could not be read.
  // A paste there may land nowhere.
  bool bersaglioIgnoto() const { return accessibilita && !proprio && (fuoco ? !ruolo : !bundleID); }
};

}  // namespace nucleo
