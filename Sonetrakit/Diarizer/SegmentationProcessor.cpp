/*
 * Checks audio and embeddings before diarization and runs one chunk of samples through the
 * segmentation model. Samples are copied into a zero-filled input array, the model's per-frame
 * class scores are read back through the array's strides, and powersetConversion turns each
 * frame's best class into 0/1 flags for the local speakers. The validation methods and the
 * conversion depend only on their arguments and constants. A missing or misshapen model output is
 * reported as a DiarizerError.
 */
#include "Sonetrakit/Diarizer/SegmentationProcessor.hpp"

#include <cmath>
#include <cstring>

#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"
#include "Sonetrakit/Diarizer/DiarizerModels.hpp"

namespace sonetrakit {

namespace mlcore = piattaforma::mlcore;

namespace {

// Class → active local speakers.
constexpr int kTabellaPowerset[SegmentationProcessor::kPowersetClasses][2] = {
    {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {0, 1}, {0, 2}, {1, 2}};

}  // namespace

// The checks add up instead of stopping at the first failure, so an empty span reports all three
// issues: its duration is 0 and its RMS is 0. Exactly 16000 samples give 1.0 second and pass the
// length check.
AudioValidationResult AudioValidation::validateAudio(std::span<const float> samples) const {
  AudioValidationResult r;
  r.durationSeconds = static_cast<float>(samples.size()) / static_cast<float>(kSampleRate);
  if (r.durationSeconds < 1.0f) r.issues.push_back("Audio too short (minimum 1 second)");
  if (samples.empty()) r.issues.push_back("No audio data");
  bool silenzioso = rmsEnergy(samples) < kMinimumRms;
  if (silenzioso) r.issues.push_back("Audio too quiet or silent");
  r.isValid = !silenzioso && r.issues.empty();
  return r;
}

float AudioValidation::rmsEnergy(std::span<const float> samples) const {
  if (samples.empty()) return 0;
  // Summed in double so long buffers keep their level; the level itself is single precision.
  double s = 0;
  for (float x : samples) s += static_cast<double>(x) * x;
  return static_cast<float>(std::sqrt(s / static_cast<double>(samples.size())));
}

bool AudioValidation::validateEmbedding(const std::vector<float>& embedding) const {
  if (embedding.empty()) return false;
  float q = 0;
  for (float x : embedding) {
    if (!std::isfinite(x)) return false;
    q += x * x;
  }
  // The norm test is strict and rejects an all-zero or nearly zero vector, which has no usable
  // direction.
  return std::sqrt(q) > 0.1f;
}

SegmentationProcessor::SegmentationProcessor()
    : logger_("Segmentation"), memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

SegmentationProcessor::Result SegmentationProcessor::getSegments(std::span<const float> audioChunk,
                                                                 const mlcore::Model& segmentationModel,
                                                                 std::int64_t chunkSize) const {
  auto audio = ANEMemoryOptimizer::createAlignedArray({1, 1, chunkSize}, DataType::Float32);
  // Zero-filled already: only the samples are copied.
  auto n = std::min<std::int64_t>(chunkSize, static_cast<std::int64_t>(audioChunk.size()));
  // Samples beyond chunkSize are ignored, and a shorter chunk keeps zeros at its end. An empty
  // chunk skips the copy and runs as pure silence.
  if (n > 0) std::memcpy(audio->data(), audioChunk.data(), static_cast<std::size_t>(n) * sizeof(float));
  auto uscita = segmentationModel.predict(ZeroCopyDiarizerFeatureProvider({{"audio", mlcore::FeatureValue::make(audio)}}));
  auto valore = uscita->featureValue("segments");
  if (!valore || !valore->multiArray())
    throw DiarizerError::processing("Missing segments output from segmentation model");
  const auto& a = *valore->multiArray();
  // Fewer than 7 classes are accepted because the table covers them too; more would let the
  // arg-max pick a row past its end.
  if (a.shape().size() != 3 || a.shape()[2] < 1 || a.shape()[2] > kPowersetClasses)
    throw DiarizerError::processing("Segmentation output shape " + mlcore::shapeText(a.shape()) +
                                    " is not [1, frames, classes] with at most 7 classes");
  auto frames = a.shape()[1];
  auto classi = a.shape()[2];
  SegmentationFrames punteggi(1, std::vector<std::vector<float>>(static_cast<std::size_t>(frames),
                                                                 std::vector<float>(static_cast<std::size_t>(classi))));
  // Read through the strides, in the element type the output has.
  for (std::int64_t f = 0; f < frames; ++f)
    for (std::int64_t c = 0; c < classi; ++c)
      punteggi[0][static_cast<std::size_t>(f)][static_cast<std::size_t>(c)] =
          static_cast<float>(a.atOffset(a.offsetOf({0, f, c})));
  // The raw output provider goes back with the flags, so the caller can still read the model's
  // output.
  return {powersetConversion(punteggi), uscita};
}

SegmentationFrames SegmentationProcessor::powersetConversion(const SegmentationFrames& scores) {
  SegmentationFrames r(scores.size());
  std::size_t frames = scores.empty() ? 0 : scores[0].size();
  for (std::size_t b = 0; b < scores.size(); ++b) {
    // The first batch sets the frame count for all. A shorter batch keeps silent rows at its end,
    // and a longer one is cut.
    r[b].assign(frames, std::vector<float>(kLocalSpeakers, 0.0f));
    for (std::size_t f = 0; f < frames && f < scores[b].size(); ++f) {
      const auto& s = scores[b][f];
      std::size_t migliore = 0;
      // A NaN score never beats a number, and a NaN in the lead gives way to the first number. A
      // row that is empty or all NaN stays at class 0, meaning nobody speaks.
      for (std::size_t c = 1; c < s.size(); ++c)
        if (s[c] > s[migliore] || (std::isnan(s[migliore]) && !std::isnan(s[c]))) migliore = c;
      if (migliore >= static_cast<std::size_t>(kPowersetClasses))
        throw DiarizerError::processing("Segmentation class " + std::to_string(migliore) + " is not a powerset class");
      // Class 4 maps to {0, 1}, so the row becomes [1, 1, 0]; class 2 maps to {1, -1}, and the -1
      // is skipped, giving [0, 1, 0].
      for (int k : kTabellaPowerset[migliore])
        if (k >= 0) r[b][f][static_cast<std::size_t>(k)] = 1.0f;
    }
  }
  return r;
}

}  // namespace sonetrakit
