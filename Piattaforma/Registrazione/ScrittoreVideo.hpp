#pragma once
// The meeting's screen movie: HEVC (libx265 through libavcodec) in a QuickTime
// file written in fragments of 10 s, frames timed in 1/600 s by the caller
// (meeting time), a key frame at least every 4 s. Frames of another size than
// the movie's are scaled into it keeping their proportions, black around them
// (a window resized, a program's windows moved after the movie opened).
#include <filesystem>
#include <memory>
#include <string>

#include "Fondamenta/Errore.hpp"
#include "Piattaforma/Registrazione/CatturaSchermo.hpp"

namespace piattaforma {

class ErroreVideo : public fondamenta::Errore {
 public:
  using fondamenta::Errore::Errore;
};

class ScrittoreVideo {
 public:
  static constexpr int kFotogrammiAlSecondo = 10;
  static constexpr int kScalaTempo = 600;
  virtual ~ScrittoreVideo() = default;
  // Appends a frame at `secondi`. Throws ErroreVideo; after a throw the writer
  // has failed and writes nothing more.
  virtual void scrivi(const ImmagineSchermo& immagine, double secondi) = 0;
  // Flushes the encoder and finishes the movie. Throws ErroreVideo.
  virtual void chiudi() = 0;
  // Neither finished nor failed.
  virtual bool scrivendo() const = 0;
  // Drops the movie unfinished (the caller removes the file).
  virtual void annulla() = 0;
};

// Creates the movie (replacing a file there). Throws ErroreVideo.
std::unique_ptr<ScrittoreVideo> apriScrittoreVideo(const std::filesystem::path& file, int larghezza, int altezza,
                                                   int bitRate);

}  // namespace piattaforma
