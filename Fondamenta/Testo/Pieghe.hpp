#pragma once
// The folds used for comparisons and keys, kept apart, and canonical (NFC) keys.
// The flowing text is never normalised: only keys and probes are.
#include <string>
#include <string_view>

namespace fondamenta::testo {

// Case-, diacritic- and width-insensitive form: full case fold (ß -> ss,
// ﬁ -> fi) -> NFD -> drop Mn -> wide/narrow forms to their plain form -> NFC.
// No compatibility folding: ², ½, ™ stay; ø, ł, đ stay; ’ stays.
std::string piegaCompleta(std::string_view testo);

// The lighter fold for names and keys: full lower case (root; ß stays) ->
// NFD -> drop Mn -> NFC.
std::string piega(std::string_view testo);

// NFD -> drop Mn -> NFC, case kept: "Perché" -> "Perche".
std::string senzaDiacritici(std::string_view testo);

// NFC form (ASCII and already-NFC text returned as is).
std::string chiaveNFC(std::string_view testo);
bool eNFC(std::string_view testo);
// Compatibility composition (NFKC): "ﬁ" -> "fi", "²" -> "2", full-width
// letters to plain ones. For tokenizers, never for text shown to the user.
std::string formaNFKC(std::string_view testo);
// Canonical equality: equal NFC forms.
bool ugualiCanonici(std::string_view a, std::string_view b);

}  // namespace fondamenta::testo
