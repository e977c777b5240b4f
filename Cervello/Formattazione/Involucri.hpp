#pragma once
// What a model wraps around its answer (wrapper tags, echoed blocks, a label
// line, a closing note, quotes, a code fence) taken off, and list items brought
// to one plain form.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cervello::Regole {

// Quote pairs (opening, closing).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> virgolette{{
    {"\"", "\""},
    {"\u201C", "\u201D"},
    {"\u00AB", "\u00BB"},
    {"'", "'"},
    {"\u2018", "\u2019"},
    {"\u201E", "\u201C"},
}};
// Word prefixes of a label line.
inline constexpr std::array<std::string_view, 12> prefissiEtichetta{
    "testo",   "text",    "version",   "trascrizione", "transcript", "dettato",
    "formatt", "corrett", "corrected", "output",       "risultato",  "result"};
// Word sequences that open a chatty label.
inline const std::vector<std::vector<std::string_view>> apertureEtichetta{
    {"ecco"}, {"here"}, {"sure"}, {"certo"}, {"certamente"}, {"ok"}, {"okay"}, {"va", "bene"}};

// Both texts with normalised line breaks; `grezzo` is what the model was given.
std::string togliInvolucri(std::string_view uscita, std::string_view grezzo);
std::string sistemaElenchi(std::string_view testo);
// Whether the text before a leading colon reads as a label.
bool sembraEtichetta(std::string_view etichetta);
// `grezzo` trimmed.
std::string togliVirgolette(std::string_view testo, std::string_view grezzo);
std::string togliRecinti(std::string_view testo, std::string_view grezzo);

}  // namespace cervello::Regole
