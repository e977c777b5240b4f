#pragma once
// What the CTC tests share: a private folder per test, files written into it,
// the package's log lines kept in memory, and the committed data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Registro.hpp"

namespace prova_ctc {

namespace fs = std::filesystem;

inline fs::path dati(const std::string& nome) { return fs::path(VELANTO_SORGENTI) / "tests/Sonetrakit/Ctc/dati" / nome; }

inline void scriviFile(const fs::path& percorso, const std::string& contenuto) {
  fs::create_directories(percorso.parent_path());
  std::ofstream(percorso, std::ios::binary) << contenuto;
}

// A fresh folder and a log kept in memory, both undone at the end.
class ConCartella : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> contatore{0};
    cartella = fs::temp_directory_path() / ("ctc-prova-" + std::to_string(::getpid()) + "-" + std::to_string(++contatore));
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    precedente_ = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente_);
    std::error_code ec;
    fs::remove_all(cartella, ec);
  }
  // Messages of one category, in order.
  std::vector<std::string> messaggi(const std::string& categoria) const {
    std::vector<std::string> out;
    for (const auto& r : registro->righe())
      if (r.categoria == categoria) out.push_back(r.messaggio);
    return out;
  }
  fs::path cartella;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();

 private:
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente_;
};

}  // namespace prova_ctc
