#pragma once
// One line of Italian text for any error, used when an error becomes a fallback
// reason or an attempt's result.
#include <exception>
#include <string>

#include "Cervello/Formattazione/Codifica.hpp"

namespace cervello::DescrizioneErrore {

// "(radice)" for an empty path; keys joined with ".", indices in decimal.
std::string percorso(const PercorsoCodifica& percorso);
std::string decodifica(const ErroreDecodifica& errore);
std::string codifica(const ErroreCodifica& errore);
std::string descrivi(const std::exception& errore);
std::string descrivi(const std::exception_ptr& errore);

}  // namespace cervello::DescrizioneErrore
