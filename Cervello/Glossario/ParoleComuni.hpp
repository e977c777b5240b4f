#pragma once
// The built-in word sets: common words (never corrected fuzzily), a few further
// words treated as common, and the function words that end a fuzzy window and
// that learning ignores. Lower case, no diacritics, built once, read from any thread.
#include <string>
#include <string_view>
#include <unordered_set>

namespace cervello::ParoleComuni {

const std::unordered_set<std::string>& italiane();
const std::unordered_set<std::string>& aggiunte();

// A stored word text cut at spaces and line feeds, empty parts dropped.
std::unordered_set<std::string> dividi(std::string_view testo);

}  // namespace cervello::ParoleComuni

namespace cervello::CorrezioneFuzzy {

// Articles, prepositions, conjunctions and pronouns, folded ("piu" for "più").
const std::unordered_set<std::string>& paroleVuote();

}  // namespace cervello::CorrezioneFuzzy
