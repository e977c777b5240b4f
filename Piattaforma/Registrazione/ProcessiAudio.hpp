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

namespace piattaforma {

struct ProcessoCheSuona {
  std::int32_t pid = 0;
  std::optional<std::string> bundleID;
  bool ascolta = false;  // its audio input runs
  bool operator==(const ProcessoCheSuona&) const = default;
};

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
