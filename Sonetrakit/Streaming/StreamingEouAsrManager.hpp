/*
 * Declares the recogniser that owns the models, the audio buffer and all per-stream results.
 * Callers load models, then alternate appending audio with processBufferedAudio(), and end with
 * finish() and reset(). Results can be polled through the getters or received through two
 * callbacks, which run synchronously inside processChunk(). Apart from the cancel flag, the state
 * has no locking, so calls must not overlap.
 */
#pragma once
// The end-of-utterance streaming recogniser: overlapping windows through a
// cache-aware encoder, greedy transducer decoding that stops at the model's
// end-of-utterance token, and a debounce that confirms one end per stream.
#include <atomic>
#include <memory>
#include <optional>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Streaming/RnntDecoder.hpp"
#include "Sonetrakit/Streaming/StreamingAsrManager.hpp"
#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"

namespace sonetrakit {

class StreamingEouAsrManager : public StreamingAsrManager,
                               public StreamingAsrTokenTimestampProvider,
                               public StreamingAsrRawTokenProvider,
                               public StreamingAsrEouProvider {
 public:
  using Callback = std::function<void(const std::string&)>;
  using Array = std::shared_ptr<piattaforma::mlcore::MultiArray>;

  StreamingEouAsrManager(piattaforma::mlcore::ModelConfiguration configuration = {},
                         StreamingChunkSize chunkSize = StreamingChunkSize::ms160, std::int64_t eouDebounceMs = 1280,
                         bool debugFeatures = false);

  std::string displayName() const override;
  void setEouCallback(Callback c) { eouCallback_ = std::move(c); }
  // Sets the same callback as setPartialTranscriptCallback(), so the later of the two calls wins.
  void setPartialCallback(Callback c) { partialCallback_ = std::move(c); }
  void setPartialTranscriptCallback(Callback c) override { partialCallback_ = std::move(c); }

  void loadModelsFromFolder(const std::filesystem::path& folder);
  // Loads the chunk size's models from the cache under the default models folder.
  void loadModels() override;
  static std::filesystem::path defaultModelsDirectory();
  std::filesystem::path modelFolder(const std::filesystem::path& root) const;
  void resetEncoderCaches();

  void appendAudio(const PCMBuffer& buffer) override;
  // Takes samples as they are, without conversion; they must already be 16 kHz mono.
  void appendSamples(const std::vector<float>& samples);
  void appendSilence(double seconds);
  void processBufferedAudio() override;
  std::string processBuffer(const PCMBuffer& buffer);
  // Runs one window directly, bypassing audioBuffer_ and the cancel check, yet still advances the
  // caches, counters and results.
  void processChunk(const std::vector<float>& samples);
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  // Takes effect at the next check, not in the middle of a window, and the interrupted call throws
  // fondamenta::Annullato.
  void cancel() { cancelled_ = true; }

  std::string partialTranscript() const override;
  std::vector<std::int64_t> tokenTimestampsMs() const override { return accumulatedTokenTimestampsMs_; }
  std::vector<std::string> rawTokenStrings() const override { return accumulatedRawTokenStrings_; }
  std::vector<std::int64_t> eouTimestampsMs() const override { return accumulatedEouTimestampsMs_; }
  void dumpDebugFeatures(const std::filesystem::path& file) const;

  bool eouDetected() const { return eouDetected_; }
  StreamingChunkSize chunkSize() const { return chunkSize_; }
  const piattaforma::mlcore::ModelConfiguration& configuration() const { return configuration_; }
  std::int64_t eouDebounceMs() const { return eouDebounceMs_; }
  // Read anew for each chunk, so a change also applies to an end that is already waiting for
  // confirmation.
  void setEouDebounceMs(std::int64_t ms) { eouDebounceMs_ = ms; }
  // A reference to the live buffer, whose contents change as audio is appended or processed.
  const std::vector<float>& audioBuffer() const { return audioBuffer_; }
  const std::vector<std::int64_t>& accumulatedTokenIds() const { return accumulatedTokenIds_; }
  std::int64_t processedChunks() const { return processedChunks_; }
  std::int64_t totalSamplesProcessed() const { return totalSamplesProcessed_; }
  std::optional<std::int64_t> eouFirstDetectedAt() const { return eouFirstDetectedAt_; }
  const Array& preCache() const { return preCache_; }
  bool usesFusedDecoder() const { return usesFused_; }

 private:
  void checkCancelled();
  void windowLoop();
  AppLogger logger_{"StreamingEOU"};
  // Multiplied by the encoder frames per chunk to place tokens in stream time, so it must restart
  // together with the audio.
  std::int64_t processedChunks_ = 0;
  std::shared_ptr<const piattaforma::mlcore::Model> streamingEncoder_, decoder_, joint_;
  std::unique_ptr<RnntDecoder> rnntDecoder_;
  AudioConverter audioConverter_;
  std::shared_ptr<const Tokenizer> tokenizer_;
  std::unique_ptr<AudioMelSpectrogram> melProcessor_;
  StreamingChunkSize chunkSize_;
  std::vector<float> audioBuffer_;
  // Ids and token timestamps grow together, one entry each per token; the end timestamps are a
  // separate list.
  std::vector<std::int64_t> accumulatedTokenIds_, accumulatedTokenTimestampsMs_, accumulatedEouTimestampsMs_;
  std::vector<std::string> accumulatedRawTokenStrings_;
  // Stays true after confirmation, even if more tokens follow, until reset().
  bool eouDetected_ = false;
  Callback eouCallback_, partialCallback_;
  std::int64_t eouDebounceMs_;
  // A sample position, not milliseconds; empty while no end is pending.
  std::optional<std::int64_t> eouFirstDetectedAt_;
  // Grows by one shift per chunk, not by the window length, so overlapping samples are not counted
  // twice. Zeros used as padding do count.
  std::int64_t totalSamplesProcessed_ = 0;
  piattaforma::mlcore::ModelConfiguration configuration_;
  bool debugFeatures_;
  std::vector<float> debugFeatureBuffer_;
  // The encoder's memory between windows: all four are fed in and replaced by its outputs, and
  // null means processing is refused.
  Array preCache_, cacheLastChannel_, cacheLastTime_, cacheLastChannelLen_;
  bool usesFused_ = false;
  // Atomic so that cancel() can be called from another thread while a processing call is running.
  std::atomic<bool> cancelled_{false};
};

}  // namespace sonetrakit
