#pragma once
// What a recogniser holds for a custom vocabulary: the terms with CTC token
// ids, a keyword spotter over the CTC models, a rescorer and the thresholds
// that steer them. Built once; then one call corrects a finished transcript
// against the audio it came from. Immutable, usable from any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/ContextBiasing/CustomVocabulary.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"
#include "Sonetrakit/Ctc/CtcKeywordSpotter.hpp"
#include "Sonetrakit/Ctc/CtcModels.hpp"
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

// A vocabulary whose terms carry CTC token ids.
struct TokenizedVocabulary {
  CustomVocabularyContext vocabulary;
  int tokenizedCount = 0;
  std::vector<std::string> droppedTexts;
};

namespace CustomVocabularyContexts {
// Terms with CTC ids stay; the others get the ids of their text with the
// leading word marker, or are dropped (listed) when that encodes to nothing.
TokenizedVocabulary tokenizedForCtc(const CustomVocabularyContext& vocabulary, const CtcTokenizer& tokenizer);
// The variant's models fetched and loaded, then the vocabulary file read and
// every term encoded afresh (ids for another tokenizer are not kept).
fondamenta::Compito<std::pair<CustomVocabularyContext, CtcModels>> loadWithCtcModels(ModelCacheAccess& access,
                                                                                     std::string path,
                                                                                     CtcModelVariant variant);
fondamenta::Compito<std::pair<CustomVocabularyContext, CtcModels>> loadWithCtcModels(std::string path,
                                                                                     CtcModelVariant variant);
}  // namespace CustomVocabularyContexts

// The replacements a rescoring applied, in order, and the words they wrote
// (those that have one): what a recogniser reports of a boosted text.
std::vector<RescoringResult> appliedReplacements(const VocabularyRescorer::RescoreOutput& output);
std::vector<std::string> replacementWords(const std::vector<RescoringResult>& replacements);

class VocabularyBoostingSession {
 public:
  struct Thresholds {
    static constexpr float defaultDetectionMinScore = -6.5f;
    std::optional<float> cbw;
    std::optional<float> minSimilarity;
    double marginSeconds = 0.5;
    float detectionMinScore = defaultDetectionMinScore;
    bool operator==(const Thresholds&) const = default;
    static Thresholds defaultThresholds() { return {}; }
  };

  // Loads the CTC tokenizer from the variant's default folder only when some
  // term lacks CTC ids; its errors and the rescorer's pass through.
  static VocabularyBoostingSession make(CustomVocabularyContext vocabulary, CtcModels ctcModels,
                                        std::optional<VocabularyRescorer::Config> rescorerConfig,
                                        Thresholds thresholds);

  // Absent: keep the transcript and report no terms. Never throws.
  std::optional<VocabularyRescorer::RescoreOutput> rescore(const std::string& transcript,
                                                           const std::vector<TokenTiming>& tokenTimings,
                                                           const std::vector<float>& audioSamples) const;
  // The rescorer's cheap probe with the effective minimum similarity.
  bool shouldRescore(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings) const;

  const Thresholds& thresholds() const { return thresholds_; }
  const CustomVocabularyContext& vocabulary() const { return rescorer_.vocabulary; }
  const VocabularyRescorer& rescorer() const { return rescorer_; }
  const ContextBiasingConstants::VocabSizeConfig& vocabSizeConfig() const { return vocabSizeConfig_; }
  float effectiveCbw() const;
  float effectiveMinSimilarity() const;

 private:
  VocabularyBoostingSession(Thresholds thresholds, VocabularyRescorer rescorer,
                            ContextBiasingConstants::VocabSizeConfig tier);
  AppLogger logger_;
  Thresholds thresholds_;
  VocabularyRescorer rescorer_;
  ContextBiasingConstants::VocabSizeConfig vocabSizeConfig_;
};

}  // namespace sonetrakit
