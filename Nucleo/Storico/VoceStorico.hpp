#pragma once
// One stored dictation.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Nucleo/Orchestratore/EsitoIncolla.hpp"
#include "Nucleo/Storico/TempiDettatura.hpp"

namespace nucleo {

struct VoceStorico {
  std::optional<std::int64_t> id;  // assigned by the store
  std::chrono::system_clock::time_point data;
  std::optional<std::string> app;  // the identity the tables key on
  // The program the text went to (its desktop entry's id, else its own key); none
  // in entries made before it was kept.
  std::optional<std::string> programma;
  std::string grezzo;
  std::string finale;
  std::string motoreTrascrizione;
  std::string motoreFormattazione;
  std::vector<std::string> ripieghi;
  std::vector<std::string> note;
  TempiDettatura tempi;
  EsitoIncolla esito = EsitoIncolla::incollato;
  std::optional<std::string> fileAudio;
  cervello::ModoDettatura modo = cervello::ModoDettatura::normale;
  bool operator==(const VoceStorico&) const = default;
};

}  // namespace nucleo
