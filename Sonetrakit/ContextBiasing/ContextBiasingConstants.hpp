#pragma once
// Tuning values of context biasing: vocabulary threshold defaults, guard
// thresholds, the configuration by vocabulary size, and five values a process
// environment variable may override for tuning experiments.
#include <cstdint>
#include <optional>
#include <string>

namespace sonetrakit::ContextBiasingConstants {

struct VocabSizeConfig {
  float minSimilarity = 0;
  float cbw = 0;
  bool operator==(const VocabSizeConfig&) const = default;
};

inline constexpr float defaultSpotterMinScore = -15.0f;
inline constexpr float defaultMinCtcScore = -12.0f;
inline constexpr float defaultAlpha = 0.5f;
inline constexpr float defaultMinSimilarity = 0.52f;
inline constexpr float defaultMinCombinedConfidence = 0.54f;
inline constexpr float shortWordLengthRatio = 0.75f;
inline constexpr float shortWordMinSimilarity = 0.8f;
inline constexpr float stopwordSpanMinSimilarity = 0.85f;
inline constexpr float confidentWordMinConfidence = 0.99f;
inline constexpr float closeMatchMinSimilarity = 0.8f;
inline constexpr int smallVocabularyMaxSize = 10;
inline constexpr int mediumVocabularyMaxSize = 100;
inline constexpr int defaultMinTermLength = 3;
inline constexpr int defaultReferenceTokenCount = 3;
inline constexpr int shortWordMaxLength = 4;

// Small (n <= 10, negatives too), medium (<= 100), large.
VocabSizeConfig vocabSizeConfig(std::int64_t termCount);

// The variable parsed now, absent when unset or not of the form: an integer
// ("+5", "-2"; 64-bit), a C-locale float with nothing around it, or one of
// 1/true/yes/on and 0/false/no/off in any case.
std::optional<std::int64_t> environmentInt(const std::string& name);
std::optional<float> environmentFloat(const std::string& name);
std::optional<bool> environmentBool(const std::string& name);

// The five overridable values with their defaults substituted.
struct Overrides {
  std::int64_t shortTermCbwTaperPivot = 1;
  float shortTermCbwTaperExponent = 2.0f;
  float spotterRescueMinSimilarity = 0.0f;
  float spotterRescueMultiWordMinSimilarity = 0.0f;
  bool spotterRescueEnabled = true;
  bool operator==(const Overrides&) const = default;
};
// Reads the environment now.
Overrides readOverrides();

// The values read once, on first use, for the life of the process: a variable
// changed later has no effect.
std::int64_t shortTermCbwTaperPivot();
float shortTermCbwTaperExponent();
float spotterRescueMinSimilarity();
float spotterRescueMultiWordMinSimilarity();
bool spotterRescueEnabled();

}  // namespace sonetrakit::ContextBiasingConstants
