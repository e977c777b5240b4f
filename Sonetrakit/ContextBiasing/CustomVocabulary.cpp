/*
 * Turns a vocabulary file into a context of terms and thresholds. The first visible character
 * selects the JSON or the plain-text loader, and both pass term texts and aliases through
 * validateTermText, dropping those that come out empty. JSON goes through the from_json functions,
 * which throw on a value of the wrong type, so one malformed term fails the whole load, and the
 * thresholds it leaves out are then filled with defaults. The to_json functions write the same
 * keys back, leaving out absent values.
 */
#include "Sonetrakit/ContextBiasing/CustomVocabulary.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {

using nlohmann::json;

// Being noreturn, it can end a function that must return a value, as integral does.
[[noreturn]] void wrongForm(const std::string& what) {
  throw CustomVocabularyDecodingError("Invalid vocabulary JSON: " + what);
}

// Absent or null keys give no value.
const json* present(const json& object, const char* key) {
  // The pointer refers into the object itself, so it is valid only while that object lives
  // unchanged.
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<float> optionalFloat(const json& object, const char* key) {
  const json* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongForm(std::string("\"") + key + "\" is not a number");
  return static_cast<float>(v->get<double>());
}

// Accepts a whole number in either JSON spelling: 3 and 3.0 both give 3, while 3.5 and "3" throw.
std::int64_t integral(const json& v, const std::string& what) {
  if (v.is_number_integer()) {
    // The parser keeps large positive numbers as unsigned 64-bit; without this test
    // 9223372036854775808 would turn negative in the conversion below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      wrongForm(what + " is out of range");
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The bound lies just under 2^63, about 9.223e18, so the cast cannot overflow. Integer
    // literals too long for 64 bits also arrive here, as doubles, and are refused by it.
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  wrongForm(what + " is not an integer");
}

std::optional<std::vector<int>> optionalIds(const json& object, const char* key) {
  const json* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) wrongForm(std::string("\"") + key + "\" is not an array of integers");
  std::vector<int> ids;
  for (const auto& e : *v) {
    const auto i = integral(e, std::string("an element of \"") + key + "\"");
    // Ids are stored as int, so 2147483648 is rejected here rather than wrapped to a negative id.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
      wrongForm(std::string("an element of \"") + key + "\" is out of range");
    ids.push_back(static_cast<int>(i));
  }
  return ids;
}

// Line separators of the plain-text format.
bool isLineBreak(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at each separator and drops empty lines, so the "\r\n" pair needs no special case: the
// empty piece between its two characters vanishes. Line numbers are therefore not recoverable from
// the result.
std::vector<std::string> textLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(text.size()); i < n;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    // U8_NEXT gives a negative value for an ill-formed sequence; its original bytes are then
    // copied into the line unchanged.
    if (c >= 0 && isLineBreak(static_cast<char32_t>(c))) {
      if (!current.empty()) lines.push_back(std::move(current));
      // A moved-from string has unspecified content, so it must be cleared before the next line is
      // collected.
      current.clear();
    } else {
      current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

// The non-empty sanitized aliases in order; absent when none is left.
std::optional<std::vector<std::string>> keptAliases(const std::vector<std::string>& aliases) {
  std::vector<std::string> kept;
  for (const auto& a : aliases) {
    // Only the sanitized text is used; warnings about aliases are discarded, not logged.
    auto clean = CustomVocabularyContext::validateTermText(a).first;
    if (!clean.empty()) kept.push_back(std::move(clean));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::string joinedWarnings(const std::vector<std::string>& warnings) {
  std::string s;
  for (std::size_t i = 0; i < warnings.size(); ++i) s += (i ? ", " : "") + warnings[i];
  return s;
}

}  // namespace

// An absent optional writes no key, so reading the object back leaves it absent again instead of
// null or a default.
void to_json(json& j, const CustomVocabularyTerm& term) {
  j = json::object();
  j["text"] = term.text;
  if (term.weight) j["weight"] = *term.weight;
  if (term.aliases) j["aliases"] = *term.aliases;
  if (term.tokenIds) j["tokenIds"] = *term.tokenIds;
  if (term.ctcTokenIds) j["ctcTokenIds"] = *term.ctcTokenIds;
  // The float widens to double, so 0.1f is written as 0.10000000149011612; reading narrows it to
  // the same float.
  if (term.minSimilarity) j["minSimilarity"] = *term.minSimilarity;
}

void from_json(const json& j, CustomVocabularyTerm& term) {
  if (!j.is_object()) wrongForm("a term is not an object");
  const json* text = present(j, "text");
  if (!text || !text->is_string()) wrongForm("a term's \"text\" is missing or not a string");
  std::optional<std::vector<std::string>> aliases;
  if (const json* a = present(j, "aliases")) {
    if (!a->is_array()) wrongForm("\"aliases\" is not an array of strings");
    // An empty array gives a present but empty list, distinct from a missing key; loadJSON later
    // turns both into no aliases.
    aliases.emplace();
    for (const auto& e : *a) {
      if (!e.is_string()) wrongForm("\"aliases\" is not an array of strings");
      aliases->push_back(e.get<std::string>());
    }
  }
  // The term is assigned only after everything has been parsed, so a throw leaves the caller's
  // object as it was.
  term = CustomVocabularyTerm::make(text->get<std::string>(), optionalFloat(j, "weight"), std::move(aliases),
                                    optionalIds(j, "tokenIds"), optionalIds(j, "ctcTokenIds"),
                                    optionalFloat(j, "minSimilarity"));
}

void to_json(json& j, const CustomVocabularyConfig& config) {
  j = json::object();
  if (config.alpha) j["alpha"] = *config.alpha;
  j["terms"] = config.terms;
  if (config.minCtcScore) j["minCtcScore"] = *config.minCtcScore;
  if (config.minSimilarity) j["minSimilarity"] = *config.minSimilarity;
  if (config.minCombinedConfidence) j["minCombinedConfidence"] = *config.minCombinedConfidence;
  if (config.minTermLength) j["minTermLength"] = *config.minTermLength;
}

void from_json(const json& j, CustomVocabularyConfig& config) {
  if (!j.is_object()) wrongForm("the top level is not an object");
  const json* terms = present(j, "terms");
  if (!terms || !terms->is_array()) wrongForm("\"terms\" is missing or not an array");
  // Clears whatever the target held, since terms are appended below. Unlike a term, a config may
  // be left partly filled if a later key throws.
  config = {};
  config.alpha = optionalFloat(j, "alpha");
  // get calls the from_json for terms above, whose exception passes straight through.
  for (const auto& t : *terms) config.terms.push_back(t.get<CustomVocabularyTerm>());
  config.minCtcScore = optionalFloat(j, "minCtcScore");
  config.minSimilarity = optionalFloat(j, "minSimilarity");
  config.minCombinedConfidence = optionalFloat(j, "minCombinedConfidence");
  if (const json* m = present(j, "minTermLength")) config.minTermLength = integral(*m, "\"minTermLength\"");
}

// Returns the cleaned text with its warnings. Warnings are advice and reject nothing; callers drop
// a term only when the returned text is empty.
std::pair<std::string, std::vector<std::string>> CustomVocabularyContext::validateTermText(std::string_view text) {
  std::vector<std::string> warnings;
  bool controls = false;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(text.size()); i < n && !controls;) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    // Ill-formed bytes are classed as U+FFFD, a symbol, so they do not count as control
    // characters.
    const auto type = u_charType(c < 0 ? 0xFFFD : c);
    controls = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
  }
  std::string clean;
  if (controls) {
    warnings.push_back("contains control characters");
    for (std::string_view ch : fondamenta::testo::Caratteri(text))
      if (!fondamenta::testo::eSpazio(ch) || ch == " ") clean += ch;
  } else {
    clean = text;
  }
  // Compares with a folded copy and leaves the text itself alone: "café" differs from "cafe", so
  // it earns the warning but keeps its accent.
  if (fondamenta::testo::senzaDiacritici(clean) != clean)
    warnings.push_back("contains diacritics - consider adding ASCII alias");
  if (fondamenta::testo::qualcunoIn(clean, fondamenta::testo::Insieme::cifreDecimali))
    warnings.push_back("contains numbers");
  bool unusual = false;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(clean.size()); i < n && !unusual;) {
    UChar32 c;
    U8_NEXT(clean.data(), i, n, c);
    const auto s = static_cast<char32_t>(c < 0 ? 0xFFFD : c);
    // Tests single code points, with hyphen and apostrophe allowed for terms like "x-ray" or
    // "o'clock". The loop stops at the first hit, so the warning appears at most once.
    unusual = !fondamenta::testo::appartiene(s, fondamenta::testo::Insieme::lettere) &&
              !fondamenta::testo::appartiene(s, fondamenta::testo::Insieme::spazi) && s != U'-' && s != U'\'';
  }
  if (unusual) warnings.push_back("contains unusual characters");
  return {std::move(clean), std::move(warnings)};
}

namespace {
// A vocabulary is read whole, so it is bounded like a model folder's side files.
std::string vocabularyBytes(const std::filesystem::path& url) {
  if (auto bytes = readBoundedFile(url)) return std::move(*bytes);
  return fondamenta::FileAtomico::leggi(url);  // what could not be read fails with the file's own error
}
}  // namespace

CustomVocabularyContext CustomVocabularyContext::load(const std::filesystem::path& url) {
  const std::string bytes = vocabularyBytes(url);
  // Only this one character is examined: a file opening with '[' goes to the text loader, as does
  // an empty or blank one, which yields no terms. The chosen loader reads the file again itself.
  const auto first = bytes.find_first_not_of(" \t\n\r");
  if (first != std::string::npos && bytes[first] == '{') return loadJSON(url);
  return loadText(url);
}

CustomVocabularyContext CustomVocabularyContext::loadJSON(const std::filesystem::path& url) {
  const std::string bytes = vocabularyBytes(url);
  const auto config = json::parse(bytes).get<CustomVocabularyConfig>();
  const AppLogger logger("CustomVocabulary");
  CustomVocabularyContext context;
  // Defaults are substituted here rather than in from_json, so a parsed config still shows which
  // values the file gave.
  context.alpha = config.alpha.value_or(ContextBiasingConstants::defaultAlpha);
  context.minCtcScore = config.minCtcScore.value_or(ContextBiasingConstants::defaultMinCtcScore);
  context.minSimilarity = config.minSimilarity.value_or(ContextBiasingConstants::defaultMinSimilarity);
  context.minCombinedConfidence =
      config.minCombinedConfidence.value_or(ContextBiasingConstants::defaultMinCombinedConfidence);
  context.minTermLength = config.minTermLength.value_or(ContextBiasingConstants::defaultMinTermLength);
  for (const auto& term : config.terms) {
    auto [clean, warnings] = validateTermText(term.text);
    // Logs the text as written in the file, because the cleaned form may be empty, and does so
    // before the skip so the reasons are still reported.
    if (!warnings.empty()) logger.warning("Term '" + term.text + "': " + joinedWarnings(warnings));
    if (clean.empty()) {
      logger.warning("Term '" + term.text + "' is empty after sanitization, skipping");
      continue;
    }
    // Weight, token ids and similarity pass through as read, and an absent weight stays absent. If
    // no alias survives cleaning, the list becomes absent rather than empty.
    context.terms.push_back(CustomVocabularyTerm::make(std::move(clean), term.weight,
                                                       term.aliases ? keptAliases(*term.aliases) : std::nullopt,
                                                       term.tokenIds, term.ctcTokenIds, term.minSimilarity));
  }
  return context;
}

CustomVocabularyContext CustomVocabularyContext::loadText(const std::filesystem::path& url) {
  const std::string bytes = vocabularyBytes(url);
  // Checked for the whole file before splitting, so a bad byte in any line, even a comment,
  // rejects the file.
  if (!fondamenta::testo::eUtf8Valido(bytes))
    throw CustomVocabularyDecodingError("The vocabulary file is not valid UTF-8 text: " + url.string());
  CustomVocabularyContext context;
  for (const auto& raw : textLines(bytes)) {
    const std::string_view line = fondamenta::testo::rifila(raw);
    // Trimming comes first, so an indented '#' still starts a comment, while one later in the line
    // is ordinary text. The empty test must precede front().
    if (line.empty() || line.front() == '#') continue;
    std::string canonical;
    std::vector<std::string> aliases;
    // The first colon separates the term from its aliases, and later colons stay in the alias
    // text. For example "gamma: gama, , gamna" gives the term "gamma" with aliases "gama" and
    // "gamna"; the blank piece is skipped.
    if (const auto colon = line.find(':'); colon == std::string_view::npos) {
      canonical = line;
    } else {
      canonical = fondamenta::testo::rifila(line.substr(0, colon), fondamenta::testo::Insieme::spazi);
      std::string_view rest = line.substr(colon + 1);
      for (;;) {
        const auto comma = rest.find(',');
        const auto piece = fondamenta::testo::rifila(rest.substr(0, comma), fondamenta::testo::Insieme::spazi);
        if (!piece.empty()) aliases.emplace_back(piece);
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last piece forever.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    auto clean = validateTermText(canonical).first;
    // Also drops a line such as ": gama", which has aliases but no term.
    if (clean.empty()) continue;
    // The text format has no place for a weight, so every term gets 10. A line with nothing after
    // its colon has absent aliases, the same as a line without a colon.
    context.terms.push_back(CustomVocabularyTerm::make(std::move(clean), 10.0f, keptAliases(aliases)));
  }
  // No threshold is set on this path; the context keeps the values it was constructed with.
  return context;
}

}  // namespace sonetrakit
