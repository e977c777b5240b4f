/*
 * Builds and checks the window geometry, words the subsystem's errors and closes a job's sequence
 * of token revisions. Lengths are held in seconds and become samples at 16 kHz through the
 * header's inline helpers. The presets and derived return their values unchecked, as validate is a
 * separate call. The with-methods alter a copy, so they can be chained on a preset without
 * changing it.
 */
#include "Sonetrakit/SlidingWindow/SlidingWindowTypes.hpp"

#include <cmath>
#include <limits>

#include "Sonetrakit/Foundation/DecimalText.hpp"

namespace sonetrakit {

SlidingWindowAsrConfig SlidingWindowAsrConfig::derived(double chunk, double threshold) {
  SlidingWindowAsrConfig c;
  c.chunkSeconds = chunk;
  c.confirmationThreshold = threshold;
  // Half the chunk, capped at one second: a 1.2 s chunk gives 0.6 s, an 11 s chunk gives 1 s.
  c.hypothesisChunkSeconds = std::min(0.5 * chunk, 1.0);
  c.leftContextSeconds = 2.0;
  c.rightContextSeconds = 2.0;
  c.minContextForConfirmation = 10.0;
  return c;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::defaultPreset() {
  // The values are positional and follow the field order of the struct, so moving a field there
  // shifts them here. The window is 2 + 11 + 2 = 15 s, or 240000 samples, exactly
  // maxWindowSamples: a longer chunk needs shorter context.
  static const SlidingWindowAsrConfig c{11.0, 2.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt};
  return c;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::lowLatency() {
  // Same window as defaultPreset; only the hypothesis chunk (1 s, not 2 s) and the confirmation
  // threshold (0.8, not 0.85) differ.
  static const SlidingWindowAsrConfig c{11.0, 1.0, 2.0, 2.0, 10.0, 0.8, std::nullopt, std::nullopt};
  return c;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::withTdtConfig(TdtConfig t) const {
  auto c = *this;
  c.tdtConfig = std::move(t);
  return c;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::withLanguage(std::optional<Language> l) const {
  auto c = *this;
  c.language = l;
  return c;
}

ASRConfig SlidingWindowAsrConfig::asrConfig() const {
  // Of this struct only tdtConfig is carried over, with TdtConfig's default when unset; language
  // and the window lengths are not part of the result.
  return ASRConfig::make(16000, tdtConfig.value_or(TdtConfig::defaultConfig()), 1024, 4, true, 480000, std::nullopt,
                         false, true, 0.5, true);
}

// The finite and range checks must precede the sample helpers, because casting NaN or an
// out-of-range double to an integer is undefined. With each length held to 1e15 samples, the sum
// of three stays far below the 64-bit limit. Zero context is allowed.
void SlidingWindowAsrConfig::validate() const {
  // Seconds beyond these limits would overflow the sample arithmetic or stall the window loop.
  for (double s : {chunkSeconds, leftContextSeconds, rightContextSeconds})
    if (!std::isfinite(s) || s < 0 || s * 16000.0 > 1e15)
      throw SlidingWindowAsrError::invalidConfiguration(
          "chunkSeconds, leftContextSeconds and rightContextSeconds must be finite and not negative");
  // The cast truncates, so a positive chunk can still come to nothing: 0.00005 s is 0.8 samples
  // and becomes 0.
  if (chunkSamples() < 1)
    throw SlidingWindowAsrError::invalidConfiguration("chunkSeconds must cover at least one sample at 16 kHz");
  const auto n = totalWindowSamples();
  // A window of exactly 240000 samples passes; 2 + 11.5 + 2 s gives 248000 and throws.
  if (n <= maxWindowSamples) return;
  throw SlidingWindowAsrError::invalidConfiguration(
      "leftContextSeconds + chunkSeconds + rightContextSeconds = " +
      decimalText(leftContextSeconds + chunkSeconds + rightContextSeconds) + "s (" + std::to_string(n) +
      " samples) exceeds the model's maximum input of " + decimalText(15.0) + "s (" + std::to_string(maxWindowSamples) +
      " samples at 16 kHz)");
}

std::vector<std::string> SlidingWindowTranscriptionUpdate::tokens() const {
  std::vector<std::string> r;
  for (const auto& t : tokenTimings) r.push_back(t.token);
  return r;
}

std::string audioSourceName(AudioSource s) { return s == AudioSource::microphone ? "microphone" : "system"; }

SlidingWindowAsrError SlidingWindowAsrError::streamAlreadyExists(AudioSource s) {
  return {Kind::streamAlreadyExists, "A stream already exists for source: " + audioSourceName(s)};
}
SlidingWindowAsrError SlidingWindowAsrError::audioBufferProcessingFailed(const std::string& d) {
  return {Kind::audioBufferProcessingFailed, "Audio buffer processing failed: " + d};
}
SlidingWindowAsrError SlidingWindowAsrError::audioConversionFailed(const std::string& d) {
  return {Kind::audioConversionFailed, "Audio conversion failed: " + d};
}
SlidingWindowAsrError SlidingWindowAsrError::modelProcessingFailed(const std::string& d) {
  return {Kind::modelProcessingFailed, "Model processing failed: " + d};
}
SlidingWindowAsrError SlidingWindowAsrError::invalidConfiguration(const std::string& m) {
  return {Kind::invalidConfiguration, "Invalid configuration: " + m};
}
SlidingWindowAsrError SlidingWindowAsrError::modelsNotLoaded() {
  return {Kind::modelsNotLoaded, "ASR models have not been loaded"};
}
SlidingWindowAsrError SlidingWindowAsrError::bufferOverflow() {
  return {Kind::bufferOverflow, "Audio buffer overflow occurred"};
}

const char* SlidingWindowTokenStreamError::what() const noexcept {
  switch (kind_) {
    case Kind::multipleSubscribers: return "multipleSubscribers";
    case Kind::unavailableJob: return "unavailableJob";
    case Kind::invalidNativeUpdate: return "invalidNativeUpdate";
    case Kind::invalidLineage: return "invalidLineage";
  }
  return "";
}

SlidingWindowTokenUpdate SlidingWindowTokenCursor::terminalUpdate() {
  // A job ends once: a second call finds isTerminal set and throws. The ordinal needs room for one
  // more step, stable tokens cannot outnumber all tokens, and center must lie inside a window that
  // does not start below zero. Everything is tested before a field changes, so a throw leaves the
  // cursor as it was.
  if (isTerminal || ordinal >= std::numeric_limits<std::int64_t>::max() || count < stable || window.lowerBound < 0 ||
      center.lowerBound < window.lowerBound || window.upperBound < center.upperBound)
    throw SlidingWindowTokenStreamError(SlidingWindowTokenStreamError::Kind::invalidLineage);
  // All three counts equal count, so no token is added or withdrawn and the rest become stable.
  // From ordinal 4, count 12, stable 9 comes revision 5 with 12, 12, 12.
  SlidingWindowTokenRevision r{jobID, ordinal + 1, count, count, count, window, center, true};
  ordinal += 1;
  stable = count;
  isTerminal = true;
  // The update has no tokens and isConfirmed is false; the end of the job shows only in
  // revision.isTerminal.
  return {{}, r, false};
}

}  // namespace sonetrakit
