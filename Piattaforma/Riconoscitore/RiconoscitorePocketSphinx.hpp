#pragma once
// The recogniser over PocketSphinx. A language is installed when its model folder
// exists under the models root ("en-us" serves en-US). Before a folder's first load
// its files are checked against the checksums its Debian package recorded, since
// the decoder crashes or ends the process on some damaged files. A loaded decoder
// (about 90 MB for en-US, most of it the language model) is kept for the life of
// the recogniser: loading it again costs the next dictation half a second, and a
// kept decoder carries over what it has learnt of the microphone (its cepstral
// mean), which a fresh one would have to learn again.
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
