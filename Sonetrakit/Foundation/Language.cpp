/*
 * Maps languages to codes and scripts through one table, tests whether text leaves a script, and
 * picks the best-scoring token whose text stays inside it. For that choice, each candidate's
 * vocabulary text loses its word marker and goes to the range test of the wanted script, which
 * runs over the decoded scalars and stops at the first one outside. The edit distance at the end
 * is independent of the rest.
 */
#include "Sonetrakit/Foundation/Language.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace sonetrakit {

namespace {

struct LanguageRow {
  Language language;
  const char* code;
  Script script;
};

// rawValue and script index this table by the enumerator's number without a check, so row i must
// describe the language whose value is i. A new language needs its row at the matching place.
const LanguageRow languageRows[] = {
    {Language::english, "en", Script::latin},      {Language::spanish, "es", Script::latin},
    {Language::french, "fr", Script::latin},       {Language::german, "de", Script::latin},
    {Language::italian, "it", Script::latin},      {Language::portuguese, "pt", Script::latin},
    {Language::romanian, "ro", Script::latin},     {Language::dutch, "nl", Script::latin},
    {Language::danish, "da", Script::latin},       {Language::swedish, "sv", Script::latin},
    {Language::finnish, "fi", Script::latin},      {Language::hungarian, "hu", Script::latin},
    {Language::estonian, "et", Script::latin},     {Language::latvian, "lv", Script::latin},
    {Language::lithuanian, "lt", Script::latin},   {Language::maltese, "mt", Script::latin},
    {Language::polish, "pl", Script::latin},       {Language::czech, "cs", Script::latin},
    {Language::slovak, "sk", Script::latin},       {Language::slovenian, "sl", Script::latin},
    {Language::croatian, "hr", Script::latin},     {Language::bosnian, "bs", Script::latin},
    {Language::russian, "ru", Script::cyrillic},   {Language::ukrainian, "uk", Script::cyrillic},
    {Language::belarusian, "be", Script::cyrillic}, {Language::bulgarian, "bg", Script::cyrillic},
    {Language::serbian, "sr", Script::cyrillic},   {Language::greek, "el", Script::greek},
};

// Decodes UTF-8 scalar by scalar; an invalid byte reads as U+FFFD (outside every set).
template <class F>
bool languageAnyScalar(std::string_view s, F outside) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // These defaults stand for a stray byte or a sequence cut off by the end of the text, so the
    // loop still advances by one byte. A full sequence E2 96 81 gives 0x2581 and n = 3.
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 0x6 && i + 1 < s.size()) cp = (c & 0x1F) << 6 | (s[i + 1] & 0x3F), n = 2;
    else if ((c >> 4) == 0xE && i + 2 < s.size())
      cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F), n = 3;
    else if ((c >> 3) == 0x1E && i + 3 < s.size())
      cp = (c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F), n = 4;
    if (outside(cp)) return true;
    i += n;
  }
  return false;
}

// Digits, spaces and punctuation are shared by the Cyrillic and Greek tests, so "12," passes both,
// while a single Latin letter puts the text outside.
bool languageAsciiNonLetter(char32_t c) {
  return c >= 0x20 && c <= 0x7F && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

}  // namespace

namespace Languages {

const std::vector<Language>& allCases() {
  static const std::vector<Language> all = [] {
    std::vector<Language> v;
    for (const auto& r : languageRows) v.push_back(r.language);
    return v;
  }();
  return all;
}
const char* rawValue(Language l) { return languageRows[static_cast<int>(l)].code; }
Script script(Language l) { return languageRows[static_cast<int>(l)].script; }
// The match is exact and case-sensitive: "en" is found, "EN" is not.
std::optional<Language> fromRawValue(std::string_view code) {
  for (const auto& r : languageRows)
    if (code == r.code) return r.language;
  return std::nullopt;
}

}  // namespace Languages

namespace TokenLanguageFilter {

// Accepts ASCII from the space up, accented Latin letters and combining marks. Tabs and line feeds
// lie below 0x20 and count as outside; empty text never does.
bool outsideLatin(std::string_view text) {
  return languageAnyScalar(text, [](char32_t c) {
    return !((c >= 0x20 && c <= 0x7F) || (c >= 0xA0 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) ||
             (c >= 0x1E00 && c <= 0x1EFF));
  });
}
bool outsideCyrillic(std::string_view text) {
  return languageAnyScalar(text, [](char32_t c) { return !((c >= 0x400 && c <= 0x4FF) || languageAsciiNonLetter(c)); });
}
bool outsideGreek(std::string_view text) {
  return languageAnyScalar(text, [](char32_t c) {
    return !((c >= 0x300 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF) || languageAsciiNonLetter(c));
  });
}
bool outside(Script script, std::string_view text) {
  switch (script) {
    case Script::latin: return outsideLatin(text);
    case Script::cyrillic: return outsideCyrillic(text);
    case Script::greek: return outsideGreek(text);
  }
  // A value beyond the enumerators rejects all text.
  return true;
}

// Returns the chosen id with its softmax probability over all paired scores, disallowed candidates
// included, so a low value shows that the script filter overruled a stronger token. The scores
// need not be sorted, and nullopt means no candidate was allowed.
std::optional<std::pair<int, float>> bestAllowedToken(const std::vector<int>& ids, const std::vector<float>& scores,
                                                      const std::map<int, std::string>& vocabulary, Script script) {
  const std::size_t n = std::min(ids.size(), scores.size());
  if (n == 0) return std::nullopt;
  static const std::string marker = "\xE2\x96\x81";
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < n; ++i) {
    auto it = vocabulary.find(ids[i]);
    // An id without vocabulary text cannot be tested against the script, so it is never chosen,
    // though its score still counts in the probability.
    if (vocabulary.empty() || it == vocabulary.end()) continue;
    std::string text = it->second;
    // The marker U+2581 lies outside all three scripts and would disqualify every word-initial
    // token. A token that is only markers becomes empty and is allowed.
    for (auto p = text.find(marker); p != std::string::npos; p = text.find(marker, p)) text.erase(p, marker.size());
    if (!text.empty() && outside(script, text)) continue;
    // The strict comparison keeps the earlier candidate on a tie.
    if (!best || scores[i] > scores[*best]) best = i;
  }
  if (!best) return std::nullopt;
  // Subtracting the maximum keeps every exponent at or below zero, so exp cannot overflow. With
  // scores 2, 1, 0 and the second one chosen, p is 0.368 / 1.503, about 0.245.
  float m = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) m = std::max(m, scores[i]);
  // An infinite maximum would make the differences NaN, so the token is returned with probability
  // 0.
  if (!std::isfinite(m)) return std::make_pair(ids[*best], 0.0f);
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s += std::exp(scores[i] - m);
  float p = 0.0f;
  // A NaN score makes the sum NaN; this comparison then fails and p stays 0.
  if (s > 0.0f) {
    p = std::exp(scores[*best] - m) / s;
    if (p > 1.0f) p = 1.0f;
    if (!(p >= 0.0f)) p = 0.0f;
  }
  return std::make_pair(ids[*best], p);
}

}  // namespace TokenLanguageFilter

namespace StringUtils {

int levenshteinDistance(std::string_view a, std::string_view b) {
  // ASCII without carriage returns: every byte is a whole character, already
  // canonical; two rows suffice and nothing is allocated per character.
  const auto plain = [](std::string_view t) {
    // A carriage return followed by a line feed forms one character, which a count by bytes would
    // take for two.
    return fondamenta::testo::eAscii(t) && t.find('\r') == std::string_view::npos;
  };
  if (plain(a) && plain(b)) {
    if (a.empty()) return static_cast<int>(b.size());
    if (b.empty()) return static_cast<int>(a.size());
    // Kept per thread so repeated calls reuse its capacity. Old contents do no harm, since the
    // next loop sets every cell in use.
    thread_local std::vector<int> row;
    row.resize(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
      // One row serves as both the old and the new: `diagonal` saves the old left neighbour before
      // it is overwritten. For "cat" and "cut" the row goes 0 1 2 3, 1 0 1 2, 2 1 1 2, 3 2 2 1,
      // giving distance 1.
      int diagonal = row[0];
      row[0] = static_cast<int>(i);
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const int above = row[j];
        row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  }
  // Other text is compared by whole characters in normalised form, so replacing one multi-byte
  // character costs one edit, not one per byte.
  auto characters = [](std::string_view t) {
    std::vector<std::string> v;
    for (auto c : fondamenta::testo::caratteri(t)) v.push_back(fondamenta::testo::chiaveNFC(c));
    return v;
  };
  return levenshteinDistance(characters(a), characters(b));
}

}  // namespace StringUtils

}  // namespace sonetrakit
