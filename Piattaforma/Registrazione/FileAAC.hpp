#pragma once
// AAC in an MPEG-4 audio file (16 kHz mono) for a meeting's compressed audio:
// a writer fed with float blocks, and the length of a written file. FFmpeg's own
// AAC encoder and MP4 muxer; the encoder's priming is trimmed by the file's edit
// list, so the length read back is the audio's, give or take one frame.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

// "Audio compresso: <passo> non riuscito (<testo di FFmpeg>)."
class ErroreFileAAC : public fondamenta::Errore {
 public:
  ErroreFileAAC(const std::string& passo, int codice);
  int codice() const { return codice_; }

 private:
  int codice_;
};

class ScrittoreAAC {
 public:
  virtual ~ScrittoreAAC() = default;
  // Mono samples at 16 kHz, in the range -1…1. Throws ErroreFileAAC.
  virtual void scrivi(const float* campioni, std::size_t n) = 0;
  // Flushes the encoder and finishes the file. Throws ErroreFileAAC.
  virtual void chiudi() = 0;
};

// Creates the file (replacing one there) for 16 kHz mono AAC at `bitRate` bit/s.
// Throws ErroreFileAAC.
std::unique_ptr<ScrittoreAAC> apriScrittoreAAC(const std::filesystem::path& file, int bitRate);

struct LunghezzaAudio {
  std::int64_t fotogrammi = 0;
  double frequenza = 0;
  double secondi() const { return frequenza > 0 ? static_cast<double>(fotogrammi) / frequenza : 0; }
};
// The audio length of a file's first audio track. Throws ErroreFileAAC.
LunghezzaAudio lunghezzaAudio(const std::filesystem::path& file);

}  // namespace piattaforma
