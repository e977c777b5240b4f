/*
 * Pins down the configuration, error, clustering-output and number-formatting types without
 * loading a model or touching audio. Validation is driven by a table of small edits to the default
 * configuration, each compared with the exact error kind and text. Those texts embed numbers in
 * the same form the decimal formatting test expects, so a change in formatting can show up in both
 * places.
 */
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace sonetrakit {
namespace {

using K = OfflineDiarizationError::Kind;
// NaN compares false with everything, so a check written as "reject if <= 0 or > 2" would let it
// through; the table below demands that it is rejected.
const double kNaNOfflineDiarizerTypes = std::numeric_limits<double>::quiet_NaN();

TEST(OfflineDiarizerConfig, DefaultsValidateAndDeriveTheirWindow) {
  const auto c = OfflineDiarizerConfig::defaultValue();
  EXPECT_NO_THROW(c.validate());
  // At 16 kHz this is a 10 s window, and the step of 32000 samples is a fifth of it, or 2 s.
  EXPECT_EQ(c.segmentation.samplesPerWindow(), 160000);
  EXPECT_EQ(c.segmentation.stepSamples(), 32000);
  auto piccolo = c.segmentation;
  // 160000 * 1e-9 is far below one sample. The step is held at 1, because a step of 0 would never
  // advance the window.
  piccolo.stepRatio = 1e-9;
  EXPECT_EQ(piccolo.stepSamples(), 1);
  EXPECT_TRUE(c.clustering.constrainedAssignment);
  EXPECT_EQ(c.embedding.skipStrategy.kind, OfflineDiarizerConfig::EmbeddingSkipStrategy::Kind::none);
}

// The cases probe edges: a threshold of 2 passes while 0 and 2.0000001 fail, and a batch of 32
// passes while 33 fails. The case with two bad fields expects the threshold text, which fixes the
// order of the checks. Lowering the onset to 0.4 is reported against the offset, whose untouched
// 0.5 now exceeds it.
TEST(OfflineDiarizerConfig, ValidationReportsTheFirstViolationWithItsText) {
  struct Caso {
    std::function<void(OfflineDiarizerConfig&)> cambia;
    // Ignored when `testo` is empty.
    K tipo;
    const char* testo;  // empty: validates
  } casi[] = {
      {[](auto& c) { c.clustering.threshold = 2; }, K::invalidConfiguration, ""},
      {[](auto& c) { c.clustering.threshold = 0; }, K::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 0.0"},
      {[](auto& c) { c.clustering.threshold = 2.0000001; }, K::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 2.0000001"},
      {[](auto& c) { c.clustering.threshold = kNaNOfflineDiarizerTypes; }, K::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got nan"},
      {[](auto& c) { c.clustering.warmStartFa = 0; }, K::invalidConfiguration,
       "Invalid configuration: clustering warm-start Fa/Fb must be positive (Fa=0.0, Fb=0.8)"},
      {[](auto& c) {
         c.clustering.threshold = -1;
         c.segmentation.batchSize = 0;
       },
       K::invalidConfiguration, "Invalid configuration: clustering.threshold must be within (0, 2], got -1.0"},
      {[](auto& c) { c.segmentation.batchSize = 33; }, K::invalidBatchSize,
       "Invalid batch size: segmentation.batchSize must be within 1...32 (the segmentation model's batch range), got 33"},
      {[](auto& c) { c.segmentation.batchSize = 32; }, K::invalidBatchSize, ""},
      {[](auto& c) { c.embedding.batchSize = 33; }, K::invalidBatchSize,
       "Invalid batch size: embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
      {[](auto& c) { c.embedding.batchSize = 0; }, K::invalidBatchSize, "Invalid batch size: embeddingBatchSize must be > 0"},
      {[](auto& c) { c.vbx.maxIterations = 0; }, K::invalidConfiguration,
       "Invalid configuration: maxVBxIterations must be > 0, got 0"},
      {[](auto& c) { c.zeroVoteReembed.minDurationSeconds = -0.00001; }, K::invalidConfiguration,
       "Invalid configuration: zeroVoteReembed.minDurationSeconds must be >= 0, got -1e-05"},
      {[](auto& c) { c.segmentation.stepRatio = 1.5; }, K::invalidConfiguration,
       "Invalid configuration: segmentation.stepRatio must be within (0, 1], got 1.5"},
      {[](auto& c) { c.segmentation.speechOnsetThreshold = 0.4f; }, K::invalidConfiguration,
       "Invalid configuration: speechOffsetThreshold must be within [0, speechOnsetThreshold], got 0.5"},
      {[](auto& c) { c.segmentation.sampleRate = 0; }, K::invalidConfiguration,
       "Invalid configuration: sampleRate must be positive"},
  };
  for (const auto& caso : casi) {
    // A fresh default for each case, so that one case's bad value cannot cause the error seen in
    // the next.
    auto c = OfflineDiarizerConfig::defaultValue();
    caso.cambia(c);
    if (std::string(caso.testo).empty()) {
      EXPECT_NO_THROW(c.validate());
      continue;
    }
    try {
      c.validate();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "valida: " << caso.testo;
    } catch (const OfflineDiarizationError& e) {
      // Kind and text are checked separately because batch sizes have a kind of their own, while
      // the other violations here share one.
      EXPECT_EQ(e.kind(), caso.tipo);
      EXPECT_EQ(e.description(), caso.testo);
    }
  }
}

TEST(OfflineDiarizerConfig, SpeakerCountAndBoundsReplaceEachOther) {
  // Setting bounds after a count of 3 must clear that count, and an empty upper bound stays empty
  // rather than inheriting a value.
  const auto bounds = OfflineDiarizerConfig::defaultValue().withSpeakerCount(3).withSpeakerBounds(2, std::nullopt);
  EXPECT_EQ(bounds.clustering.minSpeakers, 2);
  EXPECT_FALSE(bounds.clustering.maxSpeakers);
  EXPECT_FALSE(bounds.clustering.numSpeakers);
  // `bounds` is const, so this yields a changed copy; the minimum of 2 must be gone from it.
  const auto count = bounds.withSpeakerCount(4);
  EXPECT_EQ(count.clustering.numSpeakers, 4);
  EXPECT_FALSE(count.clustering.minSpeakers);
}

// A case with a detail reads as prefix, colon, detail; the one built without a detail has its
// fixed text alone.
TEST(OfflineDiarizationError, TextsOfEveryCase) {
  EXPECT_STREQ(OfflineDiarizationError(K::noSpeechDetected).what(), "No speech detected in audio");
  EXPECT_STREQ(OfflineDiarizationError(K::exportFailed, "x").what(), "Failed to export data: x");
  EXPECT_STREQ(OfflineDiarizationError(K::invalidSpan, "y").what(), "Invalid span: y");
  EXPECT_STREQ(OfflineDiarizationError(K::modelNotLoaded, "z").what(), "Model not loaded: z");
}

TEST(VBxOutput, ClusterCountsFromResponsibilitiesOrPriors) {
  VBxOutput v;
  v.gamma = {{0.5, 0.5}, {0.2, 0.8}};
  EXPECT_EQ(v.assignedClusterCount(), 2);
  // Emptied so that the next count has to come from the priors.
  v.gamma.clear();
  // 0.6 and 0.4 count as clusters while 1e-9 is treated as vanished, giving 2 out of three
  // entries.
  v.pi = {0.6, 0.4, 1e-9};
  EXPECT_EQ(v.assignedClusterCount(), 2);
  v.pi.clear();
  // With responsibilities and priors both empty, the stored number is the only source left.
  v.numClusters = 5;
  EXPECT_EQ(v.weightedClusterCount(), 5);
}

TEST(DecimalText, ShortestRoundTripWithAFraction) {
  // Whole numbers keep a ".0", which is why the validation texts say "got 0.0".
  EXPECT_EQ(decimalText(2.0), "2.0");
  EXPECT_EQ(decimalText(0.07), "0.07");
  EXPECT_EQ(decimalText(0.0001), "0.0001");
  // The notation changes between 0.0001, still written out, and 0.00001.
  EXPECT_EQ(decimalText(0.00001), "1e-05");
  EXPECT_EQ(decimalText(0.5f), "0.5");
  // This shows that a float is shortened as a float: widened to double first, 0.1f would print as
  // 0.10000000149011612. The 0.5f above is exact in both types and cannot reveal that.
  EXPECT_EQ(decimalText(0.1f), "0.1");
  EXPECT_EQ(decimalText(std::numeric_limits<double>::infinity()), "inf");
}

}  // namespace
}  // namespace sonetrakit
