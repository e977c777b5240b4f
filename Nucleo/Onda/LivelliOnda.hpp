#pragma once
// Loudness levels for the waveform bars: one smoothed level between 0 and 1 per
// 20 ms of audio, kept in a ring of the 64 most recent. Shared by the recorder
// (writer) and the views (readers, at frame rate): every operation holds the one lock.
#include <array>
#include <cstdint>
#include <vector>

#include "Fondamenta/Asincrono/Protetto.hpp"

namespace nucleo {

struct NormalizzatoreLivello {
  float minimoDB = -50;
  float massimoDB = -10;
  float attacco = 0.7f;
  float rilascio = 0.15f;
  float valore = 0;

  NormalizzatoreLivello() = default;
  NormalizzatoreLivello(float minimo, float massimo, float att, float ril)
      : minimoDB(minimo), massimoDB(massimo), attacco(att), rilascio(ril) {}

  // Moves the smoothed value toward the level of an RMS amplitude; returns it.
  float segui(float rms);

  bool operator==(const NormalizzatoreLivello&) const = default;
};

class LivelliOnda {
 public:
  static constexpr int kCapienza = 64;
  static constexpr double kFinestraSecondi = 0.02;

  explicit LivelliOnda(NormalizzatoreLivello normalizzatore = {});

  // Feeds samples at `frequenza` samples a second. A window left incomplete is
  // finished by the next call; a call at another rate drops it first, and a rate
  // that is not a finite positive number is ignored.
  void aggiungi(const float* campioni, std::size_t quanti, double frequenza);
  void aggiungi(const std::vector<float>& campioni, double frequenza) {
    aggiungi(campioni.data(), campioni.size(), frequenza);
  }

  // The n most recent levels, newest first; slots not written since the last reset read 0.
  std::vector<float> ultimi(int n) const;
  // Same, into a caller's buffer (no allocation): writes min(n, 64) levels, returns how many.
  int ultimiIn(float* uscita, int n) const;

  void azzera();

 private:
  struct Anello {
    std::array<float, kCapienza> valori{};
    std::int64_t prossimo = 0;
    std::int64_t scritti = 0;
    NormalizzatoreLivello normalizzatore;
    float sommaQuadrati = 0;
    std::int64_t accumulati = 0;
    double frequenza = 0;  // rate of the window being filled
  };
  fondamenta::Protetto<Anello> anello_;
};

}  // namespace nucleo
