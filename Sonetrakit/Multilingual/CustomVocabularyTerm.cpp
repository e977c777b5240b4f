/*
 * Builds a vocabulary term from its parts, deriving the lower-cased text and limiting the
 * similarity.
 */
#include "Sonetrakit/Multilingual/CustomVocabularyTerm.hpp"

#include <algorithm>
#include <cmath>

#include "Fondamenta/Testo/Maiuscole.hpp"

namespace sonetrakit {

CustomVocabularyTerm CustomVocabularyTerm::make(std::string text, std::optional<float> weight,
                                                std::optional<std::vector<std::string>> aliases,
                                                std::optional<std::vector<int>> tokenIds,
                                                std::optional<std::vector<int>> ctcTokenIds,
                                                std::optional<float> minSimilarity) {
  CustomVocabularyTerm t;
  // Must run before `text` is moved from on the next line.
  t.textLowercased = fondamenta::testo::minuscolo(text);
  t.text = std::move(text);
  t.weight = weight;
  t.aliases = std::move(aliases);
  t.tokenIds = std::move(tokenIds);
  t.ctcTokenIds = std::move(ctcTokenIds);
  // NaN is tested first because `std::clamp` would pass it through. 1.4 becomes 1.0, and an absent
  // value stays absent.
  if (minSimilarity) t.minSimilarity = std::isnan(*minSimilarity) ? 0.0f : std::clamp(*minSimilarity, 0.0f, 1.0f);
  return t;
}

}  // namespace sonetrakit
