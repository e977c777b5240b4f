#pragma once
// The user's custom vocabulary: a JSON file or a plain-text list of terms
// with aliases, validated term by term, and the thresholds it carries.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Errore.hpp"

#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/Multilingual/CustomVocabularyTerm.hpp"

namespace sonetrakit {

// The JSON vocabulary file's top-level object.
struct CustomVocabularyConfig {
  std::optional<float> alpha;
  std::vector<CustomVocabularyTerm> terms;
  std::optional<float> minCtcScore;
  std::optional<float> minSimilarity;
  std::optional<float> minCombinedConfidence;
  std::optional<std::int64_t> minTermLength;
};

// A JSON value that does not have the vocabulary file's form.
class CustomVocabularyDecodingError : public fondamenta::Errore {
 public:
  using fondamenta::Errore::Errore;
};

// Terms are written with "text" always and each optional key when present;
// reading throws CustomVocabularyDecodingError naming the key at fault.
void to_json(nlohmann::json& j, const CustomVocabularyTerm& term);
void from_json(const nlohmann::json& j, CustomVocabularyTerm& term);
void to_json(nlohmann::json& j, const CustomVocabularyConfig& config);
void from_json(const nlohmann::json& j, CustomVocabularyConfig& config);

struct CustomVocabularyContext {
  std::vector<CustomVocabularyTerm> terms;
  float alpha = ContextBiasingConstants::defaultAlpha;
  float minCtcScore = ContextBiasingConstants::defaultMinCtcScore;
  float minSimilarity = ContextBiasingConstants::defaultMinSimilarity;
  float minCombinedConfidence = ContextBiasingConstants::defaultMinCombinedConfidence;
  std::int64_t minTermLength = ContextBiasingConstants::defaultMinTermLength;

  // JSON when the first byte after spaces, tabs and line ends is "{", else text.
  static CustomVocabularyContext load(const std::filesystem::path& url);
  static CustomVocabularyContext loadJSON(const std::filesystem::path& url);
  static CustomVocabularyContext loadText(const std::filesystem::path& url);

  // The sanitized text (white-space controls removed when controls are
  // present) and the warnings, in a fixed order. Never trims, never rejects.
  static std::pair<std::string, std::vector<std::string>> validateTermText(std::string_view text);
};

}  // namespace sonetrakit
