#pragma once
// The common interface of the package's streaming recognisers, and the three
// optional per-stream results only some of them give. Conformers run one call
// at a time (the owner serialises them).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sonetrakit/Audio/AudioFormat.hpp"

namespace sonetrakit {

class StreamingAsrManager {
 public:
  virtual ~StreamingAsrManager() = default;
  virtual std::string displayName() const = 0;
  virtual void loadModels() = 0;
  // Converts to 16 kHz mono float when needed and appends; runs no model.
  virtual void appendAudio(const PCMBuffer& buffer) = 0;
  // Every whole pending chunk through the model, in order.
  virtual void processBufferedAudio() = 0;
  virtual std::string finish() = 0;
  virtual void reset() = 0;
  virtual void cleanup() = 0;
  virtual void setPartialTranscriptCallback(std::function<void(const std::string&)> callback) = 0;
  virtual std::string partialTranscript() const = 0;
};

class StreamingAsrTokenTimestampProvider {
 public:
  virtual ~StreamingAsrTokenTimestampProvider() = default;
  virtual std::vector<std::int64_t> tokenTimestampsMs() const = 0;
};

class StreamingAsrRawTokenProvider {
 public:
  virtual ~StreamingAsrRawTokenProvider() = default;
  virtual std::vector<std::string> rawTokenStrings() const = 0;
};

class StreamingAsrEouProvider {
 public:
  virtual ~StreamingAsrEouProvider() = default;
  virtual std::vector<std::int64_t> eouTimestampsMs() const = 0;
};

}  // namespace sonetrakit
