/*
 * Provides the fixed word sets that other code looks words up in. Two come from included texts cut
 * by dividi, the third is listed in place. Each is built at its first call and returned by
 * reference; it is never deleted, so the reference holds until the process ends.
 */
#include "Cervello/Glossario/ParoleComuni.hpp"

namespace cervello::ParoleComuni {

namespace {
// The included file stands as the initialiser, so its content has to be a string literal, or
// several in a row.
constexpr std::string_view kItaliane =
#include "Cervello/Glossario/parole/italiane.inc"
    ;
constexpr std::string_view kAggiunte =
#include "Cervello/Glossario/parole/aggiunte.inc"
    ;
}  // namespace

std::unordered_set<std::string> dividi(std::string_view testo) {
  std::unordered_set<std::string> parole;
  std::size_t i = 0;
  while (i < testo.size()) {
    const std::size_t fine = testo.find_first_of(" \n", i);
    const std::size_t f = fine == std::string_view::npos ? testo.size() : fine;
    // Two separators in a row give f == i, so "a  b\n" yields just "a" and "b"; repeated words
    // collapse in the set.
    if (f > i) parole.emplace(testo.substr(i, f - i));
    i = f + 1;
  }
  return parole;
}

const std::unordered_set<std::string>& italiane() {
  static const auto* s = new std::unordered_set<std::string>(dividi(kItaliane));
  return *s;
}

const std::unordered_set<std::string>& aggiunte() {
  static const auto* s = new std::unordered_set<std::string>(dividi(kAggiunte));
  return *s;
}

}  // namespace cervello::ParoleComuni

namespace cervello::CorrezioneFuzzy {

const std::unordered_set<std::string>& paroleVuote() {
  // Elided forms such as "l" and "dell" stand without their apostrophe, matching Testo::tokens,
  // which cuts "l'arte" into "l" and "arte".
  static const auto* s = new std::unordered_set<std::string>{
      "il",    "lo",   "la",    "i",     "gli",  "le",    "l",     "un",    "uno",   "una",   "di",    "a",     "da",
      "in",    "con",  "su",    "per",   "tra",  "fra",   "del",   "dello", "della", "dei",   "degli", "delle", "dell",
      "al",    "allo", "alla",  "ai",    "agli", "alle",  "all",   "dal",   "dallo", "dalla", "dai",   "dagli", "dalle",
      "dall",  "nel",  "nello", "nella", "nei",  "negli", "nelle", "nell",  "sul",   "sullo", "sulla", "sui",   "sugli",
      "sulle", "sull", "col",   "e",     "ed",   "o",     "od",    "ma",    "che",   "chi",   "cui",   "non",   "si",
      "ci",    "vi",   "ne",    "mi",    "ti",   "c",     "se",    "come",  "anche", "poi",   "piu",   "the",   "of",
      "to",    "and",  "or",    "for",   "is",   "on",    "an",    "my"};
  return *s;
}

}  // namespace cervello::CorrezioneFuzzy
