#pragma once
// The sliding-window recogniser's values: its configuration with the window
// geometry and presets, the per-window transcription update, the token
// revisions with their cursor, and the errors of the subsystem.
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Sonetrakit/Tdt/TdtTypes.hpp"

namespace sonetrakit {

struct SlidingWindowAsrConfig {
  double chunkSeconds = 11.0;
  double hypothesisChunkSeconds = 2.0;
  double leftContextSeconds = 2.0;
  double rightContextSeconds = 2.0;
  double minContextForConfirmation = 10.0;
  double confirmationThreshold = 0.85;
  std::optional<TdtConfig> tdtConfig;
  std::optional<Language> language;

  static constexpr std::int64_t maxWindowSamples = 240000;

  // The derived initialiser (either argument order in the description): context 2 s
  // each side, confirmation after 10 s, hypothesis chunk min(chunk / 2, 1 s).
  static SlidingWindowAsrConfig derived(double chunkSeconds, double confirmationThreshold);
  static SlidingWindowAsrConfig defaultPreset();
  static SlidingWindowAsrConfig lowLatency();
  SlidingWindowAsrConfig withTdtConfig(TdtConfig c) const;
  SlidingWindowAsrConfig withLanguage(std::optional<Language> l) const;

  std::int64_t chunkSamples() const { return static_cast<std::int64_t>(chunkSeconds * 16000.0); }
  std::int64_t leftContextSamples() const { return static_cast<std::int64_t>(leftContextSeconds * 16000.0); }
  std::int64_t rightContextSamples() const { return static_cast<std::int64_t>(rightContextSeconds * 16000.0); }
  std::int64_t totalWindowSamples() const { return leftContextSamples() + chunkSamples() + rightContextSamples(); }
  ASRConfig asrConfig() const;
  // Throws SlidingWindowAsrError.invalidConfiguration: a window over 15 s, and
  // (so that the window loop advances) seconds that are not finite and not
  // negative or a chunk shorter than one sample.
  void validate() const;
};

struct SlidingWindowTranscriptionUpdate {
  std::string text;
  bool isConfirmed = false;
  float confidence = 0;
  std::chrono::system_clock::time_point timestamp;
  std::vector<int> tokenIds;
  std::vector<TokenTiming> tokenTimings;
  std::optional<std::vector<std::string>> ctcDetectedTerms;
  std::optional<std::vector<std::string>> ctcAppliedTerms;
  std::optional<std::vector<RescoringResult>> ctcReplacements;

  std::vector<std::string> tokens() const;
};

class SlidingWindowAsrError : public fondamenta::Errore {
 public:
  enum class Kind {
    streamAlreadyExists,
    audioBufferProcessingFailed,
    audioConversionFailed,
    modelProcessingFailed,
    invalidConfiguration,
    modelsNotLoaded,
    bufferOverflow
  };
  static SlidingWindowAsrError streamAlreadyExists(AudioSource s);
  static SlidingWindowAsrError audioBufferProcessingFailed(const std::string& underlyingDescription);
  static SlidingWindowAsrError audioConversionFailed(const std::string& underlyingDescription);
  static SlidingWindowAsrError modelProcessingFailed(const std::string& underlyingDescription);
  static SlidingWindowAsrError invalidConfiguration(const std::string& message);
  static SlidingWindowAsrError modelsNotLoaded();
  static SlidingWindowAsrError bufferOverflow();
  Kind kind() const { return kind_; }

 private:
  SlidingWindowAsrError(Kind k, std::string text) : fondamenta::Errore(std::move(text)), kind_(k) {}
  Kind kind_;
};

std::string audioSourceName(AudioSource s);

class SlidingWindowTokenStreamError : public std::exception {
 public:
  enum class Kind { multipleSubscribers, unavailableJob, invalidNativeUpdate, invalidLineage };
  explicit SlidingWindowTokenStreamError(Kind k) : kind_(k) {}
  Kind kind() const { return kind_; }
  const char* what() const noexcept override;
  bool operator==(const SlidingWindowTokenStreamError& o) const { return kind_ == o.kind_; }

 private:
  Kind kind_;
};

struct SampleRange {
  std::int64_t lowerBound = 0, upperBound = 0;
  bool operator==(const SampleRange&) const = default;
};

struct SlidingWindowTokenRevision {
  fondamenta::Uuid jobID;
  std::int64_t ordinal = 0;
  std::int64_t previousTokenCount = 0;
  std::int64_t retainedTokenCount = 0;
  std::int64_t stableTokenCount = 0;
  SampleRange window, center;
  bool isTerminal = false;
};

struct SlidingWindowTokenUpdate {
  std::vector<TokenTiming> tokens;
  SlidingWindowTokenRevision revision;
  bool isConfirmed = false;
};

struct SlidingWindowTokenCursor {
  fondamenta::Uuid jobID = fondamenta::Uuid::casuale();
  std::int64_t ordinal = 0, count = 0, stable = 0;
  bool isTerminal = false;
  SampleRange window, center;

  // The revision that ends a job: throws invalidLineage on an inconsistent cursor.
  SlidingWindowTokenUpdate terminalUpdate();
};

}  // namespace sonetrakit
