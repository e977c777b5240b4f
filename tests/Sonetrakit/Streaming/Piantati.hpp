#pragma once
// Planted words for the live recognisers' generated model sets, shared by their
// tests and benchmarks:
// - the transducer set of the offline recogniser (version "ultra"): each 80 ms
//   frame holds a level naming its token, and the joint emits neither the token
//   it emitted last nor the one below it;
// - the unified set: each frame carries a symbol of two bits as 1 kHz tones,
//   one per half frame, and the joint never emits a token twice running.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Sonetrakit/Audio/AudioFormat.hpp"

namespace prova_piantati {

constexpr std::int64_t kFrame = 1280;  // samples of one encoder frame at 16 kHz

// One-piece words ("w<id>") on single frames, some frames apart.
struct ParoleALivello {
  std::vector<float> audio;        // 16 kHz mono
  std::vector<int> token;          // in order
  std::vector<std::int64_t> fine;  // each word's end sample
  std::string testo;
};

inline ParoleALivello paroleALivello(std::int64_t campioni, unsigned seme) {
  std::mt19937 g(seme);
  ParoleALivello p;
  p.audio.assign(static_cast<std::size_t>(campioni), 0.0f);
  const auto frames = campioni / kFrame;
  int ultimo = 0;
  for (std::int64_t f = 4; f + 1 < frames; f += 3 + static_cast<std::int64_t>(g() % 4)) {
    int id = 10 + static_cast<int>(g() % 80);
    while (id == ultimo || id == ultimo - 1) id = id == 89 ? 10 : id + 1;
    ultimo = id;
    std::fill_n(p.audio.begin() + static_cast<std::ptrdiff_t>(f * kFrame), kFrame, static_cast<float>(id) / 1000.0f);
    p.token.push_back(id);
    p.fine.push_back((f + 1) * kFrame);
    p.testo += (p.testo.empty() ? "w" : " w") + std::to_string(id);
  }
  return p;
}

// The unified set's tokens per symbol (symbol 0 is silence: blank) and their words.
inline const std::vector<int> kToken{1024, 5, 6, 7};
inline const std::vector<std::string> kParola{"", "uno", "due", "tre"};

struct Piantato {
  std::vector<int> simboli;  // per encoder frame, 0 = silence
  std::vector<std::int64_t> token, frame;
  std::string testo;
};

// Symbols every `passo` to `passo` + 2 frames, never the same twice in a row,
// after a silent start.
inline Piantato pianta(std::int64_t frames, unsigned seme, std::int64_t passo = 3) {
  std::mt19937 g(seme);
  Piantato p;
  p.simboli.assign(static_cast<std::size_t>(frames), 0);
  int ultimo = 0;
  for (std::int64_t k = 10; k < frames - 1; k += passo + static_cast<std::int64_t>(g() % 3)) {
    int s = 1 + static_cast<int>(g() % 3);
    if (s == ultimo) s = s % 3 + 1;
    ultimo = s;
    p.simboli[static_cast<std::size_t>(k)] = s;
    p.token.push_back(kToken[static_cast<std::size_t>(s)]);
    p.frame.push_back(k);
    p.testo += (p.testo.empty() ? "" : " ") + kParola[static_cast<std::size_t>(s)];
  }
  return p;
}

// Each bit of a frame's symbol is a 1 kHz tone over one half of the frame.
inline std::vector<float> audio(const Piantato& p, std::int64_t campioni) {
  std::vector<float> s(static_cast<std::size_t>(campioni), 0.0f);
  for (std::size_t k = 0; k < p.simboli.size(); ++k)
    for (int meta = 0; meta < 2; ++meta) {
      if (!((p.simboli[k] >> meta) & 1)) continue;
      for (std::int64_t i = 0; i < kFrame / 2; ++i) {
        const std::int64_t n = static_cast<std::int64_t>(k) * kFrame + meta * kFrame / 2 + i;
        if (n < campioni)
          s[static_cast<std::size_t>(n)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * n / 16000.0));
      }
    }
  return s;
}

// `n` samples from `da` as a 16 kHz mono buffer.
inline sonetrakit::PCMBuffer buffer(const std::vector<float>& s, std::size_t da, std::size_t n) {
  auto b = *sonetrakit::PCMBuffer::make(sonetrakit::AudioFormat{}, n);
  b.frameLength = n;
  b.floatChannelData[0].assign(s.begin() + static_cast<std::ptrdiff_t>(da),
                               s.begin() + static_cast<std::ptrdiff_t>(da + n));
  return b;
}

}  // namespace prova_piantati
