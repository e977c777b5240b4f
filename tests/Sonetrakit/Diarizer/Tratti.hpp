#pragma once
// What a diarizer's timeline holds, in forms a test compares: every segment as
// slot and frame span, and the frame numbers a counting model wrote into the
// first of two slots (the 1-based number over 1000).
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "Sonetrakit/Diarizer/DiarizerTimeline.hpp"

namespace tratti {

struct Tratto {
  std::int64_t slot, start, end;
  bool operator==(const Tratto&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Tratto& s) {
  return o << "[" << s.slot << ": " << s.start << ", " << s.end << ")";
}

// Finalized then tentative segments, slot by slot.
inline std::vector<Tratto> segmenti(sonetrakit::DiarizerTimeline& t) {
  std::vector<Tratto> r;
  for (auto& [slot, sp] : t.speakers()) {
    for (const auto& s : sp->finalizedSegments()) r.push_back({s.speakerIndex, s.startFrame, s.endFrame});
    for (const auto& s : sp->tentativeSegments()) r.push_back({s.speakerIndex, s.startFrame, s.endFrame});
  }
  return r;
}

// The output frames the timeline holds, as the model numbered them.
inline std::vector<int> fotogrammi(sonetrakit::DiarizerTimeline& t) {
  std::vector<int> r;
  auto p = t.finalizedPredictions();
  for (std::size_t i = 0; i < p.size(); i += 2) r.push_back(static_cast<int>(std::lround(p[i] * 1000)) - 1);
  return r;
}

// a, a + 1, ..., b - 1
inline std::vector<int> da(int a, int b) {
  std::vector<int> r;
  for (int i = a; i < b; ++i) r.push_back(i);
  return r;
}

}  // namespace tratti
