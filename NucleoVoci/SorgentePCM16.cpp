/*
 * Gives the diarizer float samples from a recording, read straight from mapped 16-bit bytes or
 * from a converted temporary file, paired with the action that cleans up after use.
 */
#include "NucleoVoci/SorgentePCM16.hpp"

#include <algorithm>
#include <cstdint>

namespace nucleo {

std::ptrdiff_t SorgentePCM16::sampleCount() const { return dati_ ? static_cast<std::ptrdiff_t>(dati_->size() / 2) : 0; }

// Copies what exists and leaves the rest of the destination as it was: from 10 samples, start 8
// and count 5 write two values.
void SorgentePCM16::copySamples(float* destinazione, std::ptrdiff_t inizio, std::ptrdiff_t quanti) const {
  const std::ptrdiff_t da = std::max<std::ptrdiff_t>(inizio, 0);
  const std::ptrdiff_t totale = sampleCount();
  if (quanti <= 0 || da >= totale) return;
  const std::ptrdiff_t n = std::min(quanti, totale - da);
  const std::uint8_t* b = dati_->data() + 2 * da;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    // Low byte first whatever the host's order: bytes 00 80 give -32768, which becomes -1.0.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
    destinazione[i] = static_cast<float>(v) * (1.0f / 32768.0f);
  }
}

SorgenteAudio sorgenteAudio(const std::filesystem::path& registrazione) {
  if (registrazione.extension() == ".pcm")
    return {std::make_shared<SorgentePCM16>(sonetrakit::MappedBytes::map(registrazione)), [] {}};
  sonetrakit::AudioSourceFactory fabbrica;
  auto convertita = std::make_shared<sonetrakit::DiskBackedAudioSampleSource>(
      fabbrica.makeDiskBackedSource(registrazione, 16000).first);
  // The action holds the converted source too, so it is still there when the clean-up runs.
  return {convertita, [convertita] { convertita->cleanup(); }};
}

}  // namespace nucleo
