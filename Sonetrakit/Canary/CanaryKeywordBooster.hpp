#pragma once
// A finished transcript corrected towards custom vocabulary terms that the CTC
// keyword spotter hears in the same audio: a heard term that the text lacks
// replaces the most similar run of words, or, when allowed, is inserted where
// the text stands at the moment it was heard. Works on any recogniser's text.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/ContextBiasing/CustomVocabulary.hpp"
#include "Sonetrakit/Ctc/CtcKeywordSpotter.hpp"
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"

namespace sonetrakit {

// Immutable: one booster may serve concurrent calls.
struct CanaryKeywordBooster {
  struct Result {
    std::string text;
    std::vector<std::string> detected;  // one per lower-cased term, ascending
    std::vector<std::string> applied;   // in the order written into the text
    bool operator==(const Result&) const = default;
  };

  CtcKeywordSpotter spotter;
  std::shared_ptr<const CtcTokenizer> tokenizer;
  float minScore = 0;
  float minSimilarity = 0;
  float maxSimilarity = 0.97f;
  bool insertOnMiss = false;
  float insertScoreFloor = 0;

  // The 110M CTC models (downloaded when missing) and their tokenizer.
  static fondamenta::Compito<CanaryKeywordBooster> load(float minScore, float minSimilarity, bool insertOnMiss,
                                                        float insertScoreFloor);

  Result boost(const std::string& text, const std::vector<float>& audioSamples,
               const CustomVocabularyContext& vocabulary) const;

  // Terms without CTC ids get the tokenizer's ids for their text.
  CustomVocabularyContext prepareVocabulary(const CustomVocabularyContext& vocabulary) const;
  // The decisions over the spotter's detections for audio of `sampleCount` samples.
  Result apply(const std::string& text, std::size_t sampleCount,
               const std::vector<CtcKeywordSpotter::KeywordDetection>& detections) const;
  // Lower-cased, Unicode punctuation dropped.
  static std::string normalizeForMatching(std::string_view text);
};

}  // namespace sonetrakit
