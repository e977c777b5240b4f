#pragma once
// Audio files of any container and codec FFmpeg reads: what a file holds (tracks,
// declared length, protection, recorded date) and its audio, every audio track
// mixed, as interleaved float frames at a chosen rate, one buffer at a time so
// that hours of audio never sit in memory.
//
// Not thread-safe: one file is used from one thread (or serial queue) at a time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

// FFmpeg's error codes are negative: −errno for system failures, a tag of four
// letters for its own. This one is ours: the audio is encrypted (DRM) and no key
// was given.
inline constexpr int kErroreProtetto =
    -static_cast<int>(static_cast<unsigned>('D') | (static_cast<unsigned>('R') << 8) |
                      (static_cast<unsigned>('M') << 16) | (static_cast<unsigned>('!') << 24));

// A failure of FFmpeg: the operation and its code. The text is for logs; the core
// turns the code into its own sentences.
class ErroreFileAudio : public fondamenta::Errore {
 public:
  ErroreFileAudio(std::string operazione, int codice);
  const std::string& operazione() const { return operazione_; }
  int codice() const { return codice_; }

 private:
  std::string operazione_;
  int codice_;
};

struct InfoFileAudio {
  int tracceAudio = 0;
  int tracce = 0;                // every track, audio included
  std::optional<double> durata;  // declared length in seconds; none when the file declares none
  bool protetto = false;         // an audio track is encrypted
  int frequenza = 0;             // sample rate of the first audio track, as stored (0 when unknown)
  std::optional<std::chrono::system_clock::time_point> registratoIl;  // "creation_time" of the metadata
};

// One buffer of the mix: `frame` frames of `canali` interleaved floats. Valid until
// the next call of prossimo().
struct BloccoFileAudio {
  const float* dati = nullptr;
  std::size_t frame = 0;
  int canali = 1;
};

class FileAudio {
 public:
  // Opens and probes the file. Throws ErroreFileAudio.
  static std::unique_ptr<FileAudio> apri(const std::filesystem::path& percorso);
  virtual ~FileAudio() = default;

  virtual const InfoFileAudio& info() const = 0;
  // Starts reading the audio tracks converted to `frequenza`. A single track keeps
  // its channels; several tracks are each averaged to one channel and summed, as a
  // mixer would. Throws ErroreFileAudio.
  virtual void avviaLettura(int frequenza) = 0;
  // The next buffer, none at the end. Packets the decoder refuses are skipped, as
  // players do; a failure to read the file throws ErroreFileAudio.
  virtual std::optional<BloccoFileAudio> prossimo() = 0;
};

// The kinds of file this build's FFmpeg opens and decodes, from the ones people
// bring to an import: its demuxer and the usual codec of the kind are both there.
// `sinonimo` marks a second extension of a kind already named ("aif").
struct FormatoLeggibile {
  std::string estensione;
  bool video = false;
  bool sinonimo = false;
};
const std::vector<FormatoLeggibile>& formatiLeggibili();

// The file system's birth time of the file, when it records one.
std::optional<std::chrono::system_clock::time_point> dataCreazioneFile(const std::filesystem::path& percorso);

}  // namespace piattaforma
