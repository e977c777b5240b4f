/*
 * Gives the diarizers one exception type whose category is read with kind() and whose message is a
 * fixed prefix joined to the caller's detail; the private constructor makes the named factories
 * the way to build one, so category and prefix stay paired.
 */
#pragma once
// The errors of the streaming and whole-recording Sortformer diarizers.

#include <string>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

class SortformerError : public fondamenta::Errore {
 public:
  // A new category needs a matching factory below, since outside code cannot reach the
  // constructor.
  enum class Kind {
    modelLoadFailed,
    preprocessorFailed,
    inferenceFailed,
    invalidState,
    configurationError,
    insufficientChunkLength,
    insufficientPredsLength,
    notInitialized,
    invalidAudioData,
  };

  static SortformerError modelLoadFailed(const std::string& d) {
    return {Kind::modelLoadFailed, "Failed to load Sortformer model: " + d};
  }
  static SortformerError preprocessorFailed(const std::string& d) {
    return {Kind::preprocessorFailed, "Preprocessor failed: " + d};
  }
  static SortformerError inferenceFailed(const std::string& d) {
    return {Kind::inferenceFailed, "Inference failed: " + d};
  }
  static SortformerError invalidState(const std::string& d) { return {Kind::invalidState, "Invalid state: " + d}; }
  static SortformerError configurationError(const std::string& d) {
    return {Kind::configurationError, "Configuration error: " + d};
  }
  static SortformerError insufficientChunkLength(const std::string& d) {
    return {Kind::insufficientChunkLength, "Insufficient chunk length: " + d};
  }
  static SortformerError insufficientPredsLength(const std::string& d) {
    return {Kind::insufficientPredsLength, "Insufficient preds length: " + d};
  }
  // Takes no detail because the message already names the remedy, calling initialize() first.
  static SortformerError notInitialized() {
    return {Kind::notInitialized, "Sortformer diarizer not initialized. Call initialize() first."};
  }
  static SortformerError invalidAudioData() { return {Kind::invalidAudioData, "Invalid audio data provided."}; }

  Kind kind() const { return kind_; }

 private:
  // Left non-explicit on purpose of use: the factories return a braced pair, which would not
  // compile against an explicit constructor.
  SortformerError(Kind kind, std::string description) : fondamenta::Errore(std::move(description)), kind_(kind) {}
  Kind kind_;
};

}  // namespace sonetrakit
