#pragma once
// Planted audio for the long-audio tests: each 80 ms frame carries one
// symbol as a constant level (id / 1000; 0 is silence).
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Sonetrakit/Tdt/AsrManager.hpp"

namespace sonetrakit {

constexpr int kPiantaFrame = 1280;

// Audio in which each 80 ms frame carries one symbol: a constant level whose
// value names the token (0 is silence). Level = id / 1000.
struct Pianta {
  std::vector<float> audio;
  std::vector<std::pair<int, int>> attesi;  // (token, frame)
};

// Words of two pieces every `passo` frames from frame 3; pauses where `pausa`
// says so.
inline Pianta pianta(int frames, int passo, const std::function<bool(int)>& pausa = {}) {
  Pianta p;
  p.audio.assign(static_cast<std::size_t>(frames) * kPiantaFrame, 0.0f);
  int parola = 0;
  for (int f = 3; f + 1 < frames; f += passo) {
    if (pausa && pausa(f)) continue;
    const int inizio = 10 + 2 * (parola % 40), seguito = inizio + 1;
    for (auto [id, g] : {std::pair{inizio, f}, std::pair{seguito, f + 1}}) {
      std::fill_n(p.audio.begin() + static_cast<std::ptrdiff_t>(g) * kPiantaFrame, kPiantaFrame, static_cast<float>(id) / 1000.0f);
      p.attesi.emplace_back(id, g);
    }
    ++parola;
  }
  return p;
}

// The (token, frame) pairs of a result: timings carry the emission delay, the
// frames are read back without it.
inline std::vector<std::pair<int, int>> letti(const ASRResult& r) {
  std::vector<std::pair<int, int>> v;
  for (const auto& t : *r.tokenTimings)
    v.emplace_back(t.tokenId, static_cast<int>(std::lround(t.startTime / 0.08)) + AsrManager::emissionDelayFrames());
  return v;
}

}  // namespace sonetrakit
