#pragma once
// Text to the token ids of a CTC model's output alphabet by byte-pair merges
// read from a model folder's tokenizer.json. Encoding only; immutable once
// loaded and shareable between threads.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

class BpeTokenizer {
 public:
  class Error : public fondamenta::Errore {
   public:
    enum class Kind { fileNotFound, invalidJSON, missingField, unsupportedTokenizerType };
    static Error fileNotFound(const std::filesystem::path& url);
    static Error invalidJSON(std::string text);
    static Error missingField(std::string name);
    static Error unsupportedTokenizerType(std::string type);
    Kind kind() const { return kind_; }
    // The path, the text, the field name or the type, as the case carries.
    const std::string& payload() const { return payload_; }

   private:
    Error(Kind kind, std::string payload, std::string description);
    Kind kind_;
    std::string payload_;
  };

  // Reads folder/tokenizer.json; read and JSON parse failures pass through.
  static BpeTokenizer load(const std::filesystem::path& folder);

  std::vector<int> encode(std::string_view text, bool addLeadingMarker) const;

  // Keys are canonical (NFC) texts: canonically equivalent texts meet.
  const std::unordered_map<std::string, int>& vocab() const { return vocab_; }
  const std::vector<std::pair<std::string, std::string>>& merges() const { return merges_; }
  const std::unordered_map<std::string, int>& addedTokens() const { return addedTokens_; }

 private:
  int idOf(const std::string& symbol) const;
  std::unordered_map<std::string, int> vocab_;
  std::vector<std::pair<std::string, std::string>> merges_;
  // The first rank of each rule, keyed by its two canonical parts joined by U+0000.
  std::unordered_map<std::string, std::size_t> ranks_;
  std::unordered_map<std::string, int> addedTokens_;
};

}  // namespace sonetrakit
