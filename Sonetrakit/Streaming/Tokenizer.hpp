#pragma once
// Token ids back to text: a vocabulary file maps decimal ids to token texts in
// which "▁" stands for the space before a word.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonetrakit {

class Tokenizer {
 public:
  // Throws the read or parse error, or ASRError.processingFailed when the top
  // level is not an object of strings.
  explicit Tokenizer(const std::filesystem::path& vocabularyFile);
  Tokenizer(std::map<std::string, std::string> vocab);

  std::optional<std::string> tokenText(std::int64_t id) const;
  std::string decode(const std::vector<std::int64_t>& ids) const;
  const std::map<std::string, std::string>& vocab() const { return vocab_; }
  const std::map<std::int64_t, std::string>& idToToken() const { return idToToken_; }

  // "+7", "-3", "007": ids; " 7", "7.0", "abc": none.
  static std::optional<std::int64_t> parseId(const std::string& key);
  // Trims tabs and space separators (not line breaks) from both ends.
  static std::string trimSpaces(const std::string& text);
  static std::string replaceWordMarks(const std::string& text);

 private:
  std::map<std::string, std::string> vocab_;
  std::map<std::int64_t, std::string> idToToken_;
};

struct NemotronMultilingualDecoded {
  std::string text;
  std::optional<std::string> detectedLanguage;
  bool operator==(const NemotronMultilingualDecoded&) const = default;
};

class NemotronMultilingualTokenizer {
 public:
  NemotronMultilingualTokenizer(const std::filesystem::path& vocabularyFile, std::set<std::int64_t> langTagTokenIds);
  NemotronMultilingualTokenizer(std::shared_ptr<const Tokenizer> base, std::set<std::int64_t> langTagTokenIds);

  std::optional<std::string> tokenText(std::int64_t id) const { return base_->tokenText(id); }
  NemotronMultilingualDecoded decode(const std::vector<std::int64_t>& ids) const;
  // "<en>" → "en"; any other text unchanged.
  static std::string languageCode(const std::string& tokenText);
  std::optional<std::int64_t> languageTagTokenId(const std::string& code) const;

  const Tokenizer& base() const { return *base_; }
  const std::set<std::int64_t>& langTagTokenIds() const { return langTagTokenIds_; }

 private:
  std::shared_ptr<const Tokenizer> base_;
  std::set<std::int64_t> langTagTokenIds_;
};

}  // namespace sonetrakit
