#pragma once
// What describes a unified transducer model and its run-time geometry: the two
// families, the languages the multilingual one can be told to expect (with the
// prompt each puts into the encoder), the encoder precision, and the names of
// the model files in a model folder. Plain values, no I/O.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/Catalogue/Repo.hpp"

namespace sonetrakit {

enum class NemotronUnifiedLanguage {
  auto_, bg, cs, da, de, el, en, es, et, fi, fr, hr, hu, it, lt, lv, mt, nl, pl, pt, ro, ru, sk, sl, sv, uk
};

struct NemotronUnifiedLanguages {
  static const std::vector<NemotronUnifiedLanguage>& allCases();
  static std::string rawValue(NemotronUnifiedLanguage l);
  // Exactly a case's own name; none for anything else.
  static std::optional<NemotronUnifiedLanguage> fromRawValue(const std::string& raw);
  static std::int32_t promptId(NemotronUnifiedLanguage l);
};

enum class UnifiedEncoderPrecision { int8, fp16 };

struct UnifiedEncoderPrecisions {
  static const std::vector<UnifiedEncoderPrecision>& allCases();
  static std::string rawValue(UnifiedEncoderPrecision p);
  static std::optional<UnifiedEncoderPrecision> fromRawValue(const std::string& raw);
};

struct UnifiedModelFamily {
  enum class Kind { nemotronMultilingual, parakeetEnglish };
  Kind kind = Kind::parakeetEnglish;
  NemotronUnifiedLanguage language = NemotronUnifiedLanguage::auto_;  // multilingual only

  static UnifiedModelFamily parakeetEnglish() { return {}; }
  static UnifiedModelFamily nemotronMultilingual(NemotronUnifiedLanguage l) { return {Kind::nemotronMultilingual, l}; }

  std::string displayName() const;
  std::string filePrefix() const;
  Repo repo() const;
  std::int64_t defaultBlankIndex() const;
  std::optional<std::int32_t> promptId() const;
  bool operator==(const UnifiedModelFamily& o) const {
    return kind == o.kind && (kind == Kind::parakeetEnglish || language == o.language);
  }
};

struct UnifiedConfig {
  UnifiedModelFamily family;
  std::int64_t leftFrames = 70;
  std::int64_t chunkFrames = 13;
  std::int64_t rightFrames = 13;
  std::int64_t sampleRate = 16000;
  std::int64_t frameSamples = 1280;
  std::int64_t melFeatures = 128;
  std::int64_t decoderLayers = 2;
  std::int64_t decoderHidden = 640;
  std::int64_t blankIdx = 1024;
  std::int64_t maxSymbolsPerFrame = 10;
  bool seamTimingRealignment = true;

  // Every field; an absent blank index is the family's default. The family comes last.
  static UnifiedConfig make(std::int64_t leftFrames, std::int64_t chunkFrames, std::int64_t rightFrames,
                            std::int64_t sampleRate, std::int64_t frameSamples, std::int64_t melFeatures,
                            std::int64_t decoderLayers, std::int64_t decoderHidden, std::optional<std::int64_t> blankIdx,
                            std::int64_t maxSymbolsPerFrame, bool seamTimingRealignment, UnifiedModelFamily family);
  // The catalogue's English geometry with the given chunk and look-ahead frames.
  static UnifiedConfig parakeetEnglish(std::int64_t chunkFrames, std::int64_t rightFrames);

  std::int64_t windowSamples() const { return (leftFrames + chunkFrames + rightFrames) * frameSamples; }
  std::int64_t chunkSamples() const { return chunkFrames * frameSamples; }
  std::int64_t rightContextSamples() const { return rightFrames * frameSamples; }
  std::int64_t latencyMs() const { return (chunkFrames + rightFrames) * frameSamples * 1000 / sampleRate; }
  std::string latencyTag() const;

  static constexpr const char* vocabularyFile = "vocab.json";
  static constexpr const char* metadataFile = "metadata.json";
  std::string streamingEncoderFile(UnifiedEncoderPrecision p) const;
  std::string offlineEncoderFile(UnifiedEncoderPrecision p) const;
  std::string decoderFile() const;
  std::string jointFile() const;

  // "Parakeet Unified 0.6B (320ms)" and "Parakeet Unified 0.6B (offline 15s batch)".
  std::string streamingDisplayName() const;
  std::string offlineDisplayName() const;
};

}  // namespace sonetrakit
