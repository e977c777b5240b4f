#pragma once
// The Nemotron 3 diarizer: one loaded model driven either as a stream (audio
// appended as it arrives, one result per chunk that becomes complete, then the
// end of the stream) or over a whole recording at once, which may skip chunks
// without speech. Probabilities are per 10 ms frame, numSpeakers per frame.
// No lock: one caller at a time.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Sonetrakit/Diarizer/Nemotron3Config.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Frontend.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Models.hpp"
#include "Sonetrakit/Diarizer/Nemotron3StateUpdater.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class Nemotron3Diarizer {
 public:
  struct PipelineProfile {
    double melSeconds = 0, chunkSliceSeconds = 0, inferenceSeconds = 0, inputPrepSeconds = 0, predictSeconds = 0,
           readbackSeconds = 0, stateUpdateSeconds = 0, outputAppendSeconds = 0, totalSeconds = 0;
    int chunkCount = 0, skippedChunks = 0;
  };

  Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models);

  void reset();
  // Once the stream is finished its audio no longer changes: reset() starts another.
  void appendAudio(std::span<const float> samples);
  std::vector<Nemotron3ChunkResult> process();
  std::vector<Nemotron3ChunkResult> finish();
  Nemotron3ChunkResult processChunk(std::span<const float> features, int melLength, int left, int right);
  // Probabilities (frames × numSpeakers) and the frame count; `speechMask` per mel frame.
  std::pair<std::vector<float>, int> diarizeOffline(std::span<const float> samples,
                                                    std::optional<std::vector<bool>> speechMask = std::nullopt);
  static std::vector<Nemotron3Segment> extractSegments(std::span<const float> probabilities, int frameCount,
                                                       int speakerCount, float threshold, float frameDuration,
                                                       float minimumDuration);

  const Nemotron3Config& config() const { return config_; }
  long long streamedFrameCount() const { return streamedFrameCount_; }
  const PipelineProfile& lastProfile() const { return lastProfile_; }
  const Nemotron3StreamingState& state() const { return state_; }

 private:
  struct Passo {
    Nemotron3ChunkResult risultato;
    Nemotron3Models::Output uscita;
    double inferenza = 0, aggiornamento = 0;
  };
  Passo esegui(std::span<const float> features, int melLength, int left, int right);
  std::vector<Nemotron3ChunkResult> flusso(bool finishing);

  Nemotron3Config config_;
  Nemotron3Models models_;
  Nemotron3StateUpdater updater_;
  Nemotron3StreamingState state_;
  AppLogger logger_;
  Nemotron3StreamingFrontend frontend_;
  bool streamFinished_ = false;
  long long streamedFrameCount_ = 0;
  PipelineProfile lastProfile_;
};

}  // namespace sonetrakit
