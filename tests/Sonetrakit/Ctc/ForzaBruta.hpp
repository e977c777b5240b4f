#pragma once
// The best path of a token sequence over frame rows by enumeration of every
// monotone state path: the oracle of the CTC alignment and of the window
// scores built on it. Tiny sizes only.
#include <algorithm>
#include <vector>

#include "Sonetrakit/Ctc/CtcDPAlgorithm.hpp"

namespace prova_ctc {

using Righe = std::vector<std::vector<float>>;

struct Migliore {
  bool raggiungibile = false;
  float punteggio = 0;
  int inizio = 0, fine = 0;
};

// Every sequence of expanded states for frames 0..r-1 that starts in the
// leading blank or the first symbol, moves by 0, 1 or a permitted 2, and ends
// in the last symbol or the trailing blank. The leading blank costs nothing.
inline Migliore forzaBruta(const Righe& righe, const std::vector<int>& ids, int blank, int r) {
  const int S = 2 * static_cast<int>(ids.size()) + 1;
  const auto simbolo = [&](int s) { return s % 2 == 1 ? ids[static_cast<std::size_t>(s / 2)] : -2; };
  const auto costo = [&](int s, const std::vector<float>& riga) -> float {
    const auto dentro = [&](int i) { return i >= 0 && i < static_cast<int>(riga.size()); };
    if (s == 0) return 0;
    if (s % 2 == 0) return dentro(blank) ? riga[static_cast<std::size_t>(blank)] : 0.0f;
    const int id = simbolo(s);
    if (id == -1) return 0;
    return dentro(id) ? riga[static_cast<std::size_t>(id)] : sonetrakit::CtcDPAlgorithm::NEG;
  };
  const auto salto = [&](int da, int a) {
    if (a - da != 2 || a % 2 == 0) return false;
    const int x = simbolo(a), y = simbolo(da);
    return x == -1 ? y != -1 : !(y == x);
  };
  Migliore m;
  std::vector<int> percorso(static_cast<std::size_t>(r));
  const auto visita = [&](auto&& self, int t, int stato, float somma) -> void {
    if (t == r) {
      if (stato < S - 2) return;
      int inizio = -1, fine = 0;
      for (int i = 0; i < r; ++i) {
        if (inizio < 0 && percorso[static_cast<std::size_t>(i)] == 1) inizio = i;
        if (percorso[static_cast<std::size_t>(i)] % 2 == 1) fine = i + 1;
      }
      if (!m.raggiungibile || somma > m.punteggio) m = {true, somma, inizio, fine};
      return;
    }
    for (int s = stato; s <= std::min(stato + 2, S - 1); ++s) {
      if (s == stato + 2 && !salto(stato, s)) continue;
      const float c = costo(s, righe[static_cast<std::size_t>(t)]);
      if (c <= sonetrakit::CtcDPAlgorithm::NEG) continue;
      percorso[static_cast<std::size_t>(t)] = s;
      self(self, t + 1, s, somma + c);
    }
  };
  visita(visita, 0, 0, 0.0f);
  return m;
}

}  // namespace prova_ctc
