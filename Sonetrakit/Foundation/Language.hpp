#pragma once
// The languages whose output can be restricted by writing system, the rule that
// picks the best candidate token written in a script, and edit distance.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonetrakit {

enum class Script { latin, cyrillic, greek };

enum class Language {
  english, spanish, french, german, italian, portuguese, romanian, dutch, danish, swedish,
  finnish, hungarian, estonian, latvian, lithuanian, maltese, polish, czech, slovak, slovenian,
  croatian, bosnian, russian, ukrainian, belarusian, bulgarian, serbian, greek
};

namespace Languages {
const std::vector<Language>& allCases();
// The two-letter code.
const char* rawValue(Language language);
Script script(Language language);
// Exact, case-sensitive match of one of the codes.
std::optional<Language> fromRawValue(std::string_view code);
}  // namespace Languages

namespace TokenLanguageFilter {
// True at the first Unicode scalar outside the script's set (an empty text is inside).
bool outsideLatin(std::string_view text);
bool outsideCyrillic(std::string_view text);
bool outsideGreek(std::string_view text);
bool outside(Script script, std::string_view text);
// Among candidates whose text (word markers "▁" removed) is in the script, the
// highest score (earliest on ties), with its softmax probability over all n.
std::optional<std::pair<int, float>> bestAllowedToken(const std::vector<int>& ids, const std::vector<float>& scores,
                                                      const std::map<int, std::string>& vocabulary, Script script);
}  // namespace TokenLanguageFilter

namespace StringUtils {
// Over user-perceived characters, compared in canonical form.
int levenshteinDistance(std::string_view a, std::string_view b);
template <class T>
int levenshteinDistance(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.empty()) return static_cast<int>(b.size());
  if (b.empty()) return static_cast<int>(a.size());
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  return d[a.size()][b.size()];
}
}  // namespace StringUtils

}  // namespace sonetrakit
