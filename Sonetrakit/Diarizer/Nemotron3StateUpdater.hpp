#pragma once
// After each Nemotron 3 model run: the chunk's new frames join the FIFO, frames
// overflowing it move into the speaker cache, and a cache that would exceed its
// capacity is compressed back to it, keeping every speaker's clearest frames and
// filling the slots left without a real frame with the learned silence embedding.

#include <span>
#include <utility>
#include <vector>

#include "Sonetrakit/Diarizer/Nemotron3Config.hpp"

namespace sonetrakit {

class Nemotron3StateUpdater {
 public:
  Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding);

  // `predictions`: the run's rows for the cache frames, the FIFO frames, then the
  // input window; `highResPredictions` the same with `upsampleFactor` rows each.
  Nemotron3ChunkResult streamingUpdate(Nemotron3StreamingState& state, std::span<const float> chunkEmbeddings,
                                       int chunkLength, std::span<const float> predictions,
                                       std::span<const float> highResPredictions, int lc, int rc) const;

  // `frames` rows of embeddings and probabilities down to exactly `spkcacheLen` rows.
  std::pair<std::vector<float>, std::vector<float>> compressSpeakerCache(std::span<const float> embeddings,
                                                                         std::span<const float> predictions,
                                                                         int frames) const;

  const Nemotron3Config& config() const { return config_; }

 private:
  Nemotron3Config config_;
  std::vector<float> silenceEmbedding_;
};

}  // namespace sonetrakit
