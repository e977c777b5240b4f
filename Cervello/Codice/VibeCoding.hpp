#pragma once
// Code editors with an AI chat: dictated file names become the "@" mentions
// that such a chat understands.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::VibeCoding {

// The editors whose AI chat takes "@" file mentions, by application identifier.
const std::set<std::string, std::less<>>& appConMenzioni();

// Every file name with a "." found in the text (ignoring case) as a whole
// name becomes "@" and the name as listed; a name glued to a letter, a number,
// "@" or "/" before it, or to a letter or number after it, is left alone.
std::string conMenzioni(std::string_view testo, const std::vector<std::string>& nomiFile);

// The list without later exact duplicates, in order.
std::vector<std::string> senzaDoppioni(std::vector<std::string> testi);

}  // namespace cervello::VibeCoding
