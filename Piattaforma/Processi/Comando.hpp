#pragma once
// A short command run to its end: an executable by absolute path and an argument
// vector (never a shell), standard output collected, standard error discarded,
// the process terminated when it outlives its time.
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma {

struct EsitoComando {
  bool avviato = false;  // false: it could not be started
  std::string uscita;    // what it wrote before it ended or was terminated
  int stato = -1;        // exit status; -1 when it did not exit normally
};

// Blocks the calling thread until the command ends (at most `limite` plus the
// time to reap it).
EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite);

}  // namespace piattaforma
