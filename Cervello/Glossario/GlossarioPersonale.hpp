#pragma once
// The personal glossary as values: its file form (a bare JSON array of entries),
// the entry built from what the user typed, and the merge of two lists in which
// the earlier list keeps each term's written form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::GlossarioPersonale {

// Pretty printed, keys sorted, slashes as they are.
std::string codifica(const std::vector<VoceGlossario>& voci);
// A JSON array of entries, every element complete; throws ErroreDecodifica.
std::vector<VoceGlossario> decodifica(std::string_view dati);

// The trimmed term with the comma-separated variants that are not blank and do
// not read as the term itself; none for a blank term. "personale"/"manuale".
std::optional<VoceGlossario> voce(std::string_view termine, std::string_view varianti, bool nelPrompt);

// `base` with `nuove` folded in by the key of the term: a known key adds the new
// variants to the first base entry of that key and may switch nelPrompt on; an
// unknown key is appended; a term with an empty key is dropped.
std::vector<VoceGlossario> unisci(std::vector<VoceGlossario> base, const std::vector<VoceGlossario>& nuove);

}  // namespace cervello::GlossarioPersonale
