#pragma once
// Meetings made of numbered lines for the live link, the translator and the
// controller's live operations.
#include <string>

#include "Cervello/Riunioni/Riunione.hpp"

namespace prova_dal_vivo {

// A line every 10 s: far enough apart that no two merge into one transcript line.
inline cervello::SegmentoRiunione riga(int i, cervello::Canale canale = cervello::Canale::io,
                                       std::string testo = {}) {
  cervello::SegmentoRiunione s;
  s.canale = canale;
  s.da = 10.0 * i;
  s.a = s.da + 3;
  s.testo = testo.empty() ? "Frase numero " + std::to_string(i) + "." : testo;
  return s;
}

inline cervello::Riunione riunione(int righe, cervello::LinguaDettatura lingua = cervello::LinguaDettatura::it) {
  auto r = cervello::Riunione::registrata(fondamenta::Uuid::casuale(), "Riunione di prova",
                                          std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}, lingua, std::nullopt,
                                          {}, false, cervello::Riunione::Condivisione::privata, true, false);
  for (int i = 0; i < righe; ++i) r.segmenti.push_back(riga(i));
  return r;
}

}  // namespace prova_dal_vivo
