#pragma once
// Geometry of the pill's two small drawings: the live waveform and the processing
// sweep. 15 bars, 3 points wide, left edges 5.5 apart, in an 80 × 20 area, each
// centred vertically. Every frame is a function of its date alone.
#include <array>
#include <vector>

#include "Nucleo/Onda/LivelliOnda.hpp"

namespace nucleo {

inline constexpr int kNumeroBarre = 15;
inline constexpr float kAltezzaArea = 20;
inline constexpr float kLarghezzaArea = 80;
inline constexpr float kLarghezzaBarra = 3;
inline constexpr float kPassoBarre = 5.5f;

struct Barra {
  float altezza = 0;
  float opacita = 1;
};
using FotogrammaBarre = std::array<Barra, kNumeroBarre>;

// Bar levels from levels newest first: the newest group in the middle, older ones
// spreading outward and attenuated down to 0.65 at the edges.
std::vector<float> barre(const std::vector<float>& livelli, int n, int gruppo);

// Seconds from 1 January 2001, 00:00 UTC: the reference both drawings count from.
double secondiDaRiferimento(double secondiUnix);

// The waveform at a date (seconds from the reference), reading the 24 newest levels.
FotogrammaBarre fotogrammaOnda(const LivelliOnda& livelli, double secondi);
FotogrammaBarre fotogrammaOnda(const std::vector<float>& ultimiLivelli, double secondi);
// The sweep at a date (seconds from the reference).
FotogrammaBarre fotogrammaScintillio(double secondi);

}  // namespace nucleo
