#pragma once
// A short command run to its end: an executable by absolute path and an argument
// vector (never a shell), standard output collected, standard error discarded,
// the process terminated when it outlives its time.
#include <map>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma {

struct EsitoComando {
  bool avviato = false;  // false: it could not be started
  std::string uscita;    // what it wrote before it ended or was terminated
  int stato = -1;        // exit status; -1 when it did not exit normally
  std::string errori;    // its standard error (only when asked for)
};

struct OpzioniComando {
  bool conErrori = false;  // collect standard error too (else it is discarded)
  // Entries set or replaced in the application's environment for the command.
  std::map<std::string, std::string> ambiente;
};

// Blocks the calling thread until the command ends (at most `limite` plus the
// time to reap it).
EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite);
EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite, const OpzioniComando& opzioni);

}  // namespace piattaforma
