#pragma once
// The glossary's prompt for a speech engine: the terms found in the dictation
// context, the project's terms and the terms marked for prompts, as one phrase
// within a character limit.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::Glossario {

// The built-in list and the optional local file: JSON arrays of entries, each
// with an optional integer "ordine" beside the entry's keys. Entries with an
// "ordine" come first in ascending order, the others after them in file order,
// built-in before local. Throws ErroreDecodifica for either document.
std::vector<VoceGlossario> decodifica(std::string_view base, const std::optional<std::string>& locale);

// "Parliamo di a, b e c." / "We're talking about a, b and c."; "" for no terms.
std::string fraseTermini(const std::vector<std::string>& termini, LinguaDettatura lingua);

// The longest phrase of the chosen terms (in order, without repeats by comparison
// key) within `limite` user-perceived characters; "" when nothing fits. Pure.
std::string promptPerTrascrizione(const std::vector<VoceGlossario>& glossario,
                                  const std::optional<ContestoDettatura>& contesto, int limite);

// The base and local glossaries with the learnt pairs folded in. Only the base
// and local documents can fail: a learnt document that does not decode is ignored.
std::vector<VoceGlossario> decodificaConAppreso(std::string_view base, const std::optional<std::string>& locale,
                                                const std::optional<std::string>& appreso);

}  // namespace cervello::Glossario
