#pragma once
// The material of the benchmarks that run generated graphs, written into a
// folder of the benchmark's own and removed at exit: the model runtime from the
// npm cache (then the one models load with) and the further preparations each
// benchmark names (argument vectors, run in order). Needs VELANTO_SORGENTI and
// VELANTO_CACHE.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EseguiProgramma.hpp"
#include "Piattaforma/MLCore/Model.hpp"

inline void preparaMaterialeModelli(const std::filesystem::path& t, const std::vector<std::vector<std::string>>& passi) {
  static std::vector<std::filesystem::path> daTogliere;
  if (daTogliere.empty())
    std::atexit([] {
      for (const auto& d : daTogliere) std::filesystem::remove_all(d);
    });
  daTogliere.push_back(t);
  eseguiProgramma({"/bin/bash", std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/MLCore/prepara-prove.sh", t.string(),
                   std::string(VELANTO_CACHE) + "/npm"});
  for (const auto& p : passi) eseguiProgramma(p);
  piattaforma::mlcore::Model::setRuntimeLibraryPath(t / "libonnxruntime.so.1");
}
