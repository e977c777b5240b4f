#pragma once
// The two text checks that transcript clean-up, meeting lines and the history
// share: whether a text holds anything a reader could read, and the form in which
// phrases are compared.
#include <string>
#include <string_view>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"

namespace cervello {

// True at the first letter, mark or decimal digit; false for the empty text.
inline bool contieneLettereOCifre(std::string_view testo) { return Allucinazioni::haTesto(testo); }
inline bool senzaLettereOCifre(std::string_view testo) { return !contieneLettereOCifre(testo); }
// Lower case, typographic apostrophes straightened, punctuation and symbols
// (but the apostrophe) made blanks, single blanks between words.
inline std::string normalizzaFrase(std::string_view frase) { return Allucinazioni::normalizzaFrase(frase); }

}  // namespace cervello
