#pragma once
// Custom vocabulary as an additive bonus on a transducer joint's logits: the
// text of the latest emitted tokens is matched against a prefix tree of the
// terms' written forms, and the tokens that would continue a term (or start
// one) are offered with the term's bonus.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/Multilingual/CustomVocabularyTerm.hpp"

namespace sonetrakit {

class NemotronVocabularyBias {
 public:
  struct Entry {
    std::u32string pieceForm;
    float boost = 0;
  };
  struct Candidate {
    std::int64_t tokenId = 0;
    float boost = 0;
    bool operator==(const Candidate&) const = default;
  };
  struct TrieNode {
    std::map<std::uint32_t, std::unique_ptr<TrieNode>> children;
    std::vector<std::size_t> entryIndices;
  };

  static constexpr float maxWeight = 6.0f;

  // None when no form of any term survives the guards.
  static std::unique_ptr<NemotronVocabularyBias> make(const std::vector<CustomVocabularyTerm>& terms,
                                                      const std::map<std::int64_t, std::string>& vocabulary,
                                                      float defaultBoost);

  void observe(std::int64_t tokenId);
  void reset();
  const std::vector<Candidate>& candidates();

  const std::vector<Entry>& entries() const { return entries_; }
  const std::map<std::int64_t, float>& freshStartCandidates() const { return freshStartCandidates_; }
  const std::u32string& tail() const { return tail_; }
  std::size_t tailCap() const { return tailCap_; }
  bool hasCachedCandidates() const { return cached_.has_value(); }

  // Forms of a term kept by the length guards (none when the bonus is not above 0).
  static std::vector<std::string> pieceForms(const CustomVocabularyTerm& term, float boost);
  // Lower-cased, NFC, words prefixed with "▁" (none for a CJK-initial form).
  static std::u32string scalarForm(const std::string& text);
  static std::string normalise(const std::string& text);

 private:
  NemotronVocabularyBias() = default;
  void addContinuations(const std::u32string& form, std::size_t start, float boost,
                        std::map<std::int64_t, float>& target) const;

  std::vector<Entry> entries_;
  TrieNode trieRoot_;
  std::map<std::int64_t, float> freshStartCandidates_;
  std::map<std::string, std::vector<std::int64_t>> idsByPiece_;
  std::map<std::int64_t, std::string> pieceById_;
  std::u32string tail_;
  std::size_t tailCap_ = 0;
  std::optional<std::vector<Candidate>> cached_;
};

bool containsCjkScalar(const std::string& text);
bool isCjkScalar(char32_t c);

}  // namespace sonetrakit
