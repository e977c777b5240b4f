#pragma once
// Scripted in-process models with the offline diarizer's feature names, loaded
// through the model layer's real path (bundle marker → registry).
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Piattaforma/MLCore/InProcess.hpp"

namespace offlineprove {

using namespace piattaforma::mlcore;

// A temporary folder per test, removed at the end.
struct CartellaProvvisoria {
  std::filesystem::path percorso;
  explicit CartellaProvvisoria(const std::string& nome)
      : percorso(std::filesystem::temp_directory_path() / ("offline-" + nome + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(percorso);
    std::filesystem::create_directories(percorso);
  }
  ~CartellaProvvisoria() { std::filesystem::remove_all(percorso); }
};

// Registers `m` under `chiave` and loads it from a bundle in `cartella`.
struct ModelloScritto {
  InProcessRegistry::Registration registrazione;
  std::shared_ptr<Model> modello;
  std::shared_ptr<CallLog> chiamate;
  ModelloScritto(const std::filesystem::path& cartella, const std::string& chiave, InProcessModel m) {
    chiamate = m.calls;
    registrazione = InProcessRegistry::shared().add(chiave, std::move(m));
    writeBundle(cartella / (chiave + ".mlmodelc"), chiave);
    modello = Model::load(cartella / (chiave + ".mlmodelc"));
  }
};

inline FeatureDescription arrayDescritto(std::string nome, std::vector<std::int64_t> forma) {
  FeatureDescription d;
  d.name = std::move(nome);
  d.shape = std::move(forma);
  return d;
}

}  // namespace offlineprove
