#pragma once
// Log-mel chunks for the Nemotron 3 model: from audio arriving piece by piece
// (each mel frame computed once all samples of its window are in, only what
// later chunks need retained) or cut from a whole recording's features. Both
// give the same frames: frame i is centred on sample i × 160.

#include <optional>
#include <vector>

#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Config.hpp"

namespace sonetrakit {

// A model input window: `capacityMel` frames, zero after the real ones.
struct Nemotron3Chunk {
  std::vector<float> features;
  int length = 0;  // real mel frames
  int left = 0;    // mel frames of left context at the start
  int right = 0;   // mel frames of right context after the core
};

// The analysis of the Nemotron 3 front end; pre-emphasis left to the caller.
AudioMelSpectrogramOptions nemotron3MelOptions();

class Nemotron3StreamingFrontend {
 public:
  explicit Nemotron3StreamingFrontend(Nemotron3Config config);

  void append(const float* samples, std::size_t n);
  void computeMelFrames(bool finishing);
  std::optional<Nemotron3Chunk> nextChunk(bool finishing);
  void reset();

  Nemotron3Config config;
  AudioMelSpectrogram mel;
  float preemph = 0.97f;
  std::vector<float> audio;
  long long audioStart = 0;
  long long samplesReceived = 0;
  std::vector<float> melCache;
  long long melCacheStart = 0;
  long long melFramesComputed = 0;
  long long nextCoreMel = 0;
};

class Nemotron3FeatureLoader {
 public:
  Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq, int featLength, int featSeqLength);
  std::optional<Nemotron3Chunk> nextChunk();

  int lcMel, rcMel, coreMel, melFeatures, capacityMel;
  std::vector<float> featSeq;
  int featLength, featSeqLength;
  int startFeat = 0;
};

}  // namespace sonetrakit
