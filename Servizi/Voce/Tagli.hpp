#pragma once
// Pure audio decisions of the speech service (16 kHz mono float samples): what
// counts as silence and where long audio is cut into pieces the model takes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace servizi::voce {

inline constexpr std::size_t campioniAlSecondo = 16000;
// One model call takes at most 30 s; pieces stay a little under it.
inline constexpr std::size_t massimoPezzo = 29 * campioniAlSecondo + campioniAlSecondo / 2;

// A half-open range of samples [da, a).
struct Pezzo {
  std::size_t da = 0;
  std::size_t a = 0;
  bool operator==(const Pezzo&) const = default;
};

// True when the audio holds no speech worth a model call: every 30 ms frame is
// below the speech level (RMS about −46 dBFS).
bool silenzio(std::span<const float> campioni);

// Cuts [0, n) into pieces of at most `massimo` samples. Where a cut is needed it
// falls in the quietest 0.2 s of the second half of the allowed stretch, so
// words are not split where a pause exists.
std::vector<Pezzo> taglia(std::span<const float> campioni, std::size_t massimo = massimoPezzo);

// Where a stream should be cut into a span while it is still arriving: the end of
// the first pause of at least `pausa` samples found after `minimo` samples, or a
// cut by `taglia`'s rule once `massimo` samples are waiting; 0 when no span is
// ready yet.
std::size_t fineTratto(std::span<const float> campioni, std::size_t pausa, std::size_t minimo, std::size_t massimo);

// PCM16 little-endian bytes to samples (× 2^-15). The byte count must be even.
std::vector<float> daPcm16(const std::string& byte);

}  // namespace servizi::voce
