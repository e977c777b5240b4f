#pragma once
// What the user reads about the engine that transcribes on this machine: the
// menu's status line, the settings' notes and the privacy sentence. Localised:
// the Italian text, with "%@" for the engine's name, is the key.
#include <string>

#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"

namespace nucleo {

// The status line for the service's state; an error's message is not shown.
std::string testoStato(const VoceDelMac& voce, const ServizioVoce::Stato& stato);
std::string notaFormattazione(const VoceDelMac& voce);
std::string chiTrascrive(const VoceDelMac& voce);
std::string notaPrivacy(const VoceDelMac& voce);

}  // namespace nucleo
