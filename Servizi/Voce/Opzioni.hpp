#pragma once
// Command line and environment of the speech service.
//
//   velanto-voce --ascolto FD --genitore PID [--cartella DIR] [--modello FILE]
//                [--vocabolario FILE] [--runtime FILE] [--fili N] [--fili-dal-carico]
//                [--fasci N] [--attesa-attiva]
//   velanto-voce --porta N [...]    (binds the port itself: manual runs and tests)
//   velanto-voce --verifica [--cartella DIR] [...]
//
// --fili: threads of one model call (VELANTO_VOCE_FILI when not given; otherwise
// the processors the service may run on, at most 6: more threads than those
// processors wait on each other once the processors are busy). --fili-dal-carico: fewer threads when the one-minute load
// leaves fewer cores free; measured slower than a fixed count once idle threads
// sleep and the service has its own scheduling group, so off by default.
// --fasci: the decoder's beam width (VELANTO_VOCE_FASCI when not given).
// --attesa-attiva: idle threads spin (for measuring only).
// Environment: VELANTO_VOCE_TOKEN (required to serve). Paths default to the files
// the install script leaves in the service's folder (by default the executable's own).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Servizi/Voce/ModelloWhisper.hpp"

namespace servizi::voce {

// Exit codes the app tells apart.
inline constexpr int uscitaUso = 2;              // bad command line or environment
inline constexpr int uscitaInutilizzabile = 97;  // model or runtime unusable: reinstall
inline constexpr int uscitaPortaOccupata = 98;

// On Debian's real recordings (1,722 words) width 2 made fewer word errors than
// width 1 on every set (2.6 % against 5.6 %) at about the same compute; width 4
// (2.3 %) costs a quarter more compute.
inline constexpr int fasciPredefiniti = 2;
inline constexpr int massimoFasci = 8;

// Threads of one model call on `processori` usable processors when none are asked for:
// all of them, at least 1 and at most 6. The encoder's attention, most of a call,
// is split by the model's 6 heads, one head per thread: 4 threads take two rounds
// where 6 take one, and more than 6 find nothing more to share.
int filiPredefiniti(unsigned processori);

class ErroreOpzioni : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Opzioni {
  bool verifica = false;
  int porta = -1;
  // A listening socket the app made and handed down.
  std::optional<int> ascolto;
  std::optional<long> genitore;
  std::string cartella;
  std::string modello, vocabolario, runtime, campione;
  ImpostazioniModello calcolo{.fasci = fasciPredefiniti};
  std::string token;

  // Throws ErroreOpzioni with a message for the user of the command line.
  static Opzioni leggi(const std::vector<std::string>& argomenti, const std::string& cartellaEseguibile,
                       const char* (*ambiente)(const char*));
};

}  // namespace servizi::voce
