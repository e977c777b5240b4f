#pragma once
// The diarizer benchmarks' material, written once per run into the folder
// `cartella()` names and removed at exit: the model runtime from the npm cache
// (then the one models load with), the generated graphs and the espeak-ng
// recordings. Needs VELANTO_SORGENTI and VELANTO_CACHE.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "EseguiProgramma.hpp"
#include "Piattaforma/MLCore/Model.hpp"

inline const std::filesystem::path& materialeDiarizzazione(std::filesystem::path (*cartella)()) {
  static std::filesystem::path (*daTogliere)() = cartella;
  static const std::filesystem::path d = [] {
    const auto t = daTogliere();
    const std::string sorgenti = VELANTO_SORGENTI;
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Piattaforma/MLCore/prepara-prove.sh", t.string(),
                     std::string(VELANTO_CACHE) + "/npm"});
    eseguiProgramma({"/bin/bash", sorgenti + "/tests/Sonetrakit/OfflinePipeline/prepara-diarizzazione.sh", t.string()});
    std::atexit([] { std::filesystem::remove_all(daTogliere()); });
    piattaforma::mlcore::Model::setRuntimeLibraryPath(t / "libonnxruntime.so.1");
    return t;
  }();
  return d;
}
