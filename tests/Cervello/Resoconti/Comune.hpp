/*
 * Builds small meetings with fixed content: a segment helper feeds a meeting helper, and two thin
 * wrappers choose Italian or English. The identifier, start time and duration are constants, so
 * tests can compare whole output strings and override just the fields they care about.
 */
#pragma once
// Meetings made by hand for the report tests.
#include <chrono>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"

namespace resoconti_prova {

using namespace std::chrono;

inline const fondamenta::Uuid kIdRiunione = *fondamenta::Uuid::da("0A1B2C3D-0000-4000-8000-00000000000A");
inline const auto kInizioRiunione = sys_days{year{2025} / 3 / 5} + 9h;

// Without `voce` the segment carries no voice number, and its line can then be labelled by channel
// alone.
inline cervello::SegmentoRiunione segmento(cervello::Canale c, double da, std::string testo,
                                           std::optional<int> voce = std::nullopt) {
  cervello::SegmentoRiunione s;
  s.canale = c;
  s.da = da;
  s.a = da + 2;
  s.testo = std::move(testo);
  s.voce = voce;
  return s;
}

inline cervello::Riunione riunione(cervello::LinguaDettatura l, std::vector<cervello::SegmentoRiunione> segmenti = {}) {
  auto r = cervello::Riunione::registrata(kIdRiunione, "Listino", kInizioRiunione, l, std::nullopt, {}, false,
                                          cervello::Riunione::Condivisione::privata, true, false);
  r.segmenti = std::move(segmenti);
  r.durata = 600;
  return r;
}

inline cervello::Riunione italiana(std::vector<cervello::SegmentoRiunione> s = {}) {
  return riunione(cervello::LinguaDettatura::it, std::move(s));
}
inline cervello::Riunione inglese(std::vector<cervello::SegmentoRiunione> s = {}) {
  return riunione(cervello::LinguaDettatura::en, std::move(s));
}

// `n` words of "parola" on alternating channels, a segment every 5 s.
inline std::vector<cervello::SegmentoRiunione> parole(std::size_t n, std::size_t perSegmento = 10) {
  std::vector<cervello::SegmentoRiunione> s;
  // With n = 25 and 10 per segment, i takes 0, 10 and 20, and the last segment holds five words.
  // `perSegmento` must be above zero or i would not advance.
  for (std::size_t i = 0; i < n; i += perSegmento) {
    std::string t;
    for (std::size_t j = i; j < std::min(n, i + perSegmento); ++j) t += (j > i ? " p" : "p") + std::to_string(j);
    // Both values use the count before this push: the first segment is `io` at 0 s, the second
    // `altri` at 5 s.
    s.push_back(segmento(s.size() % 2 ? cervello::Canale::altri : cervello::Canale::io,
                         static_cast<double>(s.size()) * 5, t));
  }
  return s;
}

}  // namespace resoconti_prova
