#pragma once
// Compresses a meeting's raw channel files into one AAC file: the channels are
// mixed into one mono track at gain 0.7, each placed at its offset, clamped to
// -1…1, encoded at 16 kHz (32 kbit/s, once more at 24 kbit/s when that fails),
// and the result replaces the destination only after its length has been
// checked. The raw files are never touched. Synchronous; runs off the archive's
// own queue.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {
class ScrittoreAAC;
}

namespace nucleo::ComprimiAudio {

// Its text is its description (not localised).
class Errore : public fondamenta::Errore {
 public:
  using fondamenta::Errore::Errore;
};

inline constexpr std::int64_t kBlocco = 160000;  // samples per block of the mix (10 s)
inline constexpr int kBitRate = 32000;
inline constexpr int kBitRateRiprova = 24000;
inline constexpr const char* kTemporaneo = "audio-in-corso.m4a";

// One channel: its raw file and its offset in seconds on the meeting's timeline.
struct Canale {
  std::filesystem::path file;
  double ritardo = 0;
};

// What the compression needs of the encoder; the real ones by default, others
// in tests.
struct Codifica {
  std::function<std::unique_ptr<piattaforma::ScrittoreAAC>(const std::filesystem::path&, int bitRate)> apri;
  std::function<double(const std::filesystem::path&)> durata;  // seconds of a written file
};
Codifica codificaPredefinita();

// The channel's first sample on the mixed timeline: a negative offset counts as
// 0; rounded to the nearest sample, halves away from zero.
std::int64_t inizioDi(double ritardo);

// A double as its shortest text that reads back the same, with at least one
// decimal (12.5, 30.0).
std::string testoDouble(double x);

// Throws "l'audio compresso dura D s invece di E s" when |D - E| > 1.0.
void controllaDurata(double d, double e);

// Returns the compressed file's duration in seconds. Throws Errore or the
// underlying file or encoder error.
double comprimi(const std::vector<Canale>& canali, const std::filesystem::path& destinazione,
                const Codifica& codifica = codificaPredefinita());

}  // namespace nucleo::ComprimiAudio
