/*
 * Builds diarizer configurations in two ways. make() takes caller-chosen values, raises or caps
 * those that would contradict each other, and throws when a derived size does not fit an int. The
 * named presets bypass make() and set a few fields directly, leaving the rest at the defaults of
 * the type. preset() maps a model variant to its preset, and matches() compares a configuration
 * with it.
 */
#include <algorithm>
#include <limits>
#include <string>

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Diarizer/SortformerError.hpp"

namespace sonetrakit {

namespace {

using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;

// Presets are written field by field and need no normalisation.
SortformerConfig presetOf(std::optional<Variant> variant, int chunkLen, int chunkRightContext, int fifoLen,
                        int spkcacheUpdatePeriod) {
  // Since nothing is clamped here, new numbers must already respect the limits make() applies to
  // the update period: at least chunkLen and at most fifoLen + chunkLen. For fastV2 that is 31
  // within 6 to 46, for highContextV2 340 within 340 to 380.
  SortformerConfig c;
  c.modelVariant = variant;
  c.chunkLen = chunkLen;
  c.chunkRightContext = chunkRightContext;
  c.fifoLen = fifoLen;
  c.spkcacheUpdatePeriod = spkcacheUpdatePeriod;
  return c;
}

bool fuoriIntervallo(long long v) { return v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min(); }

}  // namespace

SortformerConfig SortformerConfig::make(std::optional<Variant> modelVariant, ModelPrecision precision, int chunkLen,
                                        int chunkLeftContext, int chunkRightContext, int fifoLen, int spkcacheLen,
                                        int spkcacheUpdatePeriod, int spkcacheSilFramesPerSpk, float silenceThreshold,
                                        float predScoreThreshold, float scoresBoostLatest, float strongBoostRate,
                                        float weakBoostRate, float minPosScoresRate, bool debugMode) {
  SortformerConfig c;
  c.modelVariant = modelVariant;
  c.precision = precision;
  // Raised to at least 1 first, because the limits below are computed from the stored value, not
  // from the argument.
  c.chunkLen = std::max(chunkLen, 1);
  c.chunkLeftContext = chunkLeftContext;
  c.chunkRightContext = chunkRightContext;
  c.fifoLen = fifoLen;
  // Smallest cache length allowed: one frame more than the silence frames, for each speaker. With
  // 3 silence frames and 4 speakers it would be 16. Widening before the addition keeps the sum
  // from overflowing an int.
  const long long piano = (static_cast<long long>(spkcacheSilFramesPerSpk) + 1) * c.numSpeakers;
  const long long tetto = static_cast<long long>(fifoLen) + c.chunkLen;
  // Not stored; computed only to refuse sizes whose frame count would not fit an int.
  const long long melFrames =
      (static_cast<long long>(c.chunkLen) + chunkLeftContext + chunkRightContext) * c.subsamplingFactor;
  if (fuoriIntervallo(piano) || fuoriIntervallo(tetto) || fuoriIntervallo(melFrames))
    throw SortformerError::configurationError("the chunk, FIFO and cache sizes are out of range");
  c.spkcacheLen = static_cast<int>(std::max<long long>(spkcacheLen, piano));
  // The cap comes first and the floor last, so the floor wins if a negative fifoLen pulls the cap
  // below chunkLen. With chunkLen 6 and fifoLen 40, a period of 500 becomes 46 and a period of 2
  // becomes 6.
  c.spkcacheUpdatePeriod =
      static_cast<int>(std::max<long long>(std::min<long long>(spkcacheUpdatePeriod, tetto), c.chunkLen));
  c.spkcacheSilFramesPerSpk = spkcacheSilFramesPerSpk;
  c.silenceThreshold = silenceThreshold;
  c.predScoreThreshold = predScoreThreshold;
  c.scoresBoostLatest = scoresBoostLatest;
  c.strongBoostRate = strongBoostRate;
  c.weakBoostRate = weakBoostRate;
  c.minPosScoresRate = minPosScoresRate;
  c.debugMode = debugMode;
  return c;
}

SortformerConfig SortformerConfig::defaultPreset() { return fastV2_1(); }
SortformerConfig SortformerConfig::fastV2() { return presetOf(Variant::fastV2, 6, 7, 40, 31); }
SortformerConfig SortformerConfig::fastV2_1() { return presetOf(Variant::fastV2_1, 6, 7, 40, 31); }
SortformerConfig SortformerConfig::balancedV2() { return presetOf(Variant::balancedV2, 6, 7, 188, 144); }
SortformerConfig SortformerConfig::balancedV2_1() { return presetOf(Variant::balancedV2_1, 6, 7, 188, 144); }
SortformerConfig SortformerConfig::highContextV2() { return presetOf(Variant::highContextV2, 340, 40, 40, 340); }
SortformerConfig SortformerConfig::highContextV2_1() { return presetOf(Variant::highContextV2_1, 340, 40, 40, 340); }
SortformerConfig SortformerConfig::efficientV2_1() { return presetOf(Variant::efficientV2_1, 25, 7, 40, 31); }

namespace ModelNames::Sortformer {

SortformerConfig preset(Variant v) {
  switch (v) {
    case Variant::fastV2: return SortformerConfig::fastV2();
    case Variant::fastV2_1: return SortformerConfig::fastV2_1();
    case Variant::balancedV2: return SortformerConfig::balancedV2();
    case Variant::balancedV2_1: return SortformerConfig::balancedV2_1();
    case Variant::highContextV2: return SortformerConfig::highContextV2();
    case Variant::highContextV2_1: return SortformerConfig::highContextV2_1();
    case Variant::efficientV2_1: return SortformerConfig::efficientV2_1();
  }
  // Reached only by a value that matches no case above.
  return SortformerConfig::defaultPreset();
}

bool matches(Variant v, const SortformerConfig& config) { return preset(v).hasSameGeometry(config); }

}  // namespace ModelNames::Sortformer

}  // namespace sonetrakit
