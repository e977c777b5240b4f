/*
 * Keeps at most one sliding-window recogniser and one other streaming engine per audio source,
 * each in its own map, and hands them out as shared pointers. The sliding-window streams load from
 * the one model set in loadedModels_, which createStream fetches through the loader when it is
 * absent. Engines come from the factory and are told to load their own models, without that set.
 * cleanup empties both maps and drops the model set, so the next new stream triggers loading
 * again.
 */
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrSession.hpp"

#include "Sonetrakit/Download/HubModelCacheAccess.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;

SlidingWindowAsrSession::SlidingWindowAsrSession(fondamenta::Esecutore& executor, ModelLoader loader,
                                                 EngineFactory factory)
    : executor_(executor), loader_(std::move(loader)), factory_(std::move(factory)) {
  // Calling an empty std::function throws std::bad_function_call, so a missing loader or factory
  // is filled in here and the later calls need no check.
  if (!loader_)
    loader_ = []() -> fondamenta::Compito<AsrModels> {
      HubModelCacheAccess access(DownloadConfig::defaults());
      ml::ModelConfiguration c;
      c.computeUnits = ml::ComputeUnits::cpuAndNeuralEngine;
      co_return co_await AsrModels::downloadAndLoad(access, std::nullopt, c, AsrModelVersion::v3,
                                                    ParakeetEncoderPrecision::int8, std::nullopt);
    };
  if (!factory_) factory_ = [](StreamingModelVariant v) { return StreamingModelVariants::createManager(v); };
  logger_.info("Created new SlidingWindowAsrSession");
}

fondamenta::Compito<> SlidingWindowAsrSession::initializeModels() {
  if (loadedModels_) {
    logger_.info("Models already loaded, skipping initialization");
    co_return;
  }
  logger_.info("Loading ASR models for session...");
  // loadedModels_ is assigned only once the loader has delivered, so a loader that throws leaves
  // it empty and a later call tries again.
  auto modelli = co_await loader_();
  loadedModels_ = std::move(modelli);
  logger_.info("ASR models loaded successfully");
}

fondamenta::Compito<std::shared_ptr<SlidingWindowAsrManager>> SlidingWindowAsrSession::createStream(
    AudioSource source, SlidingWindowAsrConfig config) {
  // The config of a repeated request is ignored: the stream keeps the one it was made with until
  // the source is removed and created anew.
  if (auto it = streams_.find(source); it != streams_.end()) {
    logger_.warning("Stream already exists for source: " + audioSourceName(source) + ". Returning existing stream.");
    co_return it->second;
  }
  if (!loadedModels_) co_await initializeModels();
  if (!loadedModels_) throw SlidingWindowAsrError::modelsNotLoaded();
  logger_.info("Creating new stream for source: " + audioSourceName(source));
  auto m = SlidingWindowAsrManager::make(std::move(config), executor_);
  m->loadModels(*loadedModels_);
  co_await m->start(source);
  // Registered only after start has finished; if loading or starting throws, the map gains no
  // half-started stream.
  streams_[source] = m;
  co_return m;
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::stream(AudioSource source) const {
  auto it = streams_.find(source);
  return it == streams_.end() ? nullptr : it->second;
}

// Only the map's reference goes. Unlike cleanup, this does not cancel the stream, and a caller
// still holding the pointer keeps the manager alive.
void SlidingWindowAsrSession::removeStream(AudioSource source) {
  if (streams_.erase(source)) logger_.info("Removed stream for source: " + audioSourceName(source));
}

fondamenta::Compito<std::shared_ptr<StreamingAsrManager>> SlidingWindowAsrSession::createEngine(
    StreamingModelVariant variant, AudioSource source) {
  // The source alone is the key, so asking for another variant on an occupied source returns the
  // engine already there.
  if (auto it = engines_.find(source); it != engines_.end()) {
    logger_.warning("Engine already exists for source: " + audioSourceName(source) + ". Returning existing engine.");
    co_return it->second;
  }
  logger_.info("Creating " + StreamingModelVariants::displayName(variant) + " engine for source: " +
               audioSourceName(source));
  std::shared_ptr<StreamingAsrManager> e = factory_(variant);
  e->loadModels();
  engines_[source] = e;
  co_return e;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::engine(AudioSource source) const {
  auto it = engines_.find(source);
  return it == engines_.end() ? nullptr : it->second;
}

void SlidingWindowAsrSession::removeEngine(AudioSource source) {
  if (engines_.erase(source)) logger_.info("Removed engine for source: " + audioSourceName(source));
}

fondamenta::Compito<> SlidingWindowAsrSession::cleanup() {
  logger_.info("Cleaning up SlidingWindowAsrSession...");
  for (auto& [sorgente, m] : streams_) {
    co_await m->cancel();
    logger_.info("Cancelled stream for source: " + audioSourceName(sorgente));
  }
  for (auto& [sorgente, e] : engines_) {
    // An engine that throws on reset is passed over, so the others are still reset and the
    // clearing below is reached.
    try {
      e->reset();
    } catch (...) {
    }
    logger_.info("Reset engine for source: " + audioSourceName(sorgente));
  }
  streams_.clear();
  engines_.clear();
  loadedModels_.reset();
  logger_.info("SlidingWindowAsrSession cleanup complete");
}

}  // namespace sonetrakit
