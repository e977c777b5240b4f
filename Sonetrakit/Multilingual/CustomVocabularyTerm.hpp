#pragma once
// One custom vocabulary term: the written form, an optional bonus and further
// written forms.
#include <optional>
#include <string>
#include <vector>

namespace sonetrakit {

struct CustomVocabularyTerm {
  std::string text;
  std::optional<float> weight;
  std::optional<std::vector<std::string>> aliases;
};

}  // namespace sonetrakit
