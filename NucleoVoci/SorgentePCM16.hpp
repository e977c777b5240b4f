#pragma once
// Recordings as the diarizer reads them: a meeting channel's raw 16-bit PCM file
// mapped in place, anything else converted by the speech package to a temporary
// file that the caller's clean-up action deletes.
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "Sonetrakit/Audio/AudioSampleSource.hpp"

namespace nucleo {

class SorgentePCM16 : public sonetrakit::AudioSampleSource {
 public:
  explicit SorgentePCM16(std::shared_ptr<const sonetrakit::MappedBytes> dati) : dati_(std::move(dati)) {}
  // Bytes / 2; a trailing odd byte is ignored.
  std::ptrdiff_t sampleCount() const override;
  void copySamples(float* destinazione, std::ptrdiff_t inizio, std::ptrdiff_t quanti) const override;

 private:
  std::shared_ptr<const sonetrakit::MappedBytes> dati_;
};

struct SorgenteAudio {
  std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente;
  std::function<void()> pulisci;  // run once, after the last use
};

// ".pcm" (as written, lower case) is mapped raw; other files go through the
// package's converter. Throws the file's or the converter's error.
SorgenteAudio sorgenteAudio(const std::filesystem::path& registrazione);

}  // namespace nucleo
