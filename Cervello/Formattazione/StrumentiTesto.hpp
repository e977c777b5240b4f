#pragma once
// Word and line tools shared by the whole formatting stage, the list-item test,
// plain text from a model's HTML, and the whole-dictation snippet lookup.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::StrumentiTesto {

// CR LF and lone CR become LF.
std::string normalizzaRighe(std::string_view testo);
// Folded words (case, accents, width; ’ made '), split into runs of letters and numbers.
std::vector<std::string> paroleNormalizzate(std::string_view testo);
// Words as written: split at white space, non-alphanumeric scalars trimmed at both ends.
std::vector<std::string> parole(std::string_view testo);
// The folded text, not split.
std::string piegato(std::string_view testo);
// Split at line feeds only, empty lines kept ("" gives one empty line).
std::vector<std::string_view> righe(std::string_view testo);
// The pieces with `giunto` between them.
std::string unisci(const std::vector<std::string>& pezzi, std::string_view giunto);
// Only the scalars that are letters, marks or numbers.
std::string soloAlfanumerici(std::string_view testo);

}  // namespace cervello::StrumentiTesto

namespace cervello::Regole {

// Optional spaces and tabs, then "- " or one or two ASCII digits and ". ".
bool voceDiElenco(std::string_view riga);
// A model's HTML lists, breaks and paragraphs as plain text, unless the
// dictation itself held such tags.
std::string togliHTML(std::string_view uscita, std::string_view grezzo);
// The text of the snippet whose phrase is the whole dictation.
std::optional<std::string> cercaSnippet(std::string_view testo, const std::map<std::string, std::string>& snippet);

}  // namespace cervello::Regole
