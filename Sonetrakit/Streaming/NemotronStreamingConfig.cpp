/*
 * Turns a model folder's metadata into config structs and maps language codes to prompt ids. Both
 * loaders go through configLeggiJson, which throws if the file as a whole is unusable; after that
 * a missing or mistyped key quietly takes its fallback. In the multilingual loader some fallbacks
 * are computed from keys read earlier, so the order of those reads matters.
 */
#include "Sonetrakit/Streaming/NemotronStreamingConfig.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <sstream>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {

// Three failures stay distinct: no bytes throws Errore, malformed text throws the JSON library's
// parse error, and valid JSON that is not an object, such as [1, 2], throws ASRError with the
// caller's text.
nlohmann::json configLeggiJson(const std::filesystem::path& file, const char* formatText) {
  const auto bytes = readBoundedFile(file);
  if (!bytes) throw fondamenta::Errore("The file “" + file.string() + "” couldn’t be read.");
  auto j = nlohmann::json::parse(*bytes);
  if (!j.is_object()) throw ASRError::processingFailed(formatText);
  return j;
}

// A JSON number with an integral value in the 64-bit range; booleans are not numbers.
std::optional<std::int64_t> configIntero(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    // The library stores large positive integers as unsigned; without this test one above
    // INT64_MAX would turn negative in the conversion.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 112.0 is accepted as 112, while 112.5 is refused. The upper bound is 2^63, one past the
    // largest 64-bit integer, hence >=; -2^63 itself is representable and passes. A cast outside
    // this range would be undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::int64_t configChiave(const nlohmann::json& j, const char* key, std::int64_t fallback) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  // A key that is present but holds null, text or a fraction counts as absent.
  return configIntero(*it).value_or(fallback);
}

// All or nothing: one element that is not an integer discards the list, so the caller's fallback
// applies whole. An empty array is a valid list and does not trigger the fallback.
std::optional<std::vector<std::int64_t>> configLista(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return std::nullopt;
  std::vector<std::int64_t> r;
  for (const auto& e : *it) {
    auto v = configIntero(e);
    if (!v) return std::nullopt;
    r.push_back(*v);
  }
  return r;
}

std::string configMinuscolo(std::string s) {
  // tolower is undefined for negative values other than EOF, so bytes above 127 pass through
  // unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string configMaiuscolo(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const std::vector<NemotronChunkSize>& NemotronChunkSizes::allCases() {
  static const std::vector<NemotronChunkSize> tutti{NemotronChunkSize::ms2240, NemotronChunkSize::ms1120,
                                                    NemotronChunkSize::ms560};
  return tutti;
}

std::optional<NemotronChunkSize> NemotronChunkSizes::fromRawValue(std::int64_t ms) {
  for (auto c : allCases())
    if (rawValue(c) == ms) return c;
  return std::nullopt;
}

std::string NemotronChunkSizes::coremlFolderName(NemotronChunkSize c) {
  return "nemotron_coreml_" + std::to_string(rawValue(c)) + "ms";
}

NemotronStreamingConfig NemotronStreamingConfig::fromMetadataFile(const std::filesystem::path& file) {
  const auto j = configLeggiJson(file, "Invalid metadata.json format");
  // The fallbacks below describe the 1120 ms geometry, not the struct's own initialisers: an empty
  // object gives 112 chunk frames and 121 in total, a default-constructed config 224 and 233.
  NemotronStreamingConfig c;
  c.sampleRate = configChiave(j, "sample_rate", 16000);
  c.melFeatures = configChiave(j, "mel_features", 128);
  c.chunkMelFrames = configChiave(j, "chunk_mel_frames", 112);
  c.chunkMs = configChiave(j, "chunk_ms", 1120);
  c.preEncodeCache = configChiave(j, "pre_encode_cache", 9);
  c.totalMelFrames = configChiave(j, "total_mel_frames", 121);
  c.vocabSize = configChiave(j, "vocab_size", 1024);
  c.blankIdx = configChiave(j, "blank_idx", 1024);
  c.encoderDim = configChiave(j, "encoder_dim", 1024);
  c.decoderHidden = configChiave(j, "decoder_hidden", 640);
  c.decoderLayers = configChiave(j, "decoder_layers", 2);
  c.cacheChannelShape = configLista(j, "cache_channel_shape").value_or(std::vector<std::int64_t>{1, 24, 70, 1024});
  c.cacheTimeShape = configLista(j, "cache_time_shape").value_or(std::vector<std::int64_t>{1, 24, 1024, 8});
  return c;
}

NemotronMultilingualStreamingConfig NemotronMultilingualStreamingConfig::fromMetadataFile(
    const std::filesystem::path& file) {
  const auto j = configLeggiJson(file, "Invalid multilingual metadata.json format");
  NemotronMultilingualStreamingConfig c;
  // Read first because chunkMs and totalMelFrames fall back on it: a file giving only 56 here gets
  // 560 ms and 65 total frames.
  c.chunkMelFrames = configChiave(j, "chunk_mel_frames", 112);
  c.sampleRate = configChiave(j, "sample_rate", 16000);
  c.melFeatures = configChiave(j, "mel_features", 128);
  c.chunkMs = configChiave(j, "chunk_ms", c.chunkMelFrames * 10);
  c.preEncodeCache = configChiave(j, "pre_encode_cache", 9);
  c.totalMelFrames = configChiave(j, "total_mel_frames", c.chunkMelFrames + 9);
  c.vocabSize = configChiave(j, "vocab_size", 13087);
  // Falls back on the vocabulary size just read, so a file with only vocab_size 5000 gets blank
  // index 5000.
  c.blankIdx = configChiave(j, "blank_idx", c.vocabSize);
  c.encoderDim = configChiave(j, "encoder_dim", 1024);
  c.decoderHidden = configChiave(j, "decoder_hidden", 640);
  c.decoderLayers = configChiave(j, "decoder_layers", 2);
  c.cacheChannelShape = configLista(j, "cache_channel_shape").value_or(std::vector<std::int64_t>{1, 24, 56, 1024});
  c.cacheTimeShape = configLista(j, "cache_time_shape").value_or(std::vector<std::int64_t>{1, 24, 1024, 8});
  c.numPrompts = configChiave(j, "num_prompts", 128);
  c.defaultPromptId = configChiave(j, "default_prompt_id", 101);
  if (auto it = j.find("prompt_dictionary"); it != j.end() && it->is_object()) {
    // Collected apart and moved in only if every value is an integer; one bad entry keeps the
    // built-in "auto" mapping. An empty object is valid and replaces that mapping with nothing.
    std::map<std::string, std::int64_t> d;
    bool valido = true;
    for (const auto& [k, v] : it->items()) {
      auto n = configIntero(v);
      if (!n) {
        valido = false;
        break;
      }
      d[k] = *n;
    }
    if (valido) c.promptDictionary = std::move(d);
  }
  // Going into a set merges duplicates; a missing or invalid list leaves the set empty.
  if (auto tags = configLista(j, "lang_tag_token_ids")) c.langTagTokenIds = {tags->begin(), tags->end()};
  return c;
}

std::int64_t NemotronMultilingualStreamingConfig::promptIdForLanguage(const std::optional<std::string>& language) const {
  if (!language || language->empty()) return defaultPromptId;
  auto cerca = [&](const std::string& k) -> std::optional<std::int64_t> {
    auto it = promptDictionary.find(k);
    if (it == promptDictionary.end()) return std::nullopt;
    return it->second;
  };
  // The code is tried as given before any rewriting, so a dictionary key in unusual case or with
  // an underscore can still match.
  if (auto v = cerca(*language)) return *v;
  std::string trattino = *language;
  for (auto& ch : trattino)
    if (ch == '_') ch = '-';
  if (auto v = cerca(trattino)) return *v;
  std::vector<std::string> parti;
  // Splits at the first hyphen only and drops empty pieces: "zh-Hans-CN" gives "zh" and "Hans-CN",
  // "en-" gives just "en", and "-" gives nothing, which is why parti is tested for emptiness
  // below.
  if (auto pos = trattino.find('-'); pos == std::string::npos) {
    parti.push_back(trattino);
  } else {
    if (pos > 0) parti.push_back(trattino.substr(0, pos));
    if (pos + 1 < trattino.size()) parti.push_back(trattino.substr(pos + 1));
  }
  // "PT_br" has become "PT-br" by now and is looked up as "pt-BR", then as "pt", before the
  // default id is returned.
  if (parti.size() == 2)
    if (auto v = cerca(configMinuscolo(parti[0]) + "-" + configMaiuscolo(parti[1]))) return *v;
  if (!parti.empty())
    if (auto v = cerca(configMinuscolo(parti[0]))) return *v;
  return defaultPromptId;
}

}  // namespace sonetrakit
