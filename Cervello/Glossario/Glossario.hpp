#pragma once
// The glossary's prompt for a speech engine: the terms found in the dictation
// context, the project's terms and the terms marked for prompts, as one phrase
// within a character limit.
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::Glossario {

// "Parliamo di a, b e c." / "We're talking about a, b and c."; "" for no terms.
std::string fraseTermini(const std::vector<std::string>& termini, LinguaDettatura lingua);

// The longest phrase of the chosen terms (in order, without repeats by comparison
// key) within `limite` user-perceived characters; "" when nothing fits. Pure.
std::string promptPerTrascrizione(const std::vector<VoceGlossario>& glossario,
                                  const std::optional<ContestoDettatura>& contesto, int limite);

}  // namespace cervello::Glossario
