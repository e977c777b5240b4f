#pragma once
// The LS-EEND streaming front end: audio of any piece size and rate becomes
// whole chunks of samples, log10-mel frames normalised by the session's running
// mean, and model-sized blocks of frames with their context, copied with the
// sliding warm-up mask into the one model input it owns. Snapshots of the whole
// state let an enrolment pass be undone.

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Diarizer/LSEENDModel.hpp"

namespace sonetrakit {

// A queue of floats in items of `stride`, popped a chunk at a time with context.
struct StreamingChunkQueue {
  int stride = 1;
  int contextFloats = 0;
  int chunkFloats = 0;
  int paddedChunkFloats = 0;
  int leftContextFloats = 0;
  std::size_t head = 0;
  std::vector<float> buffer;

  StreamingChunkQueue() = default;
  StreamingChunkQueue(int stride, int chunk, int leftContext, int rightContext);

  std::size_t unread() const { return buffer.size() - head; }
  // Floats a pop needs beyond its whole chunks. The right context is negative
  // when the model's last output reaches less far than the chunk's end; when
  // both contexts together are negative a block is shorter than the step a pop
  // advances by, and the pop waits for the whole step, not stepping past what
  // has arrived.
  int neededContextFloats() const { return std::max(contextFloats, 0); }
  int availableChunks() const;
  bool hasChunk() const { return availableChunks() > 0; }
  bool isEmpty() const { return buffer.empty(); }
  void append(std::span<const float> values);
  void append(std::size_t count, float value);
  // Views over the buffer, valid until the queue changes.
  std::optional<std::span<const float>> popChunk();
  std::optional<std::span<const float>> popAllChunks();
  void reset();

 private:
  void makeRoom(std::size_t more);
};

class LSEENDFeatureProvider {
 public:
  struct Snapshot {
    LSEENDState state;
    StreamingChunkQueue melQueue, audioQueue;
    std::vector<float> cmnMean;
    std::int64_t cmnCount;
    int decoderMaskEnd;
  };

  explicit LSEENDFeatureProvider(const LSEENDMetadata& m, std::optional<Snapshot> snapshot = std::nullopt);

  int availableChunks() const;
  void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate = std::nullopt,
                bool computeFeatures = true);
  std::int64_t addAudioFile(const std::filesystem::path& file);
  void flush(bool computeFeatures = true);
  // The input filled for the next chunk, or none.
  LSEENDInput* nextChunk();
  Snapshot snapshot() const;
  void restore(const Snapshot& s, bool keepModelState = false);
  void reset();

  int flushSampleCount() const { return flushSampleCount_; }

 private:
  void computeFeaturesLocked();

  AudioMelSpectrogram melSpectrogram_;
  AudioConverter converter_;
  LSEENDInput input_;
  StreamingChunkQueue melQueue_, audioQueue_;
  std::vector<float> cmnMean_;
  std::int64_t cmnCount_ = 0;
  int decoderMaskEnd_ = 0;
  mutable std::mutex lock_;
  static constexpr float kLog10Scale = 0.4342945f;
  std::vector<float> decoderMask_;
  int flushSampleCount_;
  int chunkFrames_;
  int nMels_;
  int nFFT_;
};

}  // namespace sonetrakit
