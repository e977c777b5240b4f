/*
 * Declares a recogniser that is fed audio in pieces and decodes it chunk by chunk. Samples wait in
 * audioBuffer_, while decoded ids and timings grow in two lists until finish hands over the
 * result. attachModels must run before audio is processed, and reset starts a new recording with
 * the same models. The class takes no lock: apart from the atomic cancel flag, callers on several
 * threads have to serialise their calls.
 */
#pragma once
// The English cache-aware streaming recogniser: buffering, the chunk loop,
// finish and reset, and the per-chunk inference (mel, encoder with its caches,
// greedy transducer decoding with timings). Its models refuse to load on this
// platform; `attachModels` takes models a host has loaded itself.
#include <atomic>
#include <memory>
#include <optional>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"
#include "Sonetrakit/Streaming/NemotronStreamingConfig.hpp"
#include "Sonetrakit/Streaming/StreamingAsrManager.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"

namespace sonetrakit {

class StreamingNemotronAsrManager : public StreamingAsrManager {
 public:
  using ModelRef = std::shared_ptr<const piattaforma::mlcore::Model>;
  using Array = std::shared_ptr<piattaforma::mlcore::MultiArray>;

  struct LoadedModels {
    // decoderJoint is optional and preferred when set, yet decoder and joint must still be
    // present, as the entry checks test them.
    ModelRef encoder, decoder, joint, decoderJoint;
    // Chunks decode without it, but token texts are then empty, no partial callback runs and
    // finish throws.
    std::shared_ptr<const Tokenizer> tokenizer;
    std::optional<NemotronStreamingConfig> config;
  };

  explicit StreamingNemotronAsrManager(std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt,
                                       std::optional<NemotronChunkSize> chunkSize = std::nullopt);

  std::string displayName() const override;
  // The models folder this manager's variant lives in under `root`.
  std::filesystem::path modelFolder(const std::filesystem::path& root) const;
  // Always refuses here: these models need the Neural Engine.
  void loadModelsFromFolder(const std::filesystem::path& folder);
  // Throws by way of loadModelsFromFolder, so models come in through attachModels.
  void loadModels() override;
  // What a working load step would have produced; starts fresh model states.
  void attachModels(LoadedModels models);

  void appendAudio(const PCMBuffer& buffer) override;
  // Appended without conversion, so the samples must already be in the converter's target format.
  void appendSamples(const std::vector<float>& samples);
  void processBufferedAudio() override;
  void processBuffer(const PCMBuffer& buffer);
  std::string finish() override;
  std::pair<std::string, std::vector<TokenTiming>> finishWithTimings();
  void reset() override;
  void cleanup() override;
  // Renews what the models carry between chunks; buffered audio, tokens and counters are left to
  // reset.
  void resetModelStates();
  void setPartialTranscriptCallback(std::function<void(const std::string&)> callback) override {
    partialCallback_ = std::move(callback);
  }
  std::string partialTranscript() const override { return currentTranscript(); }
  std::string currentTranscript() const;
  // A live view that grows as chunks are decoded and is emptied by finish.
  const std::vector<TokenTiming>& tokenTimings() const { return accumulatedTokenTimings_; }

  // Leaves audioBuffer_ alone; the callers in this class pass exactly chunkSamples() samples.
  void processChunk(const std::vector<float>& samples);
  Array prepareEncoderMel(const piattaforma::mlcore::MultiArray& mel) const;
  Array melCacheTail(const piattaforma::mlcore::MultiArray& mel) const;
  static Array encoderFrame(const piattaforma::mlcore::MultiArray& encoded, std::int64_t t);
  static Array decoderFrame(const piattaforma::mlcore::MultiArray& decoderOut);

  // Cancels the chunk loop before its next chunk (and finish before it starts).
  void cancel() { cancelled_ = true; }

  const NemotronStreamingConfig& config() const { return config_; }
  const piattaforma::mlcore::ModelConfiguration& mlConfiguration() const { return mlConfiguration_; }
  const std::vector<float>& audioBuffer() const { return audioBuffer_; }
  const std::vector<std::int64_t>& accumulatedTokenIds() const { return accumulatedTokenIds_; }
  std::int64_t absoluteFrameBase() const { return absoluteFrameBase_; }
  std::int64_t processedChunks() const { return processedChunks_; }
  std::int32_t lastToken() const { return lastToken_; }
  const Array& hState() const { return hState_; }
  const Array& cacheLen() const { return cacheLen_; }
  const Array& melCache() const { return melCache_; }
  const std::vector<TokenTiming>& lastFinishTokenTimings() const { return lastFinishTokenTimings_; }
  // Each mel frame stands for 160 samples, so 56 frames make 8960.
  std::size_t chunkSamples() const { return static_cast<std::size_t>(config_.chunkMelFrames * 160); }

  static constexpr const char* refusalText =
      "Nemotron int8 streaming models require Apple Silicon (ANE). Intel Macs are not supported.";

 private:
  void checkCancelled();
  AppLogger logger_{"NemotronStreaming"};
  std::optional<NemotronMelExtractor> melExtractor_;
  ModelRef encoder_, decoder_, joint_, decoderJoint_;
  AudioConverter audioConverter_;
  std::shared_ptr<const Tokenizer> tokenizer_;
  NemotronStreamingConfig config_;
  std::vector<float> audioBuffer_;
  // Grows in step with accumulatedTokenTimings_: entry i of one belongs to entry i of the other.
  std::vector<std::int64_t> accumulatedTokenIds_;
  std::vector<TokenTiming> accumulatedTokenTimings_;
  // Encoder frames decoded since the last reset, added to a frame's index to place its token in
  // time.
  std::int64_t absoluteFrameBase_ = 0;
  std::vector<TokenTiming> lastFinishTokenTimings_;
  Array cacheChannel_, cacheTime_, cacheLen_, melCache_, hState_, cState_;
  // Replaced by config_.blankIdx in the constructor before it is read.
  std::int32_t lastToken_ = 1024;
  std::function<void(const std::string&)> partialCallback_;
  std::optional<NemotronChunkSize> requestedChunkSize_;
  std::int64_t processedChunks_ = 0;
  piattaforma::mlcore::ModelConfiguration mlConfiguration_;
  // Atomic, so cancel() can be called while another thread runs the chunk loop.
  std::atomic<bool> cancelled_{false};
};

}  // namespace sonetrakit
