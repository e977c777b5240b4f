#pragma once
// Where the fixture put the runtime library and the generated graphs.
#include <filesystem>
#include <string>

#include "Piattaforma/MLCore/Model.hpp"

namespace mlcoreprove {

inline std::filesystem::path materiale() { return VELANTO_MLCORE_PROVA; }
inline std::filesystem::path grafo(const std::string& nome) { return materiale() / "grafi" / nome; }

// Points the layer at the fixture's runtime (once per process).
inline void usaRuntimeDiProva() {
  piattaforma::mlcore::Model::setRuntimeLibraryPath(materiale() / "libonnxruntime.so.1");
}

}  // namespace mlcoreprove
