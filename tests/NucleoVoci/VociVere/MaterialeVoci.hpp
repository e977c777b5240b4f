#pragma once
// The speaker tests' material (fixture "diarizzazione"): the generated two-voice
// model bundles and espeak-ng recordings, and those bundles served by the fake hub.
#include <filesystem>
#include <fstream>
#include <string>

#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/FintoHub/FintoHub.hpp"

namespace prova_voci {

inline std::filesystem::path materiale() { return VELANTO_DIARIZZAZIONE_PROVA; }
inline std::filesystem::path modelliGenerati() { return materiale() / "modelli" / "buoni" / "speaker-diarization"; }

inline std::string leggiFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The generated bundles as the hub's repository; `conGrafi` false keeps only
// what a Core ML repository has.
inline void servi(finto_hub::FintoHub& hub, bool conGrafi) {
  namespace fs = std::filesystem;
  const std::string repo(sonetrakit::fullRemotePath(sonetrakit::Repo::diarizer));
  for (const auto& e : fs::recursive_directory_iterator(modelliGenerati())) {
    if (!e.is_regular_file()) continue;
    const auto relativo = fs::relative(e.path(), modelliGenerati()).generic_string();
    if (!conGrafi && relativo.ends_with(".onnx")) continue;
    hub.aggiungi(repo, relativo, leggiFile(e.path()), relativo.ends_with(".onnx"));
  }
}

}  // namespace prova_voci
