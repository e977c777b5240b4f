#pragma once
// The recogniser over PocketSphinx. A language is installed when its model folder
// exists under the models root ("en-us" serves en-US). Before a folder's first load
// its files are checked against the checksums its Debian package recorded, since
// the decoder crashes or ends the process on some damaged files.
#include <filesystem>
#include <memory>
#include <optional>

#include "Piattaforma/Riconoscitore/Riconoscitore.hpp"

namespace piattaforma {

struct OpzioniPocketSphinx {
  std::filesystem::path cartellaModelli = "/usr/share/pocketsphinx/model";
  // Where dpkg keeps the packages' checksum lists ("<pacchetto>.md5sums").
  std::filesystem::path infoPacchetti = "/var/lib/dpkg/info";
  // A JSGF grammar that replaces the language model: recognition is then limited to
  // its sentences (tests of exact text).
  std::optional<std::filesystem::path> grammatica;
};

std::shared_ptr<Riconoscitore> creaRiconoscitorePocketSphinx(OpzioniPocketSphinx opzioni = {});

}  // namespace piattaforma
