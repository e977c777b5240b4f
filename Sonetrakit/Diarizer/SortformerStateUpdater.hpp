#pragma once
// What a streaming Sortformer model sees on its next call: the chunk's own
// embeddings join the FIFO, the oldest FIFO frames move into the speaker cache
// when the FIFO overflows (silent ones also feed a running mean silence
// embedding), and an overflowing cache is compressed back to its capacity by
// keeping, per speaker, the frames that score best, plus a few silence slots.
// Arrays are frame-major: embedding value d of frame f at f × D + d,
// probability of slot s at f × N + s.

#include <optional>
#include <span>
#include <vector>

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Diarizer/SortformerError.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

struct SortformerStreamingState {
  std::vector<float> spkcache;
  int spkcacheLength = 0;
  std::optional<std::vector<float>> spkcachePreds;  // from the first overflow on
  std::vector<float> fifo;
  int fifoLength = 0;
  std::optional<std::vector<float>> fifoPreds;  // from the first chunk on
  std::vector<float> meanSilenceEmbedding;
  int silenceFrameCount = 0;

  // Empty buffers with room for a full cache and FIFO plus one move.
  static SortformerStreamingState make(const SortformerConfig& config);
  // Releases everything; a cleared state is made anew before it is used again.
  void clear();
};

// The constants of speaker-cache compression, shared by every model family that
// keeps a speaker cache of frame embeddings.
struct SpeakerCacheCompression {
  int numSpeakers = 0;
  int spkcacheLen = 0;
  int silFramesPerSpk = 0;
  int maxIndex = 0;
  float predScoreThreshold = 0, scoresBoostLatest = 0, strongBoostRate = 0, weakBoostRate = 0, minPosScoresRate = 0;
};

// The frames a cache of `frames` rows (probabilities `preds`, frame-major) keeps
// when compressed to `spkcacheLen` slots, slot by slot: speaker by speaker, each
// speaker's best frames in time order then its silence slots, unfilled slots
// last; -1 marks a silence slot.
std::vector<int> speakerCacheSelection(std::span<const float> preds, int frames, const SpeakerCacheCompression& c);

struct StreamingUpdateResult {
  std::vector<float> confirmed;  // the chunk's own frames × N, final
  std::vector<float> tentative;  // the right-context frames × N, provisional
  int numSpeakers = 0;
};

class SortformerStateUpdater {
 public:
  explicit SortformerStateUpdater(SortformerConfig config);

  // `chunk`: the model's chunk embeddings (left context, chunk, right context);
  // `preds`: its probabilities for the cache frames it was given, the FIFO frames
  // it was given, then the chunk frames. The state changes in place.
  StreamingUpdateResult streamingUpdate(SortformerStreamingState& state, std::span<const float> chunk,
                                        std::span<const float> preds, int leftContext, int rightContext) const;

  // Back to the cache capacity, keeping each speaker's best-scoring frames in time
  // order followed by its silence slots; nothing without cache predictions.
  void compressSpeakerCache(SortformerStreamingState& state) const;

  static std::vector<float> sigmoid(std::span<const float> x);

  const SortformerConfig& config() const { return config_; }

 private:
  void foldSilence(SortformerStreamingState& state, std::span<const float> embeddings,
                   std::span<const float> predictions, int frames) const;

  AppLogger logger_;
  SortformerConfig config_;
};

}  // namespace sonetrakit
