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
  bool operator==(const IndiziCampo&) const = default;

  // One comma-separated line for the log.
  std::string descrizione() const;
};

}  // namespace nucleo
