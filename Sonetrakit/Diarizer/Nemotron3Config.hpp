#pragma once
// One Nemotron 3 diarization model variant: the geometry it was exported with,
// its FIFO and speaker-cache capacities, the constants of cache compression and
// the model file; and the small values its pieces pass between them.
// Time units: a mel frame is 10 ms, a model frame `subsamplingFactor` mel frames,
// a high-resolution output frame one model frame over `upsampleFactor`.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

struct Nemotron3Config {
  int numSpeakers = 8;
  int preEncoderDims = 512;
  int subsamplingFactor = 8;
  int melFeatures = 128;
  int sampleRate = 16000;
  int upsampleFactor = 8;
  int chunkLen = 0;
  int chunkLeftContext = 0;
  int chunkRightContext = 0;
  int fifoLen = 0;
  int spkcacheLen = 264;
  int spkcacheUpdatePeriod = 0;
  float silenceThreshold = 0.2f;  // carried only
  float predScoreThreshold = 0.25f;
  float scoresBoostLatest = 0.05f;
  float strongBoostRate = 0.75f;
  float weakBoostRate = 1.5f;
  float minPosScoresRate = 0.5f;
  int spkcacheSilFramesPerSpk = 1;
  int maxIndex = 99999;
  bool debugMode = false;  // carried only
  std::string modelFileName;
  bool splitGraph = false;

  Nemotron3Config(int chunkLen, int chunkLeftContext, int chunkRightContext, int fifoLen, int spkcacheLen,
                  int spkcacheUpdatePeriod, std::string modelFileName, bool splitGraph);

  int chunkTotalFrames() const { return chunkLeftContext + chunkLen + chunkRightContext; }
  int chunkMelFrames() const { return chunkTotalFrames() * subsamplingFactor; }
  int modelInputFrames() const { return spkcacheLen + fifoLen + chunkTotalFrames(); }
  std::string graphMode() const { return splitGraph ? "split" : "monolithic/v2"; }
  static constexpr float frameSeconds = 0.01f;
  // (mel frames, seconds) of one chunk's core, and of the core plus its right context.
  std::pair<int, double> chunkDuration() const;
  std::pair<int, double> latency() const;

  // The variant of that exact name; "-int8" at the end picks the int8 file of the rest.
  static std::optional<Nemotron3Config> preset(const std::string& name);

  static const Nemotron3Config& offline();
  static const Nemotron3Config& low();
  static const Nemotron3Config& verylow();
  static const Nemotron3Config& ultra();
  static const Nemotron3Config& fast();
  static const Nemotron3Config& efficient();
  static const Nemotron3Config& fast24();
  static const Nemotron3Config& fast32();
  static const Nemotron3Config& fast128();
};

// What one chunk leaves for the next: the speaker cache and the FIFO of frame
// embeddings with their probabilities, at full size, zero beyond their lengths.
struct Nemotron3StreamingState {
  std::vector<float> spkcache;
  int spkcacheLength = 0;
  std::vector<float> spkcachePreds;
  bool spkcacheCompressed = false;
  std::vector<float> fifo;
  int fifoLength = 0;
  std::vector<float> fifoPreds;

  explicit Nemotron3StreamingState(const Nemotron3Config& config);
};

struct Nemotron3ChunkResult {
  std::vector<float> probabilities;  // frameCount × numSpeakers, 10 ms frames
  int frameCount = 0;
  int numSpeakers = 0;
};

struct Nemotron3Segment {
  int speakerIndex = 0;
  float startSeconds = 0;
  float endSeconds = 0;
  bool operator==(const Nemotron3Segment&) const = default;
};

class Nemotron3Error : public fondamenta::Errore {
 public:
  enum class Kind { modelLoadFailed, inferenceFailed, invalidState };
  static Nemotron3Error modelLoadFailed(const std::string& m) {
    return {Kind::modelLoadFailed, "Failed to load Nemotron 3 diarization model: " + m};
  }
  static Nemotron3Error inferenceFailed(const std::string& m) {
    return {Kind::inferenceFailed, "Nemotron 3 diarization inference failed: " + m};
  }
  static Nemotron3Error invalidState(const std::string& m) {
    return {Kind::invalidState, "Invalid Nemotron 3 diarization state: " + m};
  }
  Kind kind() const { return kind_; }

 private:
  Nemotron3Error(Kind k, std::string d) : fondamenta::Errore(std::move(d)), kind_(k) {}
  Kind kind_;
};

}  // namespace sonetrakit
