#pragma once
// The program's small knowledge of languages: the spoken languages a meeting
// offers with their names, right-to-left languages, script families, and a
// detector that guesses a text's language from its letters' scripts and, for
// Latin text, from a few very common words. No state; tables built once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::Lingue {

// The 52 codes offered, in display order.
const std::vector<std::string>& codici();
// The Italian name, or the English one; the code upper-cased when unknown.
std::string nome(std::string_view codice, bool inglese);
// The name in the language itself; the code upper-cased when unknown.
std::string nomeNativo(std::string_view codice);
bool destraASinistra(const std::optional<std::string>& codice);
// "arabo", "ebraico", "cirillico", "greco", "han", "hangul", "thai", "devanagari" or "latino".
std::string_view scrittura(std::string_view codice);
// A code, or none when no script reaches 60 % of the letters or Latin text is unclear.
std::optional<std::string> rileva(std::string_view testo);
// One of the 12 languages of the common-word lists, or none.
std::optional<std::string> linguaLatina(std::string_view testo);
// Holds a kana, han or Thai character (scripts written without spaces).
bool senzaSpazi(std::string_view testo);
// Lower-cased runs of letters and the apostrophe ' (U+0027).
std::vector<std::string> parole(std::string_view testo);

}  // namespace cervello::Lingue
