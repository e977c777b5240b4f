#pragma once
// The crash-safe record of output changes: before an output is muted or turned
// down, what is about to change and each value before it is written to disk, so
// that a crash or a kill cannot leave the user's sound off. The next start puts
// the outputs back; an output not connected then stays in the record and is put
// back when it returns. A value the user changed by hand meanwhile is left as set.
//
// Not thread-safe: its owner (the muting while dictating) uses it on its serial queue.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Piattaforma/Audio/UsciteAudio.hpp"

namespace nucleo {

// One change to one output.
struct Silenziamento {
  struct Elemento {
    std::uint32_t elemento = 0;  // 0 is the whole output
    float prima = 0;             // the value before the change
    bool operator==(const Elemento&) const = default;
  };
  std::string uid;
  piattaforma::ProprietaUscita proprieta = piattaforma::ProprietaUscita::muto;
  float messo = 0;  // the value set: 1 for mute, 0 for volume
  std::vector<Elemento> elementi;
  std::chrono::system_clock::time_point data;  // when the change was decided
  bool operator==(const Silenziamento&) const = default;
};

// The file's text: a JSON array, pretty-printed with sorted keys, dates as
// ISO 8601 UTC. Reading requires every key (fondamenta::ErroreJson otherwise).
std::string codificaSilenziamenti(const std::vector<Silenziamento>& lista);
std::vector<Silenziamento> decodificaSilenziamenti(std::string_view testo);

class RecordRipristino {
 public:
  RecordRipristino(std::shared_ptr<piattaforma::UsciteAudio> uscite, std::filesystem::path file);

  // "musica-muta.json" in the application's data folder.
  static std::filesystem::path filePredefinito();

  // Changes made and not yet undone, in the order they were made.
  std::vector<Silenziamento>& daRimettere() { return daRimettere_; }
  const std::filesystem::path& file() const { return file_; }

  // The list in the file; empty when there is none or it is damaged (then it is deleted).
  std::vector<Silenziamento> leggiFile();
  // Makes the file match the list (deleting it when the list is empty); false,
  // logged, when that failed.
  bool salvaFile();
  // One element of one record put back: true when it needs no further attention
  // (put back, or changed by hand), false when it must be tried again later.
  bool rimettiElemento(const Silenziamento::Elemento& e, const Silenziamento& s);
  // Puts back what it can, keeps the rest, and rewrites the file when that changed.
  void rimettiUscite();
  // The start of the program: the record a crash left behind.
  void rimettiDallaVoltaPrima();

 private:
  std::shared_ptr<piattaforma::UsciteAudio> uscite_;
  std::filesystem::path file_;
  std::vector<Silenziamento> daRimettere_;
};

}  // namespace nucleo
