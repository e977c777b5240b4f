/*
 * Cuts incoming samples into 20 ms windows, turns each window's RMS into a smoothed level and
 * writes it to a ring that readers walk backwards. The window sum, the smoother and the ring sit
 * in one locked block, so a reader never meets a half-made update.
 */
#include "Nucleo/Onda/LivelliOnda.hpp"

#include <algorithm>
#include <cmath>

namespace nucleo {

float NormalizzatoreLivello::segui(float rms) {
  // The floor keeps log10 away from zero: pure silence becomes -140 dB.
  const float db = 20.0f * std::log10(std::max(rms, 1e-7f));
  float livello = (db - minimoDB) / (massimoDB - minimoDB);
  if (!(livello > 0)) livello = 0;  // also a NaN from equal bounds
  if (livello > 1) livello = 1;
  // It rises faster than it falls: with the defaults, full level takes 0 to 0.7 in one step, while
  // silence takes 1 only to 0.85.
  const float coeff = livello > valore ? attacco : rilascio;
  valore = valore + (livello - valore) * coeff;
  return valore;
}

LivelliOnda::LivelliOnda(NormalizzatoreLivello normalizzatore) {
  normalizzatore.valore = 0;
  anello_.con([&](Anello& a) { a.normalizzatore = normalizzatore; });
}

void LivelliOnda::aggiungi(const float* campioni, std::size_t quanti, double frequenza) {
  if (quanti == 0) return;
  if (!std::isfinite(frequenza) || frequenza <= 0) return;
  anello_.con([&](Anello& a) {
    // The window length depends on the rate. Samples kept from a 48000 Hz window (960 long) could
    // exceed a 16000 Hz one (320 long) and make the remainder below negative.
    if (a.frequenza != frequenza) {
      a.sommaQuadrati = 0;
      a.accumulati = 0;
      a.frequenza = frequenza;
    }
    // At least one sample, or a rate under 50 would give an empty window and the loop would not
    // advance.
    const auto finestra = std::max<std::int64_t>(1, static_cast<std::int64_t>(frequenza * kFinestraSecondi));
    std::size_t i = 0;
    while (i < quanti) {
      const auto presi = std::min<std::size_t>(quanti - i, static_cast<std::size_t>(finestra - a.accumulati));
      float somma = 0;
      for (std::size_t k = 0; k < presi; ++k) somma += campioni[i + k] * campioni[i + k];
      a.sommaQuadrati += somma;
      a.accumulati += static_cast<std::int64_t>(presi);
      i += presi;
      if (a.accumulati == finestra) {
        const float rms = std::sqrt(a.sommaQuadrati / static_cast<float>(finestra));
        a.valori[static_cast<std::size_t>(a.prossimo)] = a.normalizzatore.segui(rms);
        a.prossimo = (a.prossimo + 1) % kCapienza;
        a.scritti += 1;
        a.sommaQuadrati = 0;
        a.accumulati = 0;
      }
    }
  });
}

int LivelliOnda::ultimiIn(float* uscita, int n) const {
  const int k = std::clamp(n, 0, kCapienza);
  anello_.con([&](const Anello& a) {
    for (int i = 0; i < k; ++i) {
      // The second modulo handles negative remainders: with `prossimo` 0 and i 0, -1 becomes slot
      // 63.
      const auto slot = ((a.prossimo - 1 - i) % kCapienza + kCapienza) % kCapienza;
      uscita[i] = i < a.scritti ? a.valori[static_cast<std::size_t>(slot)] : 0.0f;
    }
  });
  return k;
}

std::vector<float> LivelliOnda::ultimi(int n) const {
  std::vector<float> r(static_cast<std::size_t>(std::clamp(n, 0, kCapienza)));
  ultimiIn(r.data(), n);
  return r;
}

// The normaliser's bounds and speeds stay, as does the rate; only what was measured is cleared.
void LivelliOnda::azzera() {
  anello_.con([](Anello& a) {
    a.valori.fill(0);
    a.prossimo = 0;
    a.scritti = 0;
    a.normalizzatore.valore = 0;
    a.sommaQuadrati = 0;
    a.accumulati = 0;
  });
}

}  // namespace nucleo
