/*
 * Builds meeting segments and a whole meeting from a few literals, so that a test states just the
 * times, texts and language it cares about. The two channel shortcuts go through one common
 * builder, and the finished segments are moved into the meeting.
 */
#pragma once
// Small builders of meetings and segments for the live-analysis tests.
#include <chrono>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"

namespace aiuto {

inline cervello::SegmentoRiunione seg(cervello::Canale c, double da, double a, std::string testo) {
  cervello::SegmentoRiunione s;
  s.canale = c;
  s.da = da;
  s.a = a;
  s.testo = std::move(testo);
  return s;
}
inline cervello::SegmentoRiunione io(double da, double a, std::string t) {
  return seg(cervello::Canale::io, da, a, std::move(t));
}
inline cervello::SegmentoRiunione altri(double da, double a, std::string t) {
  return seg(cervello::Canale::altri, da, a, std::move(t));
}

inline cervello::Riunione riunione(std::vector<cervello::SegmentoRiunione> s = {},
                                   cervello::LinguaDettatura l = cervello::LinguaDettatura::it) {
  using namespace std::chrono;
  // Identity and start time are constants, so repeated runs build equal meetings. The parsed
  // identifier is dereferenced unchecked, so the literal must stay well formed.
  auto r = cervello::Riunione::registrata(*fondamenta::Uuid::da("0A1B2C3D-0000-4000-8000-00000000000A"), "Riunione",
                                          sys_days{year{2026} / 3 / 14} + 9h, l, std::nullopt, {}, false,
                                          cervello::Riunione::Condivisione::privata, true, false);
  r.segmenti = std::move(s);
  return r;
}

}  // namespace aiuto
