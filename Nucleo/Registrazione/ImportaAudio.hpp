#pragma once
// Turns an audio or video file into a meeting of the archive, as if recorded:
// the file's whole soundtrack becomes channel io, channel altri stays empty, and
// the meeting waits for transcription. The work happens in a staging folder
// beside the archive ("importazioni", one folder per import), which the archive
// then adopts whole, so it never sees a half-made meeting.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Audio/LettoreAudio.hpp"

namespace nucleo {

class ArchivioRiunioni;

namespace ImportaAudio {

struct Opzioni {
  cervello::LinguaDettatura lingua = cervello::LinguaDettatura::it;
  bool tieniAudio = false;
  std::optional<std::string> nomeIo;
  std::optional<fondamenta::Uuid> cartella;
  double durataMassima = LettoreAudio::durataMassimaImport;
  bool operator==(const Opzioni&) const = default;
};

struct Esito {
  cervello::Riunione riunione;
  float picco = 0;
  double secondiLettura = 0;
  bool operator==(const Esito& o) const {
    return riunione == o.riunione && picco == o.picco && secondiLettura == o.secondiLettura;
  }
};

// Below this peak a recording is very quiet.
inline constexpr float sogliaPicco = 0.005f;

// Throws LettoreAudio::Errore or fondamenta::Annullato; on every failure the
// staging folder of this import is gone.
fondamenta::Compito<Esito> leggi(std::filesystem::path file, std::shared_ptr<ArchivioRiunioni> archivio,
                                 Opzioni opzioni, std::optional<std::filesystem::path> radice,
                                 std::chrono::system_clock::time_point adesso,
                                 std::function<void(double)> avanzamento);

// "importazioni" beside the archive's folder.
std::filesystem::path cartellaImportazioni(const ArchivioRiunioni& archivio);
// Removes every entry of the folder; how many went. Never throws.
int togliRimaste(const std::filesystem::path& cartella);
// The meeting title of a file name: without its extension, trimmed, 120 characters at most.
std::string titolo(std::string_view nome);

}  // namespace ImportaAudio
}  // namespace nucleo
