#pragma once
// Two tone voices for the diarizer tests: a low one (180 Hz) and a high one
// (1800 Hz) taking planted turns with pauses, how a test model tells them apart
// from log-mel bands, and the error of a timeline against the planted turns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Sonetrakit/Diarizer/DiarizationDER.hpp"
#include "Sonetrakit/Diarizer/DiarizerTimeline.hpp"

namespace voci_tonali {

struct Turno {
  int voce;  // 0 low, 1 high
  double inizio, fine;
};

// A 14 s pattern of five turns, repeated.
inline std::vector<Turno> turni(int ripetizioni = 1) {
  const std::vector<Turno> base{{0, 0.6, 3.0}, {1, 3.6, 5.4}, {0, 6.0, 7.6}, {1, 8.2, 11.0}, {0, 11.6, 13.0}};
  std::vector<Turno> r;
  for (int i = 0; i < ripetizioni; ++i)
    for (auto t : base) r.push_back({t.voce, t.inizio + 14.0 * i, t.fine + 14.0 * i});
  return r;
}

inline std::vector<float> registrazione(const std::vector<Turno>& tt, double durata) {
  std::vector<float> x(static_cast<std::size_t>(durata * 16000), 0.0f);
  for (const auto& t : tt) {
    const double f = t.voce == 0 ? 180.0 : 1800.0;
    for (auto i = static_cast<std::size_t>(t.inizio * 16000); i < static_cast<std::size_t>(t.fine * 16000); ++i)
      x[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * f * static_cast<double>(i) / 16000));
  }
  return x;
}

// Mean loudness (the loudest band) and low-minus-high band level of mel frames
// [da, a); `valore(t, b)` is band b of frame t.
struct Livelli {
  float forte = -100, differenza = 0;
};
template <class Valore>
Livelli livelli(Valore valore, int da, int a) {
  Livelli l;
  if (a <= da) return l;
  float forte = 0, basso = 0, alto = 0;
  for (int t = da; t < a; ++t) {
    float massimo = -100;
    for (int b = 0; b < 128; ++b) {
      const float v = valore(t, b);
      massimo = std::max(massimo, v);
      if (b < 24) basso += v / 24;
      if (b >= 40 && b < 72) alto += v / 32;
    }
    forte += massimo;
  }
  const auto n = static_cast<float>(a - da);
  return {forte / n, (basso - alto) / n};
}

// -1 silence, 0 the low voice, 1 the high one.
inline int voce(const Livelli& l) {
  if (l.forte < -4.0f) return -1;
  return l.differenza > 0 ? 0 : 1;
}

// The error of the finalized segments against the turns; `slotDi` gets the voice of each slot.
inline double der(sonetrakit::DiarizerTimeline& t, const std::vector<Turno>& tt,
                  std::map<std::int64_t, int>* slotDi = nullptr) {
  std::vector<sonetrakit::DERSpeakerSegment> ref, hyp;
  for (const auto& p : tt) ref.push_back({p.voce == 0 ? "basso" : "alto", p.inizio, p.fine});
  for (auto& [slot, sp] : t.speakers())
    for (const auto& s : sp->finalizedSegments()) hyp.push_back({std::to_string(slot), s.startTime(), s.endTime()});
  auto r = sonetrakit::DiarizationDER::compute(ref, hyp, 0.01, 0.25);
  if (slotDi)
    for (const auto& [h, rif] : r.mapping) (*slotDi)[std::stoll(h)] = rif == "basso" ? 0 : 1;
  return r.der;
}

}  // namespace voci_tonali
