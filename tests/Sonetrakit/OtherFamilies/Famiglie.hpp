#pragma once
// What the tests of these model families share: the generated graphs, the
// runtime, scripted in-process models, and the models folder pointed at a
// temporary place for the families that download on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Fondamenta/Registro.hpp"
#include "tests/Sonetrakit/OtherFamilies/SegnaliFamiglie.hpp"
#include "tests/WavPcm16.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"

namespace famiglie {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;

inline fs::path grafi() { return VELANTO_ALTRE_PROVA; }

inline void usaRuntimeDiProva() {
  ml::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
}

inline std::shared_ptr<ml::MultiArray> array(std::vector<std::int64_t> forma, float valore = 0,
                                             ml::DataType tipo = ml::DataType::Float32) {
  auto a = ml::MultiArray::make(std::move(forma), tipo);
  for (std::int64_t i = 0; i < a->count(); ++i) a->setLinear(i, valore);
  return a;
}

// The sorted listing of a folder, every level.
inline std::vector<std::string> elenco(const fs::path& d) {
  std::vector<std::string> v;
  for (auto& e : fs::recursive_directory_iterator(d)) v.push_back(fs::relative(e.path(), d).string());
  std::sort(v.begin(), v.end());
  return v;
}

// Models registered in process under fresh keys, each as a bundle in `cartella`.
struct Scriptati {
  fs::path cartella;
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
  std::shared_ptr<ml::Model> carica(ml::InProcessModel m) {
    const std::string chiave = "famiglie-" + std::to_string(::getpid()) + "-" + std::to_string(registrazioni.size());
    registrazioni.push_back(ml::InProcessRegistry::shared().add(chiave, std::move(m)));
    ml::writeBundle(cartella / (chiave + ".mlmodelc"), chiave);
    return ml::Model::load(cartella / (chiave + ".mlmodelc"));
  }
};

// 16 kHz mono 16-bit PCM WAV of the samples.
inline void scriviWav(const fs::path& p, const std::vector<float>& x) {
  std::vector<std::int16_t> q;
  for (float v : x) q.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
  prova_wav::scriviWavPcm16(p, q);
}

// Scripted models in a folder of the test's own, and the log kept in memory.
struct ConRegistroScriptati : ::testing::Test {
  explicit ConRegistroScriptati(const std::string& nome)
      : cartella(fs::temp_directory_path() / ("velanto-" + nome + "-" + std::to_string(::getpid()))) {}
  fs::path cartella;
  Scriptati s{cartella};
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchio;
  void SetUp() override {
    fs::create_directories(cartella);
    vecchio = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(vecchio);
    fs::remove_all(cartella);
  }
};

// The fake hub, with the models folder (Application Support) in the test's own folder.
struct ConHubEDati : prova_download::ConHub {
  void SetUp() override {
    ConHub::SetUp();
    usaRuntimeDiProva();
    const char* v = std::getenv("XDG_DATA_HOME");
    vecchiDati = v ? std::optional<std::string>(v) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (cartella / "dati").c_str(), 1);
  }
  void TearDown() override {
    if (vecchiDati) ::setenv("XDG_DATA_HOME", vecchiDati->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    ConHub::TearDown();
  }
  fs::path modelli() const { return cartella / "dati" / "Sonetrakit" / "Models"; }
  // Every file of the generated bundles in `sotto` served as the repository `repo`.
  void servi(const std::string& repo, const std::string& sotto) {
    for (auto& e : fs::recursive_directory_iterator(grafi() / sotto))
      if (e.is_regular_file()) {
        std::ifstream f(e.path(), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        const auto percorso = fs::relative(e.path(), grafi() / sotto).string();
        hub.aggiungi(repo, percorso, s.str(), percorso.ends_with(".onnx"));
      }
  }
  std::optional<std::string> vecchiDati;
};

}  // namespace famiglie
