/*
 * Computes the sizes derived from the diarizer's settings, builds and checks configurations,
 * formats error text and counts the clusters of a clustering result. A configuration comes from
 * make() or the defaults, may pass through withSpeakerBounds() or withSpeakerCount(), which return
 * changed copies, and is checked only when validate() is called. Violations leave as
 * OfflineDiarizationError, whose kind lets a caller branch while what() carries the readable
 * sentence. The two VBxOutput counts read only the result they belong to, and one falls back on
 * the other when there are no assignments to read.
 */
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

#include <cmath>
#include <set>

namespace sonetrakit {

namespace {

// The text becomes what() of the exception, so the prefix is fixed by the kind and the payload
// supplies the detail.
std::string descrizioneErrore(OfflineDiarizationError::Kind kind, const std::string& payload) {
  using K = OfflineDiarizationError::Kind;
  switch (kind) {
    case K::modelNotLoaded: return "Model not loaded: " + payload;
    case K::invalidConfiguration: return "Invalid configuration: " + payload;
    case K::invalidBatchSize: return "Invalid batch size: " + payload;
    case K::processingFailed: return "Processing failed: " + payload;
    case K::exportFailed: return "Failed to export data: " + payload;
    case K::invalidSpan: return "Invalid span: " + payload;
    // The payload is left out of this message; it stays readable through payload().
    case K::noSpeechDetected: return "No speech detected in audio";
  }
  // Reached only by a value outside the enumerators, which the switch would otherwise let fall off
  // the end of the function.
  return payload;
}

// Being [[noreturn]], it lets the checks in validate() stay one-line statements with nothing to
// handle after them.
[[noreturn]] void configurazioneNonValida(const std::string& testo) {
  throw OfflineDiarizationError(OfflineDiarizationError::Kind::invalidConfiguration, testo);
}

}  // namespace


std::int64_t OfflineDiarizerConfig::Segmentation::samplesPerWindow() const {
  return static_cast<std::int64_t>(windowDurationSeconds * static_cast<double>(sampleRate));
}

std::int64_t OfflineDiarizerConfig::Segmentation::stepSamples() const {
  // The step is taken from the already truncated window length, so window and step stay
  // consistent: 160000 samples at a ratio of 0.2 give 32000.
  const auto passo = static_cast<std::int64_t>(static_cast<double>(samplesPerWindow()) * stepRatio);
  // At least one sample, because a window of 3 samples at a ratio of 0.2 would truncate to 0 and a
  // loop advancing by it would never end.
  return passo < 1 ? 1 : passo;
}

// Only copies the arguments into their groups; out-of-range values are accepted here and are
// reported by validate().
OfflineDiarizerConfig OfflineDiarizerConfig::make(
    double clusteringThreshold, double warmStartFa, double warmStartFb, std::int64_t maxVBxIterations,
    double convergenceTolerance, double minDurationOn, double minDurationOff, double windowDurationSeconds,
    std::int64_t sampleRate, double stepRatio, float speechOnsetThreshold, float speechOffsetThreshold,
    std::int64_t embeddingBatchSize, bool excludeOverlap, double minSegmentDurationSeconds,
    EmbeddingSkipStrategy skipStrategy, double minGapDurationSeconds, bool exclusiveSegments,
    std::optional<std::string> embeddingsPath) {
  // Starting from the member defaults is what gives the settings without a parameter their fixed
  // values, so changing a default in the header also changes what this returns.
  OfflineDiarizerConfig c;
  c.clustering.threshold = clusteringThreshold;
  c.clustering.warmStartFa = warmStartFa;
  c.clustering.warmStartFb = warmStartFb;
  c.vbx.maxIterations = maxVBxIterations;
  c.vbx.convergenceTolerance = convergenceTolerance;
  c.segmentation.minDurationOn = minDurationOn;
  c.segmentation.minDurationOff = minDurationOff;
  c.segmentation.windowDurationSeconds = windowDurationSeconds;
  c.segmentation.sampleRate = sampleRate;
  c.segmentation.stepRatio = stepRatio;
  c.segmentation.speechOnsetThreshold = speechOnsetThreshold;
  c.segmentation.speechOffsetThreshold = speechOffsetThreshold;
  c.embedding.batchSize = embeddingBatchSize;
  c.embedding.excludeOverlap = excludeOverlap;
  c.embedding.minSegmentDurationSeconds = minSegmentDurationSeconds;
  c.embedding.skipStrategy = skipStrategy;
  c.postProcessing.minGapDurationSeconds = minGapDurationSeconds;
  c.postProcessing.exclusiveSegments = exclusiveSegments;
  c.exportSettings.embeddingsPath = std::move(embeddingsPath);
  return c;
}

// Leaves the object untouched and returns a copy. An empty argument removes that bound rather than
// keeping the earlier one.
OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakerBounds(std::optional<std::int64_t> minSpeakers,
                                                               std::optional<std::int64_t> maxSpeakers) const {
  OfflineDiarizerConfig c = *this;
  c.clustering.minSpeakers = minSpeakers;
  c.clustering.maxSpeakers = maxSpeakers;
  // An exact count and a range are alternatives, so a count set earlier is dropped. Of
  // withSpeakerBounds() and withSpeakerCount(), the last one applied wins.
  c.clustering.numSpeakers.reset();
  return c;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakerCount(std::int64_t count) const {
  OfflineDiarizerConfig c = *this;
  c.clustering.numSpeakers = count;
  // The mirror of withSpeakerBounds(): the exact count replaces both limits.
  c.clustering.minSpeakers.reset();
  c.clustering.maxSpeakers.reset();
  return c;
}

// Comparisons are written so that a NaN fails each of them.
void OfflineDiarizerConfig::validate() const {
  using K = OfflineDiarizationError::Kind;
  const auto& s = segmentation;
  // The order of the checks decides which error is seen when several settings are wrong, because
  // the first failure throws.
  if (!(clustering.threshold > 0 && clustering.threshold <= 2))
    configurazioneNonValida("clustering.threshold must be within (0, 2], got " + decimalText(clustering.threshold));
  if (!(clustering.warmStartFa > 0 && clustering.warmStartFb > 0))
    configurazioneNonValida("clustering warm-start Fa/Fb must be positive (Fa=" + decimalText(clustering.warmStartFa) +
                            ", Fb=" + decimalText(clustering.warmStartFb) + ")");
  if (!(s.windowDurationSeconds > 0))
    configurazioneNonValida("segmentation.windowDurationSeconds must be positive, got " +
                            decimalText(s.windowDurationSeconds));
  if (!(s.sampleRate >= 1)) configurazioneNonValida("sampleRate must be positive");
  if (!(s.stepRatio > 0 && s.stepRatio <= 1))
    configurazioneNonValida("segmentation.stepRatio must be within (0, 1], got " + decimalText(s.stepRatio));
  // Batch sizes have their own error kind, so a caller can tell them from the other invalid
  // settings.
  if (!(s.batchSize >= 1 && s.batchSize <= 32))
    throw OfflineDiarizationError(K::invalidBatchSize,
                                  "segmentation.batchSize must be within 1...32 (the segmentation model's batch "
                                  "range), got " + std::to_string(s.batchSize));
  // Split from the upper limit below only to give the two cases different messages; 1 to 32 passes
  // both.
  if (!(embedding.batchSize >= 1)) throw OfflineDiarizationError(K::invalidBatchSize, "embeddingBatchSize must be > 0");
  if (!(embedding.batchSize <= 32))
    throw OfflineDiarizationError(K::invalidBatchSize, "embeddingBatchSize must be <= 32 to fit PLDA batch limits");
  if (!(vbx.maxIterations >= 1))
    configurazioneNonValida("maxVBxIterations must be > 0, got " + std::to_string(vbx.maxIterations));
  if (!(vbx.convergenceTolerance > 0)) configurazioneNonValida("convergenceTolerance must be positive");
  if (!(embedding.minSegmentDurationSeconds >= 0)) configurazioneNonValida("embedding.minSegmentDuration must be >= 0");
  if (!(postProcessing.minGapDurationSeconds >= 0)) configurazioneNonValida("minGapDuration must be >= 0");
  if (!(zeroVoteReembed.minDurationSeconds >= 0))
    configurazioneNonValida("zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                            decimalText(zeroVoteReembed.minDurationSeconds));
  if (!(s.minDurationOn >= 0)) configurazioneNonValida("segmentation.minDurationOn must be >= 0");
  if (!(s.minDurationOff >= 0)) configurazioneNonValida("segmentation.minDurationOff must be >= 0");
  if (!(s.speechOnsetThreshold >= 0 && s.speechOnsetThreshold <= 1))
    configurazioneNonValida("speechOnsetThreshold must be within [0, 1], got " + decimalText(s.speechOnsetThreshold));
  // Comes after the onset check because the onset is its upper limit: with an onset of 0.5, an
  // offset of 0.5 passes and 0.6 is rejected. An offset that passes therefore lies within [0, 1]
  // too.
  if (!(s.speechOffsetThreshold >= 0 && s.speechOffsetThreshold <= s.speechOnsetThreshold))
    configurazioneNonValida("speechOffsetThreshold must be within [0, speechOnsetThreshold], got " +
                            decimalText(s.speechOffsetThreshold));
}

// The base class is initialised first and reads the payload while it is still intact; the move
// into payload_ comes last.
OfflineDiarizationError::OfflineDiarizationError(Kind kind, std::string payload)
    : std::runtime_error(descrizioneErrore(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

std::int64_t VBxOutput::weightedClusterCount() const {
  // Without weights there is nothing to filter, so the stored number is reported.
  if (pi.empty()) return numClusters;
  std::int64_t n = 0;
  // Weights at or below 1e-7 count as vanished: {0.7, 0.3, 1e-9} gives 2.
  for (double p : pi) n += p > 1e-7 ? 1 : 0;
  return n;
}

// Counts the distinct columns that win at least one row of gamma. Rows {0.9, 0.1}, {0.8, 0.2} and
// {0.6, 0.4} are all won by column 0 and give 1, even if pi still gives weight to both clusters.
std::int64_t VBxOutput::assignedClusterCount() const {
  std::set<std::size_t> vincitori;
  for (const auto& riga : gamma) {
    // A row without columns has no winner; counting it would credit column 0.
    if (riga.empty()) continue;
    std::size_t migliore = 0;
    // The strict comparison leaves a tie with the lowest index, so {0.5, 0.5} goes to column 0.
    for (std::size_t k = 1; k < riga.size(); ++k)
      if (riga[k] > riga[migliore]) migliore = k;
    vincitori.insert(migliore);
  }
  // No row had a winner, so the weights in pi decide, and after them numClusters.
  if (vincitori.empty()) return weightedClusterCount();
  return static_cast<std::int64_t>(vincitori.size());
}

}  // namespace sonetrakit
