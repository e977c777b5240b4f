#pragma once
// Which processes play audio now, and whether each of them also captures: what
// call detection looks at every few seconds. Read from the sound server's
// playback streams (sink inputs) and record streams (source outputs) by the
// process id their clients declare; record streams that read an output's
// monitor do not count as capturing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Piattaforma/Audio/ProcessoCheSuona.hpp"

namespace piattaforma {

class ProcessiAudio {
 public:
  virtual ~ProcessiAudio() = default;
  // The processes whose playback runs, in the server's order, each once; none
  // when the server cannot be read. Blocks for a round trip: call it off the
  // main thread.
  virtual std::optional<std::vector<ProcessoCheSuona>> processiCheSuonano() = 0;
};

std::shared_ptr<ProcessiAudio> creaProcessiAudioPulse(std::optional<std::string> server = std::nullopt);

}  // namespace piattaforma
