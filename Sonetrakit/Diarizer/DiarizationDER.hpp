#pragma once
// Diarization error rate on a frame grid, with the best one-to-one mapping of
// hypothesis speakers onto reference speakers.

#include <map>
#include <string>
#include <vector>

namespace sonetrakit {

struct DERSpeakerSegment {
  std::string speaker;
  double start = 0;
  double end = 0;
  bool operator==(const DERSpeakerSegment&) const = default;
};

struct DERResult {
  double der = 0;
  double confusion = 0;
  double falseAlarm = 0;
  double miss = 0;
  double totalRefSpeech = 0;
  std::map<std::string, std::string> mapping;  // hypothesis label → reference label
};

struct DiarizationDER {
  // frameStep > 0, collar ≥ 0 and finite times; otherwise std::invalid_argument.
  static DERResult compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp,
                           double frameStep, double collar);
};

}  // namespace sonetrakit
