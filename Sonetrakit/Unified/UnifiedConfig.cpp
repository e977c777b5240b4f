/*
 * Looks up languages, precisions and model families, and spells the file and display names that
 * follow from them. Language questions go through one table indexed by enumerator, and the family
 * passes its language's prompt number on to callers. A config is filled by make, which settles the
 * blank index from the family; the name builders then join the family's prefix, the frame counts
 * and the precision into a file name. The tables are constant, so no call order is needed.
 */
#include "Sonetrakit/Unified/UnifiedConfig.hpp"

#include <array>
#include <utility>

namespace sonetrakit {

namespace {
using L = NemotronUnifiedLanguage;
struct VoceLingua {
  L lingua;
  const char* nome;
  std::int32_t prompt;
};
// voce() uses the enumerator's value as the index, so the rows must keep the order in which
// NemotronUnifiedLanguage declares its cases: L::de is the fifth case, index 4, and finds prompt
// 9. A language added to the enum needs its row at the same place and a larger array size.
constexpr std::array<VoceLingua, 26> lingue{{
    {L::auto_, "auto", 127}, {L::bg, "bg", 30}, {L::cs, "cs", 22}, {L::da, "da", 25}, {L::de, "de", 9},
    {L::el, "el", 21},       {L::en, "en", 0},  {L::es, "es", 3},  {L::et, "et", 60}, {L::fi, "fi", 26},
    {L::fr, "fr", 8},        {L::hr, "hr", 29}, {L::hu, "hu", 23}, {L::it, "it", 15}, {L::lt, "lt", 31},
    {L::lv, "lv", 61},       {L::mt, "mt", 102}, {L::nl, "nl", 16}, {L::pl, "pl", 17}, {L::pt, "pt", 13},
    {L::ro, "ro", 20},       {L::ru, "ru", 11}, {L::sk, "sk", 28}, {L::sl, "sl", 62}, {L::sv, "sv", 24},
    {L::uk, "uk", 19},
}};
// There is no bounds check: l must be a declared enumerator, since a value cast from an arbitrary
// integer could index past the table.
const VoceLingua& voce(L l) { return lingue[static_cast<std::size_t>(l)]; }
}  // namespace

const std::vector<NemotronUnifiedLanguage>& NemotronUnifiedLanguages::allCases() {
  static const std::vector<L> tutte = [] {
    std::vector<L> v;
    for (const auto& e : lingue) v.push_back(e.lingua);
    return v;
  }();
  return tutte;
}
std::string NemotronUnifiedLanguages::rawValue(L l) { return voce(l).nome; }
std::optional<L> NemotronUnifiedLanguages::fromRawValue(const std::string& raw) {
  // The comparison is exact and case-sensitive, so "it" is found and "IT" gives nullopt.
  for (const auto& e : lingue)
    if (raw == e.nome) return e.lingua;
  return std::nullopt;
}
std::int32_t NemotronUnifiedLanguages::promptId(L l) { return voce(l).prompt; }

const std::vector<UnifiedEncoderPrecision>& UnifiedEncoderPrecisions::allCases() {
  static const std::vector<UnifiedEncoderPrecision> tutte{UnifiedEncoderPrecision::int8, UnifiedEncoderPrecision::fp16};
  return tutte;
}
std::string UnifiedEncoderPrecisions::rawValue(UnifiedEncoderPrecision p) {
  return p == UnifiedEncoderPrecision::int8 ? "int8" : "fp16";
}
std::optional<UnifiedEncoderPrecision> UnifiedEncoderPrecisions::fromRawValue(const std::string& raw) {
  if (raw == "int8") return UnifiedEncoderPrecision::int8;
  if (raw == "fp16") return UnifiedEncoderPrecision::fp16;
  return std::nullopt;
}

std::string UnifiedModelFamily::displayName() const {
  if (kind == Kind::parakeetEnglish) return "Parakeet Unified 0.6B";
  return "Nemotron Unified ASR 0.6B (" + NemotronUnifiedLanguages::rawValue(language) + ")";
}
std::string UnifiedModelFamily::filePrefix() const {
  return kind == Kind::parakeetEnglish ? "parakeet_unified" : "nemotron_unified";
}
Repo UnifiedModelFamily::repo() const {
  return kind == Kind::parakeetEnglish ? Repo::parakeetUnified : Repo::nemotronUnified;
}
std::int64_t UnifiedModelFamily::defaultBlankIndex() const { return kind == Kind::parakeetEnglish ? 1024 : 4095; }
// Absence differs from zero: English under the multilingual family has prompt 0, a real value,
// while the English-only family has none. Callers must test the optional, not the number.
std::optional<std::int32_t> UnifiedModelFamily::promptId() const {
  if (kind == Kind::parakeetEnglish) return std::nullopt;
  return NemotronUnifiedLanguages::promptId(language);
}

UnifiedConfig UnifiedConfig::make(std::int64_t leftFrames, std::int64_t chunkFrames, std::int64_t rightFrames,
                                  std::int64_t sampleRate, std::int64_t frameSamples, std::int64_t melFeatures,
                                  std::int64_t decoderLayers, std::int64_t decoderHidden,
                                  std::optional<std::int64_t> blankIdx, std::int64_t maxSymbolsPerFrame,
                                  bool seamTimingRealignment, UnifiedModelFamily family) {
  UnifiedConfig c;
  c.family = family;
  c.leftFrames = leftFrames;
  c.chunkFrames = chunkFrames;
  c.rightFrames = rightFrames;
  c.sampleRate = sampleRate;
  c.frameSamples = frameSamples;
  c.melFeatures = melFeatures;
  c.decoderLayers = decoderLayers;
  c.decoderHidden = decoderHidden;
  // An index given by the caller wins. Without one the multilingual family gets 4095; keeping the
  // field's own default of 1024 would make the decoder stop on the wrong token.
  c.blankIdx = blankIdx.value_or(family.defaultBlankIndex());
  c.maxSymbolsPerFrame = maxSymbolsPerFrame;
  c.seamTimingRealignment = seamTimingRealignment;
  return c;
}

UnifiedConfig UnifiedConfig::parakeetEnglish(std::int64_t chunkFrames, std::int64_t rightFrames) {
  return make(70, chunkFrames, rightFrames, 16000, 1280, 128, 2, 640, 1024, 10, true,
              UnifiedModelFamily::parakeetEnglish());
}

// The three counts are part of the streaming encoder's file name, so changing the geometry selects
// another file: 70, 13 and 13 at int8 give
// parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc.
std::string UnifiedConfig::latencyTag() const {
  return std::to_string(leftFrames) + "_" + std::to_string(chunkFrames) + "_" + std::to_string(rightFrames);
}

std::string UnifiedConfig::streamingEncoderFile(UnifiedEncoderPrecision p) const {
  return family.filePrefix() + "_encoder_streaming_" + latencyTag() +
         (p == UnifiedEncoderPrecision::int8 ? "_int8.mlmodelc" : ".mlmodelc");
}
// No frame counts enter this name, so configs of one family that differ only in chunk or
// look-ahead share an offline encoder. The name without a precision suffix is the fp16 one.
std::string UnifiedConfig::offlineEncoderFile(UnifiedEncoderPrecision p) const {
  return family.filePrefix() + (p == UnifiedEncoderPrecision::int8 ? "_encoder_int8.mlmodelc" : "_encoder.mlmodelc");
}
std::string UnifiedConfig::decoderFile() const { return family.filePrefix() + "_decoder.mlmodelc"; }
std::string UnifiedConfig::jointFile() const { return family.filePrefix() + "_joint_decision_single_step.mlmodelc"; }

// Latency counts the chunk and the look-ahead, not the left context, which is past audio. With 2 +
// 2 frames of 1280 samples at 16 kHz, 5120 * 1000 / 16000 gives 320ms.
std::string UnifiedConfig::streamingDisplayName() const {
  return family.displayName() + " (" + std::to_string(latencyMs()) + "ms)";
}
std::string UnifiedConfig::offlineDisplayName() const { return family.displayName() + " (offline 15s batch)"; }

}  // namespace sonetrakit
