#pragma once
// Vocabulary terms indexed by the edit distance of their lower-cased text, so
// the terms within a distance of a text are listed without a full scan. Built
// once, never changed; searches may run from several threads at once.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Sonetrakit/Multilingual/CustomVocabularyTerm.hpp"

namespace sonetrakit {

class BKTree {
 public:
  struct SearchResult {
    CustomVocabularyTerm term;
    std::string normalizedText;
    int distance = 0;
  };

  explicit BKTree(const std::vector<CustomVocabularyTerm>& terms);

  // Every term whose lower-cased text is within maxDistance of the lower-cased
  // query, in the order found (children visited by ascending distance key).
  std::vector<SearchResult> search(std::string_view query, int maxDistance) const;

  bool isEmpty() const { return root_ == nullptr; }
  int count() const { return termCount_; }

 private:
  struct Node {
    CustomVocabularyTerm term;
    std::string normalizedText;
    std::map<int, std::unique_ptr<Node>> children;
  };
  std::unique_ptr<Node> root_;
  int termCount_ = 0;
};

}  // namespace sonetrakit
