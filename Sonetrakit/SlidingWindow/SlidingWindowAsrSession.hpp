#pragma once
// One sliding-window recogniser per audio source on one model set loaded once,
// and beside them at most one engine per source of the other streaming
// recognisers. Runs on its executor like an actor.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"
#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"

namespace sonetrakit {

class SlidingWindowAsrSession {
 public:
  // What the session loads its models and builds its engines with: the hub's v3
  // set and the catalogue's factory unless given.
  using ModelLoader = std::function<fondamenta::Compito<AsrModels>()>;
  using EngineFactory = std::function<std::unique_ptr<StreamingAsrManager>(StreamingModelVariant)>;

  explicit SlidingWindowAsrSession(fondamenta::Esecutore& executor = fondamenta::principale(), ModelLoader loader = {},
                                   EngineFactory factory = {});

  fondamenta::Compito<> initializeModels();
  fondamenta::Compito<std::shared_ptr<SlidingWindowAsrManager>> createStream(AudioSource source,
                                                                            SlidingWindowAsrConfig config);
  std::shared_ptr<SlidingWindowAsrManager> stream(AudioSource source) const;
  void removeStream(AudioSource source);
  const std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>>& activeStreams() const { return streams_; }
  fondamenta::Compito<std::shared_ptr<StreamingAsrManager>> createEngine(StreamingModelVariant variant,
                                                                        AudioSource source);
  std::shared_ptr<StreamingAsrManager> engine(AudioSource source) const;
  void removeEngine(AudioSource source);
  fondamenta::Compito<> cleanup();
  bool hasLoadedModels() const { return loadedModels_.has_value(); }

 private:
  AppLogger logger_{"SlidingWindowSession"};
  fondamenta::Esecutore& executor_;
  ModelLoader loader_;
  EngineFactory factory_;
  std::optional<AsrModels> loadedModels_;
  std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> streams_;
  std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines_;
};

}  // namespace sonetrakit
