#pragma once
// Geometry of the cache-aware streaming models, read from a model folder's
// metadata.json with a default for every key, and the three chunk lengths.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonetrakit {

enum class NemotronChunkSize : std::int64_t { ms2240 = 2240, ms1120 = 1120, ms560 = 560 };

struct NemotronChunkSizes {
  static const std::vector<NemotronChunkSize>& allCases();
  // None for any number but 2240, 1120 and 560.
  static std::optional<NemotronChunkSize> fromRawValue(std::int64_t ms);
  static std::int64_t rawValue(NemotronChunkSize c) { return static_cast<std::int64_t>(c); }
  // "nemotron_coreml_<ms>ms".
  static std::string coremlFolderName(NemotronChunkSize c);
};

struct NemotronStreamingConfig {
  std::int64_t sampleRate = 16000;
  std::int64_t melFeatures = 128;
  std::int64_t chunkMelFrames = 224;
  std::int64_t chunkMs = 2240;
  std::int64_t preEncodeCache = 9;
  std::int64_t totalMelFrames = 233;
  std::int64_t vocabSize = 1024;
  std::int64_t blankIdx = 1024;
  std::int64_t encoderDim = 1024;
  std::int64_t decoderHidden = 640;
  std::int64_t decoderLayers = 2;
  std::vector<std::int64_t> cacheChannelShape{1, 24, 70, 1024};
  std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};

  // Throws the read or parse error, or ASRError.processingFailed for a top level
  // that is not an object.
  static NemotronStreamingConfig fromMetadataFile(const std::filesystem::path& file);
  bool operator==(const NemotronStreamingConfig&) const = default;
};

struct NemotronMultilingualStreamingConfig {
  std::int64_t sampleRate = 16000;
  std::int64_t melFeatures = 128;
  std::int64_t chunkMelFrames = 112;
  std::int64_t chunkMs = 1120;
  std::int64_t preEncodeCache = 9;
  std::int64_t totalMelFrames = 121;
  std::int64_t vocabSize = 13087;
  std::int64_t blankIdx = 13087;
  std::int64_t encoderDim = 1024;
  std::int64_t decoderHidden = 640;
  std::int64_t decoderLayers = 2;
  std::vector<std::int64_t> cacheChannelShape{1, 24, 56, 1024};
  std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};
  std::int64_t numPrompts = 128;
  std::int64_t defaultPromptId = 101;
  std::map<std::string, std::int64_t> promptDictionary{{"auto", 101}};
  std::set<std::int64_t> langTagTokenIds;

  static NemotronMultilingualStreamingConfig fromMetadataFile(const std::filesystem::path& file);
  // Never fails: exact code, "_" → "-", lang-REGION, lang, then the default.
  std::int64_t promptIdForLanguage(const std::optional<std::string>& language) const;
  std::int64_t chunkSamples() const { return chunkMelFrames * 160; }
  bool operator==(const NemotronMultilingualStreamingConfig&) const = default;
};

}  // namespace sonetrakit
