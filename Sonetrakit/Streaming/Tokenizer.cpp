/*
 * Turns lists of token ids into readable text. The vocabulary is a JSON object from id strings to
 * token pieces, read once and indexed by numeric id. Decoding joins the pieces, turns word marks
 * into spaces and trims the ends. The multilingual tokenizer wraps a shared base tokenizer and
 * reports language tags separately from the text.
 */
#include "Sonetrakit/Streaming/Tokenizer.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <sstream>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {

const std::string kTokenizerSegnoParola = "\xE2\x96\x81";  // U+2581

// Length in bytes of a space separator (or tab) at `i`, 0 when there is none.
std::size_t tokenizerSpazioIn(const std::string& s, std::size_t i) {
  // Positions past the end read as 0, so a sequence cut off by the end of the string matches no
  // pattern.
  const auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c0 = b(i);
  if (c0 == ' ' || c0 == '\t') return 1;
  if (c0 == 0xC2 && b(i + 1) == 0xA0) return 2;                        // U+00A0
  if (c0 == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
  if (c0 == 0xE2 && b(i + 1) == 0x80) {
    const unsigned c2 = b(i + 2);
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xAF) return 3;  // U+2000–200A, U+202F
  }
  if (c0 == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
  if (c0 == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

Tokenizer::Tokenizer(const std::filesystem::path& vocabularyFile) {
  const auto bytes = readBoundedFile(vocabularyFile);
  if (!bytes) throw fondamenta::Errore("The file “" + vocabularyFile.string() + "” couldn’t be opened.");
  const auto j = nlohmann::json::parse(*bytes);
  if (!j.is_object()) throw ASRError::processingFailed("Invalid vocabulary format");
  std::map<std::string, std::string> v;
  for (const auto& [k, t] : j.items()) {
    // One value that is not a string rejects the whole file.
    if (!t.is_string()) throw ASRError::processingFailed("Invalid vocabulary format");
    v[k] = t.get<std::string>();
  }
  *this = Tokenizer(std::move(v));
}

// A key that is not an integer stays in vocab_ but is not indexed. Keys with the same number
// overwrite each other in map order: of "+7", "07" and "7", the last one wins.
Tokenizer::Tokenizer(std::map<std::string, std::string> vocab) : vocab_(std::move(vocab)) {
  for (const auto& [k, t] : vocab_)
    if (auto id = parseId(k)) idToToken_[*id] = t;
}

// Takes one optional sign and then digits: "+12" is 12, "-3" is -3. An empty key, a lone sign,
// "12a" or a number too large for 64 bits gives none.
std::optional<std::int64_t> Tokenizer::parseId(const std::string& key) {
  std::size_t cifre = 0;
  if (cifre < key.size() && (key[cifre] == '+' || key[cifre] == '-')) ++cifre;
  if (cifre == key.size()) return std::nullopt;
  // This also stops "+-5", which would reach from_chars as "-5" once the plus is skipped.
  for (std::size_t k = cifre; k < key.size(); ++k)
    if (key[k] < '0' || key[k] > '9') return std::nullopt;
  // from_chars takes a minus sign but not a plus one.
  const char* inizio = key.data() + (key[0] == '+' ? 1 : 0);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(inizio, key.data() + key.size(), v);
  if (ec != std::errc() || p != key.data() + key.size()) return std::nullopt;
  return v;
}

std::optional<std::string> Tokenizer::tokenText(std::int64_t id) const {
  auto it = idToToken_.find(id);
  if (it == idToToken_.end()) return std::nullopt;
  return it->second;
}

std::string Tokenizer::replaceWordMarks(const std::string& text) {
  std::string r;
  r.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Near the end compare sees fewer than 3 bytes and does not match, so a cut-off mark is copied
    // as it is.
    if (text.compare(i, 3, kTokenizerSegnoParola) == 0) {
      r += ' ';
      i += 3;
    } else {
      r += text[i++];
    }
  }
  return r;
}

// Inner spaces stay: for "  a b " inizio is 2 and fine is 5, which gives "a b". Text made of
// spaces alone leaves both equal and gives an empty result.
std::string Tokenizer::trimSpaces(const std::string& text) {
  std::size_t inizio = 0;
  while (inizio < text.size())
    if (auto n = tokenizerSpazioIn(text, inizio)) inizio += n;
    else break;
  // Walk forward remembering where the last non-space ends.
  std::size_t fine = inizio;
  for (std::size_t i = inizio; i < text.size();) {
    if (auto n = tokenizerSpazioIn(text, i)) {
      i += n;
    } else {
      // Skips the continuation bytes too, so the next test starts on a new character.
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      fine = i;
    }
  }
  return text.substr(inizio, fine - inizio);
}

// Joining comes before the marks are replaced: "▁hel", "lo", "▁world" become " hello world", then
// "hello world". Unknown ids add nothing.
std::string Tokenizer::decode(const std::vector<std::int64_t>& ids) const {
  std::string s;
  for (auto id : ids)
    if (auto it = idToToken_.find(id); it != idToToken_.end()) s += it->second;
  return trimSpaces(replaceWordMarks(s));
}

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(const std::filesystem::path& vocabularyFile,
                                                             std::set<std::int64_t> langTagTokenIds)
    : base_(std::make_shared<const Tokenizer>(vocabularyFile)), langTagTokenIds_(std::move(langTagTokenIds)) {}

// base must not be null, since the methods use it unchecked.
NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(std::shared_ptr<const Tokenizer> base,
                                                             std::set<std::int64_t> langTagTokenIds)
    : base_(std::move(base)), langTagTokenIds_(std::move(langTagTokenIds)) {}

// "<en-US>" gives "en-US"; text without both brackets comes back unchanged.
std::string NemotronMultilingualTokenizer::languageCode(const std::string& tokenText) {
  if (tokenText.size() >= 2 && tokenText.front() == '<' && tokenText.back() == '>')
    return tokenText.substr(1, tokenText.size() - 2);
  return tokenText;
}

NemotronMultilingualDecoded NemotronMultilingualTokenizer::decode(const std::vector<std::int64_t>& ids) const {
  NemotronMultilingualDecoded r;
  std::string s;
  for (auto id : ids) {
    auto testo = base_->tokenText(id);
    // Tag tokens stay out of the text. The first one found in the vocabulary sets the language and
    // later ones are ignored.
    if (langTagTokenIds_.count(id)) {
      if (!r.detectedLanguage && testo) r.detectedLanguage = languageCode(*testo);
      continue;
    }
    if (testo) s += *testo;
  }
  s = Tokenizer::trimSpaces(Tokenizer::replaceWordMarks(s));
  std::string compatto;
  compatto.reserve(s.size());
  // Keeps the first space of a run, such as one left where a dropped tag stood between two spaces.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == ' ' && !compatto.empty() && compatto.back() == ' ' && i > 0 && s[i - 1] == ' ')) compatto += s[i];
  r.text = std::move(compatto);
  return r;
}

// The set is ordered, so the lowest id wins if two tags share a text; an id missing from the
// vocabulary does not match.
std::optional<std::int64_t> NemotronMultilingualTokenizer::languageTagTokenId(const std::string& code) const {
  const std::string tag = "<" + code + ">";
  for (auto id : langTagTokenIds_)
    if (base_->tokenText(id) == tag) return id;
  return std::nullopt;
}

}  // namespace sonetrakit
