#pragma once
// The windowed CTC recogniser's constants and its plain results: timed words,
// optionally with a speaker each, grouped into turns on demand.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sonetrakit {

struct NemotronTranscribeLiteConfig {
  static constexpr int sampleRate = 16000;
  static constexpr int hopLength = 160;
  static constexpr int nFFT = 512;
  static constexpr int winLength = 400;
  static constexpr int nMels = 128;
  static constexpr int subsamplingFactor = 8;
  static constexpr int coreMelFrames = 4000;
  static constexpr int contextMelFrames = 400;
  static constexpr int windowMelFrames = 4800;
  static constexpr int coreEncoderFrames = 500;
  static constexpr int contextEncoderFrames = 50;
  static constexpr int windowEncoderFrames = 600;
  static constexpr int encoderHiddenSize = 1280;
  static constexpr double encoderFrameSeconds = 0.08;
  static constexpr double tokenFrameSeconds = 0.04;
  static constexpr int vocabSize = 23862;  // also the blank's id
  static constexpr std::string_view wordBoundary = "\u2581";
  static constexpr float speakerActivityThreshold = 0.5f;
  static constexpr int minSpeakerActiveFrames = 25;
  static constexpr int speakerSearchRadius = 12;
  static constexpr int melWindowValues = winLength;
  static constexpr int melFilterbankValues = nMels * (nFFT / 2 + 1);
};

struct NemotronTranscribeLiteWord {
  std::string text;
  double start = 0;                // seconds, a multiple of one token slot
  std::optional<int> speaker;      // none without a diarizer
  bool operator==(const NemotronTranscribeLiteWord&) const = default;
};
// "text", "start", and "speaker" only when there is one; decoding needs the
// first two and takes a null speaker as none.
void to_json(nlohmann::ordered_json& j, const NemotronTranscribeLiteWord& w);
void from_json(const nlohmann::ordered_json& j, NemotronTranscribeLiteWord& w);

struct NemotronTranscribeLiteResult {
  struct Timings {
    double encoderSeconds = 0;
    double ctcSeconds = 0;
    std::optional<double> diarizerSeconds;
    double totalSeconds = 0;
    bool operator==(const Timings&) const = default;
  };
  struct Turn {
    std::optional<int> speaker;
    double start = 0;
    std::vector<NemotronTranscribeLiteWord> words;
    std::string text() const;
    bool operator==(const Turn&) const = default;
  };

  std::vector<NemotronTranscribeLiteWord> words;
  double durationSeconds = 0;
  Timings timings;

  // The words joined with one space.
  std::string text() const;
  // Maximal runs of words with equal speakers; gaps in time do not split them.
  std::vector<Turn> turns() const;
  double rtfx() const { return timings.totalSeconds > 0 ? durationSeconds / timings.totalSeconds : 0; }
};

}  // namespace sonetrakit
