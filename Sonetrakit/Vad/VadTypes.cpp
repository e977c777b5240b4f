/*
 * Decides from chunk probabilities where speech starts and ends, and holds the configuration
 * checks, sample conversions and errors that go with it. computeSpeechSegments looks at a complete
 * list and can choose among past pauses, while advanceSpeechStream sees one chunk at a time and
 * keeps what it knows in the state it takes and returns. Both enter speech at a threshold T and
 * count silence only below a lower bound N, so values in between change nothing by themselves.
 * Both validate the configuration first, because their conversions to sample counts rely on its
 * limits.
 */
#include "Sonetrakit/Vad/VadTypes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace sonetrakit {

namespace {

constexpr double kVadRate = 16000;
constexpr std::int64_t kVadChunk = 4096;
// Durations whose sample count is beyond this are refused: far from overflow even
// after the sums and doublings of the segmentation.
constexpr double kVadMaxSamples = 4.0e18;

// Truncates towards zero. The argument must have passed validate(), since converting a double
// beyond the integer range is undefined.
std::int64_t campioniVad(double secondi) { return static_cast<std::int64_t>(secondi * kVadRate); }

void richiediVad(bool ok, const char* campo, const char* regola) {
  if (!ok) throw std::invalid_argument(std::string("VadSegmentationConfig: ") + campo + " " + regola);
}

void durataVad(double v, const char* campo) {
  // Written so that NaN fails here; infinity passes this test and is refused by the next.
  richiediVad(v >= 0, campo, "must be at least 0");
  richiediVad(v * kVadRate < kVadMaxSamples, campo, "is too large to count in samples");
}

std::int64_t campioniSegmentoVad(double secondi, double rate) {
  const double v = secondi * rate;
  // The negated comparison also catches NaN. The limit lies just below 2^63, so the cast after it
  // is defined.
  if (!(std::fabs(v) < 9.2e18)) throw std::out_of_range("VadSegment: time has no sample index at this rate");
  return static_cast<std::int64_t>(v);
}

// A pause inside running speech, kept as a possible place to split when the speech grows too long.
struct CandidataVad {
  std::int64_t start;
  std::int64_t duration;
  float minProbability;
};

}  // namespace

// The sizes match what VadManager::runModel copies: 128 hidden, 128 cell and 64 context values.
VadState VadState::initial() { return {std::vector<float>(128, 0.0f), std::vector<float>(128, 0.0f), std::vector<float>(64, 0.0f)}; }

VadError::VadError(Kind kind, std::string description, std::string message)
    : fondamenta::Errore(std::move(description)), kind_(kind), message_(std::move(message)) {}
VadError VadError::modelProcessingFailed(const std::string& message) {
  return VadError(Kind::modelProcessingFailed, "Model processing failed: " + message, message);
}
VadError VadError::notInitialized() { return VadError(Kind::notInitialized, "VAD system not initialized", {}); }
VadError VadError::modelLoadingFailed() { return VadError(Kind::modelLoadingFailed, "Failed to load VAD model", {}); }

VadSegmentationConfig::VadSegmentationConfig(double minSpeech, double minSilence, double maxSpeech, double padding,
                                             float splitThreshold, std::optional<float> negative, float offset,
                                             double minSilenceAtMax, bool useMaxPossible)
    : minSpeechDuration(minSpeech),
      minSilenceDuration(minSilence),
      maxSpeechDuration(maxSpeech),
      speechPadding(padding),
      silenceThresholdForSplit(splitThreshold),
      negativeThreshold(negative),
      negativeThresholdOffset(offset),
      minSilenceAtMaxSpeech(minSilenceAtMax),
      useMaxPossibleSilenceAtMaxSpeech(useMaxPossible) {
  validate();
}

// Throws std::invalid_argument at the first broken rule. Infinity is allowed for maxSpeechDuration
// alone, where it means no limit.
void VadSegmentationConfig::validate() const {
  durataVad(minSpeechDuration, "minSpeechDuration");
  durataVad(minSilenceDuration, "minSilenceDuration");
  durataVad(speechPadding, "speechPadding");
  durataVad(minSilenceAtMaxSpeech, "minSilenceAtMaxSpeech");
  richiediVad(maxSpeechDuration > 0, "maxSpeechDuration", "must be greater than 0");
  richiediVad(std::isinf(maxSpeechDuration) || maxSpeechDuration * kVadRate < kVadMaxSamples, "maxSpeechDuration",
           "is too large to count in samples (use infinity for no limit)");
  richiediVad(silenceThresholdForSplit >= 0 && silenceThresholdForSplit <= 1, "silenceThresholdForSplit",
           "must be within 0...1");
  richiediVad(negativeThresholdOffset >= 0 && std::isfinite(negativeThresholdOffset), "negativeThresholdOffset",
           "must be at least 0");
  if (negativeThreshold)
    richiediVad(*negativeThreshold >= 0 && *negativeThreshold <= 1, "negativeThreshold", "must be within 0...1");
}

float VadSegmentationConfig::effectiveNegativeThreshold(float t) const {
  // An explicit value is used as it stands. Otherwise 0.5 with offset 0.15 gives 0.35, while 0.1
  // with the same offset would give -0.05 and is raised to 0.01, so that a probability of 0 still
  // counts as silence.
  return negativeThreshold ? *negativeThreshold : std::max(0.01f, t - negativeThresholdOffset);
}

std::pair<float, float> VadSegmentationConfig::thresholds(float detectorThreshold) const {
  // An explicit negative threshold also sets the entry threshold and the detector's own is
  // ignored: 0.3 with offset 0.15 gives 0.45, capped at 1.
  const float t = negativeThreshold ? std::min(1.0f, *negativeThreshold + negativeThresholdOffset) : detectorThreshold;
  return {t, effectiveNegativeThreshold(t)};
}

std::int64_t VadSegment::startSample(double rate) const { return campioniSegmentoVad(startTime, rate); }
std::int64_t VadSegment::endSample(double rate) const { return campioniSegmentoVad(endTime, rate); }

// Returns ordered sample ranges within 0...L. One pass finds the raw segments, a second adds
// padding, a last one clamps. prob[i] stands for the 4096 samples from i * 4096.
std::vector<std::pair<std::int64_t, std::int64_t>> computeSpeechSegments(const std::vector<float>& prob,
                                                                         std::int64_t L,
                                                                         const VadSegmentationConfig& c, float T) {
  c.validate();
  const float N = c.effectiveNegativeThreshold(T);
  const std::int64_t minSpeech = campioniVad(c.minSpeechDuration), minSilence = campioniVad(c.minSilenceDuration),
                     pad = campioniVad(c.speechPadding), minPause = campioniVad(c.minSilenceAtMaxSpeech);
  std::optional<std::int64_t> maxSpeech;
  if (!std::isinf(c.maxSpeechDuration))
    maxSpeech = std::max<std::int64_t>(0, campioniVad(c.maxSpeechDuration) - kVadChunk - 2 * pad);

  std::vector<std::pair<std::int64_t, std::int64_t>> r;
  std::vector<CandidataVad> candidate;
  bool triggered = false;
  std::int64_t start = 0;
  std::optional<std::int64_t> tempEnd;
  std::optional<float> silenceMin;
  auto chiudi = [&](std::int64_t fine) {
    // Speech shorter than minSpeech is dropped here without notice, measured before padding.
    if (start < fine && fine - start >= minSpeech) r.emplace_back(start, std::min(fine, L));
  };
  auto esci = [&] {
    triggered = false;
    tempEnd.reset();
    silenceMin.reset();
  };
  // A pause long enough ends the speech at the pause's first window.
  auto finePausa = [&](std::int64_t cur) {
    // Measured between window starts, so the first low window counts as 0. With a minimum of 12000
    // samples and tempEnd at 40960, the window at 53248 closes the speech (12288) and the end is
    // 40960.
    if (cur - *tempEnd < minSilence) return;
    chiudi(*tempEnd);
    candidate.clear();
    esci();
  };

  for (std::size_t i = 0; i < prob.size(); ++i) {
    const std::int64_t cur = static_cast<std::int64_t>(i) * kVadChunk;
    const float p = prob[i];
    if (p >= T) {
      if (tempEnd) {
        // Only a return to T ends a pause. It becomes a candidate if it lasted longer than
        // minPause, together with its lowest probability.
        if (cur - *tempEnd > minPause) candidate.push_back({*tempEnd, cur - *tempEnd, silenceMin.value_or(1.0f)});
        tempEnd.reset();
        silenceMin.reset();
      }
      if (!triggered) {
        triggered = true;
        start = cur;
        continue;
      }
    } else if (!triggered) {
      continue;
    }
    // Tested after the candidate is recorded, so a pause that has just ended can already serve as
    // the split.
    if (maxSpeech && cur - start > *maxSpeech) {
      const CandidataVad* scelta = nullptr;
      auto piuLunga = [&](bool soloPreferite) {
        const CandidataVad* m = nullptr;
        // The strict comparison keeps the earlier of two equally long pauses.
        for (const auto& k : candidate)
          if ((!soloPreferite || k.minProbability <= c.silenceThresholdForSplit) && (!m || k.duration > m->duration))
            m = &k;
        return m;
      };
      // Pauses that got quiet enough come first. Failing those, the configuration picks between
      // the longest and the most recent one.
      scelta = piuLunga(true);
      if (!scelta && !candidate.empty())
        scelta = c.useMaxPossibleSilenceAtMaxSpeech ? piuLunga(false) : &candidate.back();
      // Copied, because clearing candidate below would leave the pointer dangling.
      const std::optional<CandidataVad> pausa = scelta ? std::optional<CandidataVad>(*scelta) : std::nullopt;
      chiudi(pausa ? pausa->start : cur);
      candidate.clear();
      if (!pausa || pausa->start + pausa->duration >= cur) {
        esci();
        continue;
      }
      // The speech goes on behind the pause, so the samples between its end and cur stay in the
      // next segment.
      start = pausa->start + pausa->duration;
      if (p < N) {
        tempEnd = cur;
        silenceMin = p;
        finePausa(cur);
      } else {
        tempEnd.reset();
        silenceMin.reset();
      }
      continue;
    }
    // A value from N up to T neither starts, ends nor closes a pause; a tempEnd already set stays.
    if (p >= N) continue;
    if (!tempEnd) tempEnd = cur;
    silenceMin = silenceMin ? std::min(*silenceMin, p) : p;
    finePausa(cur);
  }
  // Speech still open at the end runs to L, including a last pause that was too short to close it.
  if (triggered && start < L && L - start >= minSpeech) r.emplace_back(start, L);

  if (!r.empty()) {
    r.front().first = std::max<std::int64_t>(0, r.front().first - pad);
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const std::int64_t gap = r[i + 1].first - r[i].second;
      // Neighbours share a narrow gap instead of overlapping: with 1600 of padding a gap of 2000
      // gives each side 1000, while a gap of 5000 gives each the full 1600.
      const std::int64_t passo = gap < 2 * pad ? gap / 2 : pad;
      r[i].second = std::min(r[i].second + passo, L);
      r[i + 1].first = std::max<std::int64_t>(0, r[i + 1].first - passo);
    }
    r.back().second = std::min(r.back().second + pad, L);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> finali;
  for (auto [s, e] : r) {
    s = std::clamp<std::int64_t>(s, 0, L);
    e = std::clamp<std::int64_t>(e, s, L);
    // Drops ranges left empty by the clamp, such as one starting beyond L.
    if (s < e) finali.emplace_back(s, e);
  }
  return finali;
}

// Moves the stream on by one chunk and reports at most one event. Minimum and maximum speech
// durations play no part in the decision, and speech still open when the chunks stop gets no end
// event from here.
std::pair<VadStreamState, std::optional<VadStreamEvent>> advanceSpeechStream(
    VadStreamState s, std::int64_t chunkLength, float p, const VadSegmentationConfig& c, float detectorThreshold,
    bool returnSeconds, int timeResolution) {
  c.validate();
  const std::int64_t current = s.processedSamples + chunkLength;
  const auto [T, N] = c.thresholds(detectorThreshold);
  const std::int64_t pad = campioniVad(c.speechPadding), minSilence = campioniVad(c.minSilenceDuration);
  std::optional<VadStreamEvent> evento;
  if (p >= T) {
    s.tempEndSample.reset();
    if (!s.triggered) {
      s.triggered = true;
      // The start is the chunk's first sample less the padding: after 40960 samples with 1600 of
      // padding, 39360.
      evento = VadStreamEvent{VadStreamEvent::Kind::speechStart, std::max<std::int64_t>(0, current - pad - chunkLength), {}};
    }
  } else if (p < N && s.triggered) {
    if (!s.tempEndSample) s.tempEndSample = current;
    if (current - *s.tempEndSample >= minSilence) {
      // tempEndSample is the end of the first low chunk, so with equal chunks subtracting the
      // length gives its start. A low chunk from 81920 to 86016 with 1600 of padding reports
      // 83520.
      evento = VadStreamEvent{VadStreamEvent::Kind::speechEnd,
                              std::max<std::int64_t>(0, *s.tempEndSample + pad - chunkLength), {}};
      s.triggered = false;
      s.tempEndSample.reset();
    }
  }
  if (evento && returnSeconds) {
    const double scala = std::pow(10.0, timeResolution);
    // timeResolution is the number of decimals: sample 39360 is 2.46 s, reported as 2.5 with one
    // decimal.
    evento->time = std::round(static_cast<double>(evento->sampleIndex) / kVadRate * scala) / scala;
  }
  s.processedSamples = current;
  return {std::move(s), evento};
}

}  // namespace sonetrakit
