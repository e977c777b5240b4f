#pragma once
// Command line and environment of the speech service.
//
//   velanto-voce --ascolto FD --genitore PID [--cartella DIR] [--modello FILE]
//                [--vocabolario FILE] [--runtime FILE] [--fili N]
//   velanto-voce --porta N [...]    (binds the port itself: manual runs and tests)
//   velanto-voce --verifica [--cartella DIR] [...]
//
// Environment: VELANTO_VOCE_TOKEN (required to serve), VELANTO_VOCE_FILI (thread
// count when --fili is not given; otherwise the cores, at most 4). Paths default to the files the install
// script leaves in the service's folder (by default the executable's own).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace servizi::voce {

// Exit codes the app tells apart.
inline constexpr int uscitaUso = 2;              // bad command line or environment
inline constexpr int uscitaInutilizzabile = 97;  // model or runtime unusable: reinstall
inline constexpr int uscitaPortaOccupata = 98;

class ErroreOpzioni : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Opzioni {
  bool verifica = false;
  int porta = -1;
  // A listening loopback socket the app made and handed down.
  std::optional<int> ascolto;
  std::optional<long> genitore;
  std::string cartella;
  std::string modello, vocabolario, runtime, campione;
  int fili = 4;
  std::string token;

  // Throws ErroreOpzioni with a message for the user of the command line.
  static Opzioni leggi(const std::vector<std::string>& argomenti, const std::string& cartellaEseguibile,
                       const char* (*ambiente)(const char*));
};

}  // namespace servizi::voce
