#include "Sonetrakit/ContextBiasing/BKTree.hpp"

#include <algorithm>
#include <utility>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Sonetrakit/Foundation/Language.hpp"

namespace sonetrakit {

BKTree::BKTree(const std::vector<CustomVocabularyTerm>& terms) : termCount_(static_cast<int>(terms.size())) {
  // Inserting in list order gives the same tree as grouping by distance
  // recursively: the first term at a new distance becomes the child.
  for (const auto& term : terms) {
    auto node = std::make_unique<Node>(Node{term, term.textLowercased, {}});
    if (!root_) {
      root_ = std::move(node);
      continue;
    }
    Node* at = root_.get();
    for (;;) {
      const int d = StringUtils::levenshteinDistance(node->normalizedText, at->normalizedText);
      auto it = at->children.find(d);
      if (it == at->children.end()) {
        at->children.emplace(d, std::move(node));
        break;
      }
      at = it->second.get();
    }
  }
}

std::vector<BKTree::SearchResult> BKTree::search(std::string_view query, int maxDistance) const {
  std::vector<SearchResult> out;
  if (!root_ || maxDistance < 0) return out;
  const std::string q = fondamenta::testo::minuscolo(query);
  std::vector<const Node*> stack{root_.get()};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    const int d = StringUtils::levenshteinDistance(q, node->normalizedText);
    if (d <= maxDistance) out.push_back({node->term, node->normalizedText, d});
    const int lo = std::max(0, d - maxDistance);
    const int hi = d + maxDistance;
    // Pushed in descending key order, so the smallest key is visited first.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      if (it->first >= lo && it->first <= hi) stack.push_back(it->second.get());
  }
  return out;
}

}  // namespace sonetrakit
