#pragma once
// The diarizer benchmarks' material, written once per run into the folder
// `cartella()` names and removed at exit: the model runtime, the generated
// graphs and the espeak-ng recordings.
#include <filesystem>
#include <string>

#include "MaterialeModelli.hpp"

inline const std::filesystem::path& materialeDiarizzazione(std::filesystem::path (*cartella)()) {
  static const std::filesystem::path d = [cartella] {
    const auto t = cartella();
    preparaMaterialeModelli(t, {{"/bin/bash", std::string(VELANTO_SORGENTI) +
                                                  "/tests/Sonetrakit/OfflinePipeline/prepara-diarizzazione.sh",
                                 t.string()}});
    return t;
  }();
  return d;
}
