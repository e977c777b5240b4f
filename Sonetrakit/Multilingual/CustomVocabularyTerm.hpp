#pragma once
// One custom vocabulary term: the written form, an optional weight, further
// written forms, token ids for a recogniser's own tokenizer and for the CTC
// model, a per-term minimum similarity, and the lower-cased text.
#include <optional>
#include <string>
#include <vector>

namespace sonetrakit {

struct CustomVocabularyTerm {
  std::string text;
  std::optional<float> weight;
  std::optional<std::vector<std::string>> aliases;
  std::optional<std::vector<int>> tokenIds;
  std::optional<std::vector<int>> ctcTokenIds;
  // Within 0...1 when made by make() or read from a file.
  std::optional<float> minSimilarity;
  // Derived by make(); never read from or written to a file.
  std::string textLowercased;

  // The term as the loaders build it: minSimilarity clamped to 0...1 (NaN to
  // 0), textLowercased derived by full Unicode lower-casing.
  static CustomVocabularyTerm make(std::string text, std::optional<float> weight = std::nullopt,
                                   std::optional<std::vector<std::string>> aliases = std::nullopt,
                                   std::optional<std::vector<int>> tokenIds = std::nullopt,
                                   std::optional<std::vector<int>> ctcTokenIds = std::nullopt,
                                   std::optional<float> minSimilarity = std::nullopt);
};

}  // namespace sonetrakit
