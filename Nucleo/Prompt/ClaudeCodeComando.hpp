#pragma once
// The coding assistant's integration as a prompt dictation uses it: whether the
// focused field takes the skill command, and the command pasted there.
#include <string>
#include <string_view>

#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Nucleo/Prompt/ClaudeCode.hpp"

namespace nucleo::ClaudeCode {

// The skill command as the settings show it; every pasted command starts with it and a blank.
inline constexpr std::string_view comandoSkill = "/velanto-prompt";

// True for the assistant's empty message input in a code editor, or for a
// terminal window that runs the assistant (not a plain shell).
bool accettaComando(const Campo& campo);

// "/velanto-prompt <length> <request on one line>": the request's words joined by single blanks.
std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza);

}  // namespace nucleo::ClaudeCode
