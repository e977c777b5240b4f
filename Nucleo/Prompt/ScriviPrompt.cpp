/*
 * Guesses whether a text is Italian or English by counting the words of two fixed lists near its
 * start. It answers with a language only on enough evidence and a clear majority, otherwise with
 * the caller's default.
 */
#include "Nucleo/Prompt/ScriviPrompt.hpp"

#include <unordered_set>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace nucleo {

cervello::LinguaDettatura ScritturaPrompt::rilevaLingua(std::string_view testo, cervello::LinguaDettatura predefinita) {
  // Entries are lower case, without accents or apostrophes; a new one must have the form that
  // paroleNormalizzate yields, or it never matches. The two lists share no word, so the order of
  // the lookups below does not matter.
  static const std::unordered_set<std::string> italiane{
      "il",     "lo",     "la",     "gli",    "le",   "l",      "un",    "uno",   "una",   "di",    "del",    "dello",
      "della",  "dei",    "degli",  "delle",  "dell", "che",    "e",     "ed",    "per",   "con",   "non",    "sono",
      "questo", "questa", "questi", "queste", "nel",  "nella",  "nei",   "nelle", "nell",  "al",    "allo",   "alla",
      "alle",   "da",     "dal",    "dalla",  "dai",  "dalle",  "anche", "ma",    "piu",   "se",    "ci",     "si",
      "mi",     "ti",     "ha",     "hanno",  "deve", "essere", "sul",   "sulla", "tutti", "tutto", "quando", "dove",
      "perche", "cosa",   "molto",  "ogni",   "gia",  "poi",    "solo",  "fare",  "puo",   "sia",   "tra",    "fra"};
  static const std::unordered_set<std::string> inglesi{
      "the",    "of",   "and",  "to",    "is",   "are",   "was",  "were",  "be",   "been",  "that",  "this", "these",
      "those",  "it",   "its",  "for",   "with", "on",    "at",   "by",    "from", "an",    "or",    "but",  "not",
      "you",    "your", "we",   "our",   "they", "their", "have", "has",   "had",  "will",  "would", "can",  "could",
      "should", "if",   "what", "which", "when", "where", "how",  "about", "into", "there", "then",  "than", "my"};
  auto inizio = fondamenta::testo::prefissoCaratteri(testo, 2000);
  int it = 0, en = 0;
  for (const auto& parola : cervello::StrumentiTesto::paroleNormalizzate(inizio)) {
    if (italiane.count(parola)) ++it;
    else if (inglesi.count(parola)) ++en;
  }
  const int totale = it + en;
  if (totale < 3) return predefinita;
  // With 3 Italian and 2 English hits the threshold is 3, so Italian wins; with 2 and 2 it is 2.4
  // and the default is returned.
  const double quota = 0.6 * totale;
  if (it >= quota) return cervello::LinguaDettatura::it;
  if (en >= quota) return cervello::LinguaDettatura::en;
  return predefinita;
}

}  // namespace nucleo
