#pragma once
// The last passes of the rules: spacing and punctuation tidied, sentence
// capitals, and the final mark added or removed by rule.
#include <cstddef>
#include <string>
#include <string_view>

namespace cervello::Regole {

// Spacing and punctuation fixed outside code, web and e-mail addresses; trimmed.
std::string rifinisci(std::string_view testo);
// Without a final period after a word that leaves the sentence open, or on a
// short text whose dictation (`grezzo`) had none.
std::string togliPuntoFinale(std::string_view testo, std::string_view grezzo);
// Capitals at sentence starts and at the start of the text.
std::string maiuscole(std::string_view testo);
// The rules-only final mark: "?" for a question, "." for a long enough sentence.
std::string puntoFinale(std::string_view testo, std::string_view grezzo);
// Whether the word starting at byte `posizione` holds a further capital ("iPhone").
bool haMaiuscolaInterna(std::string_view testo, std::size_t posizione);

// "perchè" -> "perché" and the other eleven wrongly accented words.
const std::string_view* correzioneAccento(std::string_view chiaveMinuscola);
// Function words after which a sentence is left open.
bool eParolaSospesa(std::string_view parolaMinuscola);

}  // namespace cervello::Regole
