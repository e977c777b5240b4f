/*
 * Holds the working parts behind the recognition types: configuration defaults and limits, JSON
 * conversion, error texts, and token helpers. WordTiming::fromTokenTimings merges timed tokens
 * into timed words, and sentenceEndTokenIds finds the sentence-ending tokens of a vocabulary. Both
 * recognise a word start by the same marker or a leading blank. The JSON functions come in pairs
 * whose keys must match, with optional values left out on writing and accepted as missing or null
 * on reading.
 */
#include "Sonetrakit/Foundation/ASRTypes.hpp"

#include <cmath>

namespace sonetrakit {

namespace {

const std::string asrMarker = ASRConstants::wordBoundaryMarker;

// compare shortens its range to the text's length, so a text shorter than the prefix gives false.
bool asrStartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Removes spaces and tabs at both ends and keeps inner ones. A text of nothing else gives an empty
// string.
std::string asrTrimBlanks(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

template <class T>
void asrOptional(const nlohmann::ordered_json& j, const char* key, std::optional<T>& out) {
  // Cleared first, so reading into an object already in use cannot leave an old value behind. A
  // value of the wrong type still throws.
  out.reset();
  if (j.contains(key) && !j.at(key).is_null()) out = j.at(key).get<T>();
}

}  // namespace

const TdtConfig& TdtConfig::defaultConfig() {
  static const TdtConfig c;
  return c;
}

// Corrects two of the values and takes the others as given.
ASRConfig ASRConfig::make(int sampleRate, TdtConfig tdtConfig, int encoderHiddenSize, int parallelChunkConcurrency,
                          bool streamingEnabled, int streamingThreshold, std::optional<bool> melChunkContextOverride,
                          bool dualDecodeArbitration, bool seamGapRepair, double seamGapRepairMinGapSeconds,
                          bool seamTimingRealignment) {
  ASRConfig c;
  c.sampleRate = sampleRate;
  c.tdtConfig = std::move(tdtConfig);
  c.encoderHiddenSize = encoderHiddenSize;
  // Zero and negative values become 1, while 2 and above are kept.
  c.parallelChunkConcurrency = parallelChunkConcurrency < 2 ? 1 : parallelChunkConcurrency;
  c.streamingEnabled = streamingEnabled;
  c.streamingThreshold = streamingThreshold;
  c.melChunkContextOverride = melChunkContextOverride;
  c.dualDecodeArbitration = dualDecodeArbitration;
  c.seamGapRepair = seamGapRepair;
  // The lower limit is half a second: 0.2 becomes 0.5 and 0.8 stays. Written this way round, the
  // comparison also turns NaN into 0.5.
  c.seamGapRepairMinGapSeconds = seamGapRepairMinGapSeconds > 0.5 ? seamGapRepairMinGapSeconds : 0.5;
  c.seamTimingRealignment = seamTimingRealignment;
  return c;
}

const ASRConfig& ASRConfig::defaultConfig() {
  static const ASRConfig c;
  return c;
}

void to_json(nlohmann::ordered_json& j, const TokenTiming& t) {
  j = nlohmann::ordered_json{{"token", t.token},
                             {"tokenId", t.tokenId},
                             {"startTime", t.startTime},
                             {"endTime", t.endTime},
                             {"confidence", t.confidence}};
}
// All five keys are required, as at throws when one is missing. Fields read before the failure
// have already been overwritten.
void from_json(const nlohmann::ordered_json& j, TokenTiming& t) {
  j.at("token").get_to(t.token);
  j.at("tokenId").get_to(t.tokenId);
  j.at("startTime").get_to(t.startTime);
  j.at("endTime").get_to(t.endTime);
  j.at("confidence").get_to(t.confidence);
}

void to_json(nlohmann::ordered_json& j, const WordTiming& w) {
  j = nlohmann::ordered_json{{"word", w.word}, {"startTime", w.startTime}, {"endTime", w.endTime}};
}
void from_json(const nlohmann::ordered_json& j, WordTiming& w) {
  j.at("word").get_to(w.word);
  j.at("startTime").get_to(w.startTime);
  j.at("endTime").get_to(w.endTime);
}

// Tokens " Hel" (0.0 to 0.2), "lo" (0.2 to 0.4) and " you" (0.5 to 0.6) give "Hello" from 0.0 to
// 0.4 and "you" from 0.5 to 0.6. A word takes its start from its first token and its end from its
// last. Tokens are expected in spoken order, since they are neither sorted nor compared by time.
std::vector<WordTiming> WordTiming::fromTokenTimings(const std::vector<TokenTiming>& tokens) {
  std::vector<WordTiming> words;
  std::optional<WordTiming> current;
  // Closes the open word, dropping it if only blanks are left. With no word open it does nothing,
  // so it can also be called before the first word.
  auto finish = [&] {
    if (!current) return;
    auto text = asrTrimBlanks(current->word);
    if (!text.empty()) words.push_back({text, current->startTime, current->endTime});
    current.reset();
  };
  for (const auto& t : tokens) {
    // Special tokens are skipped without closing the word, so pieces on either side of a <pad>
    // still join.
    if (t.token.empty() || t.token == "<blank>" || t.token == "<pad>" || t.token == "<unk>") continue;
    const bool marked = asrStartsWith(t.token, asrMarker);
    const bool blank = t.token[0] == ' ';
    // Punctuation without a marker or blank is appended here too, and extends the word's end time.
    // The test for an empty word covers a token that is only a marker or blank: with " " at 0.1
    // followed by "you" at 0.2, the word starts at 0.2.
    if (!marked && !blank && current && !current->word.empty()) {
      current->word += t.token;
      current->endTime = t.endTime;
      continue;
    }
    finish();
    std::string text = marked ? t.token.substr(asrMarker.size()) : blank ? t.token.substr(1) : t.token;
    current = WordTiming{std::move(text), t.startTime, t.endTime};
  }
  // No further token closes the last word, so it is done here.
  finish();
  return words;
}

void to_json(nlohmann::ordered_json& j, const RescoringResult& r) {
  j = nlohmann::ordered_json::object();
  j["originalWord"] = r.originalWord;
  j["originalScore"] = r.originalScore;
  // An absent value leaves its key out instead of writing null.
  if (r.replacementWord) j["replacementWord"] = *r.replacementWord;
  if (r.replacementScore) j["replacementScore"] = *r.replacementScore;
  j["shouldReplace"] = r.shouldReplace;
  j["reason"] = r.reason;
}
void from_json(const nlohmann::ordered_json& j, RescoringResult& r) {
  j.at("originalWord").get_to(r.originalWord);
  j.at("originalScore").get_to(r.originalScore);
  asrOptional(j, "replacementWord", r.replacementWord);
  asrOptional(j, "replacementScore", r.replacementScore);
  j.at("shouldReplace").get_to(r.shouldReplace);
  j.at("reason").get_to(r.reason);
}

ASRResult ASRResult::applyingRescoring(std::string newText, std::optional<std::vector<std::string>> detected,
                                       std::optional<std::vector<std::string>> applied,
                                       std::optional<std::vector<RescoringResult>> replacements) const {
  // Works on a copy and leaves this result unchanged. Confidence and token timings carry over, so
  // the timings still describe the tokens from before the rescoring. An empty optional clears the
  // matching list instead of keeping the old one.
  ASRResult r = *this;
  r.text = std::move(newText);
  r.ctcDetectedTerms = std::move(detected);
  r.ctcAppliedTerms = std::move(applied);
  r.ctcReplacements = std::move(replacements);
  return r;
}

void to_json(nlohmann::ordered_json& j, const ASRResult& r) {
  j = nlohmann::ordered_json::object();
  j["text"] = r.text;
  j["confidence"] = r.confidence;
  j["duration"] = r.duration;
  j["processingTime"] = r.processingTime;
  if (r.tokenTimings) j["tokenTimings"] = *r.tokenTimings;
  if (r.performanceMetrics) j["performanceMetrics"] = *r.performanceMetrics;
  if (r.ctcDetectedTerms) j["ctcDetectedTerms"] = *r.ctcDetectedTerms;
  if (r.ctcAppliedTerms) j["ctcAppliedTerms"] = *r.ctcAppliedTerms;
  if (r.ctcReplacements) j["ctcReplacements"] = *r.ctcReplacements;
}
// The first four keys must be present. The rest may be missing, as to_json omits them when they
// are empty.
void from_json(const nlohmann::ordered_json& j, ASRResult& r) {
  j.at("text").get_to(r.text);
  j.at("confidence").get_to(r.confidence);
  j.at("duration").get_to(r.duration);
  j.at("processingTime").get_to(r.processingTime);
  asrOptional(j, "tokenTimings", r.tokenTimings);
  asrOptional(j, "performanceMetrics", r.performanceMetrics);
  asrOptional(j, "ctcDetectedTerms", r.ctcDetectedTerms);
  asrOptional(j, "ctcAppliedTerms", r.ctcAppliedTerms);
  asrOptional(j, "ctcReplacements", r.ctcReplacements);
}

ASRError ASRError::processingFailed(const std::string& m) { return {Kind::processingFailed, "ASR processing failed: " + m}; }
// Unlike the other factories that take a message, this one adds no text of its own, so the caller
// supplies the full sentence.
ASRError ASRError::unsupportedPlatform(const std::string& m) { return {Kind::unsupportedPlatform, m}; }
ASRError ASRError::streamingConversionFailed(const std::string& e) {
  return {Kind::streamingConversionFailed, "Streaming audio conversion failed: " + e};
}
ASRError ASRError::fileAccessFailed(const std::filesystem::path& f, const std::string& e) {
  return {Kind::fileAccessFailed, "Failed to access audio file at " + f.string() + ": " + e};
}
ASRError ASRError::encoderInstantiationFailed(const std::string& m) {
  return {Kind::encoderInstantiationFailed, "Encoder ANE program failed to instantiate: " + m};
}
ASRError ASRError::notInitialized() {
  return {Kind::notInitialized, "AsrManager not initialized. Call initialize() first."};
}
ASRError ASRError::invalidAudioData() {
  return {Kind::invalidAudioData, "Invalid audio data provided. Must be at least 300ms of 16kHz audio."};
}
ASRError ASRError::modelLoadFailed() { return {Kind::modelLoadFailed, "Failed to load Parakeet CoreML models."}; }
ASRError ASRError::modelCompilationFailed() {
  return {Kind::modelCompilationFailed, "CoreML model compilation failed after recovery attempts."};
}

namespace ASRConstants {

// Fixed ids, valid only for a vocabulary that numbers its tokens this way. sentenceEndTokenIds
// works from the vocabulary it is given instead.
const std::vector<int>& punctuationTokenIds() {
  static const std::vector<int> ids{7883, 7956, 8020};
  return ids;
}

// Marks are compared as whole strings, so the multi-byte ones must match byte for byte.
const std::set<std::string>& sentenceEndingMarks() {
  static const std::set<std::string> marks{".", "?", "!", "\xE3\x80\x82", "\xEF\xBC\x9F", "\xEF\xBC\x81"};
  return marks;
}

// Rounds up, so a partly filled last frame counts. No samples give 0 frames, a single sample gives
// 1, and one sample more than a full frame gives 2.
int encoderFrameCount(long sampleCount) {
  return static_cast<int>((sampleCount + samplesPerEncoderFrame - 1) / samplesPerEncoderFrame);
}

// Three tenths of a second, with any fraction cut off: a rate of 16000 gives 4800 and 11025 gives
// 3307.
int minimumSampleCount(double rate) { return static_cast<int>(rate * 0.3); }

// Several ids can stand for the same mark, since "." and " ." both count.
std::set<int> sentenceEndTokenIds(const std::map<int, std::string>& vocabulary) {
  std::set<int> ids;
  for (const auto& [id, text] : vocabulary) {
    std::string rest = text;
    // Removes one marker or one blank, never both. What is left must be exactly a mark, so a token
    // such as "?!" is not included.
    if (asrStartsWith(rest, asrMarker)) rest = rest.substr(asrMarker.size());
    else if (!rest.empty() && rest[0] == ' ') rest = rest.substr(1);
    if (sentenceEndingMarks().count(rest)) ids.insert(id);
  }
  return ids;
}

}  // namespace ASRConstants

}  // namespace sonetrakit
