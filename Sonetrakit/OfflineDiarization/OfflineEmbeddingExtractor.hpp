/*
 * Turns segmentation windows and their audio into timed speaker embeddings. In the extraction
 * pass, audio goes through the FBANK model in batches, prepareMaskWindow and prepareSlot turn each
 * window's speaker weights into pooling masks, runEmbedding combines the two, and a PLDA transform
 * adds a second vector to each result. The mask helpers can be called on their own, but
 * prepareSlot depends on a window built by prepareMaskWindow. Masks exist at two lengths, the
 * segmentation's frame count and the embedding model's, and the two must not be mixed up.
 */
#pragma once
// The FBANK and speaker-embedding models behind one value: input geometry from
// the models' descriptions, batched inference, the extraction pass over the
// segmentation windows, and embeddings of arbitrary spans of a recording.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Piattaforma/MLCore/Description.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"
#include "Sonetrakit/OfflineDiarization/PLDATransform.hpp"
#include "Sonetrakit/OfflineDiarization/SegmentationChunkStream.hpp"

namespace sonetrakit {

// Depends on the two lengths alone and not on values, so one plan can serve any number of masks
// that share a source and a target length.
struct LinearResamplePlan {
  std::vector<std::int64_t> lowerIndices, upperIndices;
  std::vector<float> lowerWeights, upperWeights;
  std::int64_t maxIndex = 0;
  std::int64_t count = 0;
};
LinearResamplePlan makeLinearResamplePlan(std::int64_t sourceLength, std::int64_t targetLength);
std::vector<float> applyLinearResamplePlan(const std::vector<float>& values, const LinearResamplePlan& plan);

// The masks of one segmentation window's local speakers.
struct SpeakerMaskWindow {
  std::int64_t frames = 0;
  std::int64_t speakers = 0;
  std::vector<float> transposed;     // [speakers][frames]
  std::vector<bool> overlap;         // empty unless overlapped frames are excluded
  // Compared with the sum of mask weights rather than a count of frames, so soft weights count in
  // part: ten frames at 0.5 add up to 5. It stays 1 when the frame duration is not positive.
  float minimumActiveFrames = 1;
};

// What became of one local speaker in one window. Check accepted before using the masks: a speaker
// whose resampled mask sums to zero is turned down with usedMask and fallback already filled in.
struct SpeakerMaskOutcome {
  bool accepted = false;
  bool fallback = false;
  // Kept at the segmentation's frame count, and used for time bounds, for comparing masks and as
  // the stored frame weights; resampledMask is the one that goes to the model.
  std::vector<float> usedMask;
  // Sum of the weights in usedMask, taken before resampling.
  float activeFrames = 0;
  std::vector<float> resampledMask;
  double maskSeconds = 0;      // steps of the mask itself
  double resampleSeconds = 0;  // fitting it to the model's frames
};

// endFrame is inclusive while endTime is the far edge of that frame, so a mask active in a single
// frame still spans one frame duration.
struct SpeakerMaskBounds {
  std::int64_t startFrame = 0, endFrame = 0;
  double startTime = 0, endTime = 0;
};

class OfflineEmbeddingExtractor {
 public:
  // Throws OfflineDiarizationError::modelNotLoaded (after logging the reason)
  // when a model lacks an input or output the pipeline needs.
  OfflineEmbeddingExtractor(ModelPtr fbankModel, ModelPtr embeddingModel, std::optional<PLDATransform> pldaTransform,
                            OfflineDiarizerConfig config);

  std::shared_ptr<MultiArray> makeAudioArray(const float* samples, std::int64_t count) const;
  std::shared_ptr<MultiArray> makeWeightsArray(const std::vector<float>& weights) const;
  std::vector<std::shared_ptr<MultiArray>> runFbankBatch(const std::vector<std::shared_ptr<MultiArray>>& audio) const;
  std::shared_ptr<MultiArray> runFbank(const std::shared_ptr<MultiArray>& audio) const;
  std::vector<std::vector<float>> runEmbeddingBatch(const std::vector<std::shared_ptr<MultiArray>>& features,
                                                    const std::shared_ptr<MultiArray>& weights) const;
  std::vector<float> runEmbedding(const std::shared_ptr<MultiArray>& features,
                                  const std::shared_ptr<MultiArray>& weights) const;
  void warmUp() const;

  std::vector<float> embedSpan(const AudioSampleSource& source, double start, double end,
                               const CancellationFlag* cancellation = nullptr) const;
  std::vector<std::vector<float>> embedSpans(const AudioSampleSource& source,
                                             const std::vector<std::pair<double, double>>& spans,
                                             const CancellationFlag* cancellation = nullptr) const;

  // The extraction pass: reads the stream to its end.
  std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& source, SegmentationChunkStream& stream,
                                                const CancellationFlag* cancellation = nullptr) const;
  // Runs the same pass over a finished segmentation by queueing its windows in a stream of its
  // own, without a cancellation flag.
  std::vector<TimedEmbedding> extractEmbeddingsFromSamples(std::vector<float> samples,
                                                           const SegmentationOutput& segmentation) const;

  // Mask preparation of one window; none when it has no frames or speakers.
  std::optional<SpeakerMaskWindow> prepareMaskWindow(const std::vector<std::vector<float>>& speakerWeights,
                                                     double frameDuration) const;
  // The slot must lie in [0, window.speakers); it is used to index the transposed weights without
  // a check.
  SpeakerMaskOutcome prepareSlot(const SpeakerMaskWindow& window, std::int64_t slot) const;
  // Expects a mask at segmentation frames, since frame numbers are multiplied by the
  // segmentation's frame duration.
  static SpeakerMaskBounds frameBounds(const std::vector<float>& usedMask, double windowOffset, double frameDuration);

  static std::vector<bool> silentFrameMask(const float* samples, std::int64_t count, std::int64_t frames);
  static float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);
  static void writeProfilingLine(const std::string& message);
  static std::int64_t lastPositiveDimension(const piattaforma::mlcore::FeatureDescription& d, std::int64_t fallback);
  static std::int64_t constraintRank(const piattaforma::mlcore::FeatureDescription& d);
  static std::vector<std::int64_t> resolveInputShape(const piattaforma::mlcore::FeatureDescription& d,
                                                     const std::vector<std::int64_t>& defaults);
  // (first sample, end sample) of a span in seconds.
  static std::pair<std::int64_t, std::int64_t> validateSpan(std::int64_t sampleRate, std::int64_t totalSamples,
                                                            double start, double end);
  static std::vector<std::pair<std::int64_t, std::int64_t>> splitSpan(std::int64_t first, std::int64_t last,
                                                                      std::int64_t maxLength);

  const std::vector<std::int64_t>& fbankInputShape() const { return fbankInputShape_; }
  const std::vector<std::int64_t>& weightInputShape() const { return weightInputShape_; }
  std::int64_t audioSampleCount() const { return audioSampleCount_; }
  std::int64_t weightFrameCount() const { return weightFrameCount_; }
  std::int64_t modelBatchLimit() const { return modelBatchLimit_; }
  const OfflineDiarizerConfig& config() const { return config_; }

 private:
  void recentreFeatures(MultiArray& features, const MultiArray& audio) const;
  std::vector<std::vector<float>> computeSpanEmbeddings(
      const AudioSampleSource& source, const std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::int64_t>>>& slices,
      std::size_t spanCount, const CancellationFlag* cancellation) const;

  ModelPtr fbankModel_;
  ModelPtr embeddingModel_;
  // May be absent: the extraction pass notices this when it first has embeddings to transform, and
  // then throws modelNotLoaded. A recording that yields no accepted mask finishes without it.
  std::optional<PLDATransform> pldaTransform_;
  OfflineDiarizerConfig config_;
  AppLogger logger_{"OfflineEmbedding"};
  // Held through a pointer, which lets const methods such as prepareMaskWindow draw buffers from
  // it. Copies of the extractor share the same pool.
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_ = std::make_shared<ANEMemoryOptimizer>();
  std::string fbankInputName_ = "audio";
  std::string fbankOutputName_ = "fbank_features";
  std::string fbankFeatureName_ = "fbank_features";
  std::string weightInputName_ = "weights";
  std::vector<std::int64_t> fbankInputShape_;
  std::vector<std::int64_t> weightInputShape_;
  std::int64_t audioSampleCount_ = 1;
  // The length masks are resampled to. Below 1, prepareSlot produces an empty mask and accepts no
  // speaker.
  std::int64_t weightFrameCount_ = 1;
  // Upper bound for both batch sizes of the extraction pass: FBANK windows, further capped at 32,
  // and PLDA rows, further capped by the configured batch size.
  std::int64_t modelBatchLimit_ = 1;
  std::string embeddingOutputName_ = "embedding";
};

}  // namespace sonetrakit
