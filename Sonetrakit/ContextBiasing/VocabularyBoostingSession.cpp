/*
 * Corrects a finished transcript towards a custom vocabulary by checking the audio again. make
 * gives each term CTC token ids, builds the spotter and rescorer and picks defaults that depend on
 * vocabulary size; loadWithCtcModels can supply its vocabulary and models. rescore then spots the
 * terms in the audio, passes the resulting log probabilities to one of two rescoring passes and
 * collects the detected terms. The thresholds, size tier and rescorer are fixed at construction
 * and only read by the later const calls.
 */
#include "Sonetrakit/ContextBiasing/VocabularyBoostingSession.hpp"

#include <algorithm>
#include <set>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;

TokenizedVocabulary CustomVocabularyContexts::tokenizedForCtc(const CustomVocabularyContext& vocabulary,
                                                              const CtcTokenizer& tokenizer) {
  TokenizedVocabulary out{vocabulary, 0, {}};
  // The copy keeps the vocabulary's other settings; only the terms are rebuilt, in their original
  // order.
  out.vocabulary.terms.clear();
  for (const auto& t : vocabulary.terms) {
    if (t.ctcTokenIds && !t.ctcTokenIds->empty()) {
      out.vocabulary.terms.push_back(t);
      continue;
    }
    auto ids = tokenizer.bpeTokenizer.encode(t.text, true);
    if (ids.empty()) {
      out.droppedTexts.push_back(t.text);
      continue;
    }
    out.vocabulary.terms.push_back(
        CustomVocabularyTerm::make(t.text, t.weight, t.aliases, t.tokenIds, std::move(ids), t.minSimilarity));
    // Counts only the terms encoded here. Of three terms, one with ids, one encodable and one that
    // encodes to nothing, two remain, the count is 1 and one text is listed as dropped.
    ++out.tokenizedCount;
  }
  return out;
}

// path is taken by value so that the coroutine frame owns it across suspensions. access is held by
// reference and must outlive the returned task.
fondamenta::Compito<std::pair<CustomVocabularyContext, CtcModels>> CustomVocabularyContexts::loadWithCtcModels(
    ModelCacheAccess& access, std::string path, CtcModelVariant variant) {
  const fs::path folder = co_await CtcModels::download(access, std::nullopt, variant, false);
  auto models = co_await CtcModels::load(access, folder, variant);
  auto vocabulary = CustomVocabularyContext::load(fs::path(path));
  const auto tokenizer = CtcTokenizer::load(CtcModels::defaultCacheDirectory(variant));
  std::vector<CustomVocabularyTerm> terms;
  for (const auto& t : vocabulary.terms) {
    auto ids = tokenizer->bpeTokenizer.encode(t.text, true);
    // A term without tokens is left out silently here, whereas tokenizedForCtc reports its text.
    if (ids.empty()) continue;
    terms.push_back(
        CustomVocabularyTerm::make(t.text, t.weight, t.aliases, std::nullopt, std::move(ids), t.minSimilarity));
  }
  vocabulary.terms = std::move(terms);
  co_return std::pair{std::move(vocabulary), std::move(models)};
}

fondamenta::Compito<std::pair<CustomVocabularyContext, CtcModels>> CustomVocabularyContexts::loadWithCtcModels(
    std::string path, CtcModelVariant variant) {
  // The access object lives in this coroutine's frame, so the inner task is awaited rather than
  // returned; otherwise its reference would dangle.
  HubModelCacheAccess access;
  co_return co_await loadWithCtcModels(access, std::move(path), variant);
}

std::vector<RescoringResult> appliedReplacements(const VocabularyRescorer::RescoreOutput& output) {
  std::vector<RescoringResult> r;
  for (const auto& x : output.replacements)
    if (x.shouldReplace) r.push_back(x);
  return r;
}

std::vector<std::string> replacementWords(const std::vector<RescoringResult>& replacements) {
  std::vector<std::string> r;
  for (const auto& x : replacements)
    if (x.replacementWord) r.push_back(*x.replacementWord);
  return r;
}

VocabularyBoostingSession::VocabularyBoostingSession(Thresholds thresholds, VocabularyRescorer rescorer,
                                                     ContextBiasingConstants::VocabSizeConfig tier)
    : logger_("VocabBoosting"), thresholds_(thresholds), rescorer_(std::move(rescorer)), vocabSizeConfig_(tier) {}

VocabularyBoostingSession VocabularyBoostingSession::make(CustomVocabularyContext vocabulary, CtcModels ctcModels,
                                                          std::optional<VocabularyRescorer::Config> rescorerConfig,
                                                          Thresholds thresholds) {
  const AppLogger logger("VocabBoosting");
  const fs::path folder = CtcModels::defaultCacheDirectory(ctcModels.variant);
  // An empty id list counts as missing. For an empty vocabulary all_of is true, so the tokenizer
  // is not loaded at this step.
  const bool allHaveIds = std::all_of(vocabulary.terms.begin(), vocabulary.terms.end(),
                                      [](const auto& t) { return t.ctcTokenIds && !t.ctcTokenIds->empty(); });
  if (!allHaveIds) {
    const auto tokenizer = CtcTokenizer::load(folder);
    auto tokenized = CustomVocabularyContexts::tokenizedForCtc(vocabulary, *tokenizer);
    logger.info("Tokenized " + std::to_string(tokenized.tokenizedCount) + " vocabulary term(s) with the CTC tokenizer");
    for (const auto& text : tokenized.droppedTexts)
      logger.warning("Vocabulary term '" + text + "' produced no CTC tokens; dropped");
    vocabulary = std::move(tokenized.vocabulary);
  }
  if (vocabulary.terms.empty())
    logger.warning("Vocabulary boosting configured with no usable terms; rescoring will be a no-op");
  // The blank id is the index just past the last vocabulary entry, 1024 for 1024 entries. It must
  // be read before the models are moved into the spotter.
  const int blankId = static_cast<int>(ctcModels.vocabulary.size());
  CtcKeywordSpotter spotter(std::move(ctcModels), blankId);
  // The tier follows the number of terms left after dropping, and has to be taken before the
  // vocabulary is moved into the rescorer.
  const auto tier = ContextBiasingConstants::vocabSizeConfig(static_cast<std::int64_t>(vocabulary.terms.size()));
  auto rescorer =
      VocabularyRescorer::make(std::move(spotter), std::move(vocabulary),
                               rescorerConfig.value_or(VocabularyRescorer::Config::defaultConfig()), folder);
  return VocabularyBoostingSession(thresholds, std::move(rescorer), tier);
}

float VocabularyBoostingSession::effectiveCbw() const { return thresholds_.cbw.value_or(vocabSizeConfig_.cbw); }

// The vocabulary's own minimum is a floor that a threshold can raise but not lower: 0.6 in the
// vocabulary and an override of 0.5 give 0.6.
float VocabularyBoostingSession::effectiveMinSimilarity() const {
  return std::max(rescorer_.vocabulary.minSimilarity,
                  thresholds_.minSimilarity.value_or(vocabSizeConfig_.minSimilarity));
}

bool VocabularyBoostingSession::shouldRescore(const std::string& transcript,
                                              const std::vector<TokenTiming>& tokenTimings) const {
  return rescorer_.hasRescoringCandidates(transcript, tokenTimings, effectiveMinSimilarity());
}

std::optional<VocabularyRescorer::RescoreOutput> VocabularyBoostingSession::rescore(
    const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
    const std::vector<float>& audioSamples) const {
  if (tokenTimings.empty() || audioSamples.empty()) return std::nullopt;
  CtcKeywordSpotter::SpotKeywordsResult spotted;
  // Both handlers turn a spotting failure into an absent result, so the caller keeps its
  // transcript.
  try {
    spotted = rescorer_.spotter.spotKeywords(audioSamples, rescorer_.vocabulary);
  } catch (const std::exception& e) {
    logger_.warning(std::string("Vocabulary rescoring failed: ") + e.what());
    return std::nullopt;
  } catch (...) {
    logger_.warning("Vocabulary rescoring failed: unknown error");
    return std::nullopt;
  }
  if (spotted.logProbs.empty()) {
    logger_.debug("Vocabulary rescoring skipped: no log probs from CTC");
    return std::nullopt;
  }
  const auto words = VocabularyRescorer::buildWordTimings(tokenTimings);
  auto output =
      rescorer_.useBKTree
          ? rescorer_.rescoreWordCentric(transcript, words, spotted.logProbs, nullptr, nullptr, spotted.frameDuration,
                                         effectiveCbw(), thresholds_.marginSeconds, effectiveMinSimilarity())
          : rescorer_.rescoreTermCentric(transcript, words, spotted.logProbs, nullptr, nullptr, spotted.frameDuration,
                                         effectiveCbw(), thresholds_.marginSeconds, effectiveMinSimilarity());
  // Sorting a copy by start time lists the terms in spoken order; the stable sort keeps the
  // spotter's order for equal times.
  auto detections = spotted.detections;
  std::stable_sort(detections.begin(), detections.end(),
                   [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
  std::vector<std::string> detected;
  std::set<std::string> seen;
  // The score is tested before the term is marked as seen, so a weak detection does not hide a
  // later strong one. With a minimum of -6.5, scores of -8 and then -5 for one term still list it
  // once. Case is ignored for duplicates, and the first accepted spelling is reported.
  for (const auto& d : detections)
    if (d.score >= thresholds_.detectionMinScore && seen.insert(fondamenta::testo::minuscolo(d.term.text)).second)
      detected.push_back(d.term.text);
  if (output.wasModified) {
    logger_.info("Vocabulary rescoring applied " + std::to_string(output.replacements.size()) + " replacement(s)");
    for (const auto& r : output.replacements)
      if (r.shouldReplace) logger_.debug("  '" + r.originalWord + "' → '" + r.replacementWord.value_or("") + "'");
    output.detectedTerms = std::move(detected);
    return output;
  }
  // With the text unchanged, a result is still returned when terms were heard, carrying the
  // original transcript and the rejected candidates.
  if (detected.empty()) return std::nullopt;
  return VocabularyRescorer::RescoreOutput{transcript, std::move(output.replacements), false, std::move(detected)};
}

}  // namespace sonetrakit
