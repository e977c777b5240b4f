/*
 * Loads a vocabulary, ranked merge rules and added tokens from JSON, then turns text into ids.
 * encode normalises the text, marks word starts, splits it into characters and keeps joining the
 * best-ranked neighbouring pair until no rule applies; idOf then maps the remaining symbols to
 * ids. Rules and lookups both go through canonical keys, so the two sides must build them the same
 * way.
 */
#include "Sonetrakit/Ctc/BpeTokenizer.hpp"

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Sonetrakit/Ctc/WordMarker.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {


std::string pairKey(std::string_view left, std::string_view right) {
  std::string k = fondamenta::testo::chiaveNFC(left);
  // The separator keeps different splits apart: without it, ("ab", "c") and ("a", "bc") would
  // share a key.
  k += '\0';
  k += fondamenta::testo::chiaveNFC(right);
  return k;
}

// "a b" -> (a, b); leading spaces skipped; everything after the first space
// after the left part is the right part, unchanged.
std::optional<std::pair<std::string, std::string>> splitRule(std::string_view rule) {
  const auto start = rule.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  rule.remove_prefix(start);
  const auto space = rule.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view right = rule.substr(space + 1);
  if (right.empty()) return std::nullopt;
  return std::make_pair(std::string(rule.substr(0, space)), std::string(right));
}

std::optional<int> asInt(const nlohmann::json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  // The JSON library holds non-negative integers as unsigned, so they are range-checked as such;
  // reading a huge one as int64 could turn it negative. A number written as 3.0 is a float and has
  // already been refused.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(u);
  }
  const auto i = v.get<std::int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(i);
}

}  // namespace

BpeTokenizer::Error::Error(Kind kind, std::string payload, std::string description)
    : fondamenta::Errore(std::move(description)), kind_(kind), payload_(std::move(payload)) {}

BpeTokenizer::Error BpeTokenizer::Error::fileNotFound(const std::filesystem::path& url) {
  return Error(Kind::fileNotFound, url.string(), "tokenizer.json not found at " + url.string());
}
BpeTokenizer::Error BpeTokenizer::Error::invalidJSON(std::string text) {
  return Error(Kind::invalidJSON, text, "Invalid JSON: " + text);
}
BpeTokenizer::Error BpeTokenizer::Error::missingField(std::string name) {
  return Error(Kind::missingField, name, "Missing required field: " + name);
}
BpeTokenizer::Error BpeTokenizer::Error::unsupportedTokenizerType(std::string type) {
  return Error(Kind::unsupportedTokenizerType, type,
               "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported.");
}

BpeTokenizer BpeTokenizer::load(const std::filesystem::path& folder) {
  const auto file = folder / "tokenizer.json";
  std::error_code ec;
  // With the error_code overload, a failed check is reported as a missing file instead of throwing
  // a filesystem error.
  if (!std::filesystem::exists(file, ec)) throw Error::fileNotFound(file);
  const auto bytes = readBoundedFile(file);
  if (!bytes) throw fondamenta::Errore("Cannot read " + file.string());
  const auto root = nlohmann::json::parse(*bytes);  // a parse error passes through

  if (!root.is_object()) throw Error::invalidJSON("Root is not a dictionary");
  const auto model = root.find("model");
  if (model == root.end() || !model->is_object()) throw Error::missingField("model");
  const auto type = model->find("type");
  if (type == model->end() || !type->is_string()) throw Error::missingField("model.type");
  if (type->get<std::string>() != "BPE") throw Error::unsupportedTokenizerType(type->get<std::string>());
  const auto vocab = model->find("vocab");
  if (vocab == model->end() || !vocab->is_object()) throw Error::missingField("model.vocab");
  BpeTokenizer t;
  for (const auto& [text, id] : vocab->items()) {
    const auto value = asInt(id);
    // One id that is not an integer in int range refuses the whole file, unlike in added_tokens,
    // where such an entry is skipped.
    if (!value) throw Error::missingField("model.vocab");
    t.vocab_[fondamenta::testo::chiaveNFC(text)] = *value;
  }
  const auto merges = model->find("merges");
  if (merges == model->end() || !merges->is_array()) throw Error::missingField("model.merges");
  for (const auto& m : *merges)
    if (!m.is_string()) throw Error::missingField("model.merges");
  for (const auto& m : *merges) {
    auto rule = splitRule(m.get_ref<const std::string&>());
    if (!rule) continue;
    // The rank is the rule's index among those kept, and lower ranks merge first. With "a b", "x"
    // and "c d", the second does not split, so "c d" gets rank 1. try_emplace leaves a repeated
    // rule at its first rank, though the repeat still takes up an index.
    t.ranks_.try_emplace(pairKey(rule->first, rule->second), t.merges_.size());
    t.merges_.push_back(std::move(*rule));
  }
  const auto added = root.find("added_tokens");
  if (added != root.end() && added->is_array()) {
    bool allObjects = true;
    for (const auto& a : *added) allObjects = allObjects && a.is_object();
    // The section is optional: when it is absent, not an array, or holds anything but objects, it
    // is ignored as a whole.
    if (allObjects) {
      for (const auto& a : *added) {
        const auto content = a.find("content");
        const auto id = a.find("id");
        if (content == a.end() || !content->is_string() || id == a.end()) continue;
        const auto value = asInt(*id);
        if (!value) continue;
        t.addedTokens_[fondamenta::testo::chiaveNFC(content->get<std::string>())] = *value;
      }
    }
  }
  return t;
}

// Added tokens take precedence over the vocabulary, for the symbol itself and then for "<unk>"; 0
// is the last resort. A symbol therefore always yields an id.
int BpeTokenizer::idOf(const std::string& symbol) const {
  const std::string key = fondamenta::testo::chiaveNFC(symbol);
  if (auto it = addedTokens_.find(key); it != addedTokens_.end()) return it->second;
  if (auto it = vocab_.find(key); it != vocab_.end()) return it->second;
  if (auto it = addedTokens_.find("<unk>"); it != addedTokens_.end()) return it->second;
  if (auto it = vocab_.find("<unk>"); it != vocab_.end()) return it->second;
  return 0;
}

std::vector<int> BpeTokenizer::encode(std::string_view text, bool addLeadingMarker) const {
  std::string normal = fondamenta::testo::formaNFKC(fondamenta::testo::minuscolo(text));
  std::string marked = addLeadingMarker ? std::string(ctcWordMarker) : std::string();
  // Going byte by byte is sound in UTF-8, where the byte of a space never occurs inside a longer
  // sequence. Other whitespace left after normalisation is copied as it is.
  for (char c : normal) {
    if (c == ' ') marked += ctcWordMarker;
    else marked += c;
  }
  std::vector<std::string> symbols;
  for (std::string_view c : fondamenta::testo::Caratteri(marked)) symbols.emplace_back(c);

  // Take a b a b c with rules (a, b) at rank 0 and (ab, c) at rank 1. The first pass gives ab ab
  // c, the second ab abc, and the third finds no rule and stops. A pass that merges shortens the
  // list by at least one symbol, so the loop ends.
  while (symbols.size() >= 2) {
    std::optional<std::size_t> bestRank;
    std::size_t bestAt = 0;  // the leftmost pair of the lowest rank
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
      const auto r = ranks_.find(pairKey(symbols[i], symbols[i + 1]));
      // The strict comparison keeps the leftmost pair when the same rule matches more than once.
      if (r != ranks_.end() && (!bestRank || r->second < *bestRank)) {
        bestRank = r->second;
        bestAt = i;
      }
    }
    if (!bestRank) break;
    const std::string ruleKey = pairKey(symbols[bestAt], symbols[bestAt + 1]);
    std::vector<std::string> merged;
    merged.reserve(symbols.size());
    for (std::size_t i = 0; i < symbols.size();) {
      // Every occurrence of the chosen pair is merged in this pass, left to right and without
      // overlap: a a a under the rule (a, a) becomes aa a. Comparing keys rather than raw text
      // also catches canonically equivalent spellings.
      if (i + 1 < symbols.size() && pairKey(symbols[i], symbols[i + 1]) == ruleKey) {
        merged.push_back(symbols[i] + symbols[i + 1]);
        i += 2;
      } else {
        merged.push_back(symbols[i]);
        i += 1;
      }
    }
    symbols = std::move(merged);
  }
  std::vector<int> ids;
  ids.reserve(symbols.size());
  // There is one id per remaining symbol, unknown ones included; empty text without the leading
  // marker gives an empty list.
  for (const auto& s : symbols) ids.push_back(idOf(s));
  return ids;
}

}  // namespace sonetrakit
