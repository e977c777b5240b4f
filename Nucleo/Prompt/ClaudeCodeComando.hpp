#pragma once
// The coding assistant's integration: the skill command pasted into its empty
// chat field (or a terminal running it) instead of a written prompt, the plugin
// install link, and the skill file's text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Nucleo/Prompt/ClaudeCode.hpp"

namespace nucleo::ClaudeCode {

inline constexpr std::string_view comandoSkill = "/velanto-prompt";
inline constexpr std::string_view marketplace = "morvalesolutionssrl/velanto-skill";
// "vscode://anthropic.claude-code/install-plugin?plugin=velanto&marketplace=…", slash unescaped.
const std::string& indirizzoPlugin();

// The field is the assistant's empty chat field, or a terminal window running it.
bool accettaComando(const Campo& campo);
// "/velanto-prompt <length> <request on one line>".
std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza);
// The app's prompt destination is a coding agent, terminals included.
bool appAgente(const std::optional<std::string>& bundleID, const std::optional<std::string>& titoloFinestra);
// The "extensionid" query value of the innermost address that has one, lower-cased.
std::optional<std::string> estensione(const std::vector<std::string>& indirizzi);

}  // namespace nucleo::ClaudeCode

namespace nucleo::SkillClaudeCode {

inline constexpr std::string_view nome = "velanto-prompt";
inline constexpr std::string_view plugin = "velanto";
inline constexpr std::string_view marketplace = "velanto-skill";
inline constexpr std::string_view percorso = "integrazioni/claude-code/plugins/velanto/skills/velanto-prompt/SKILL.md";

// As ClaudeCode::comando, keeping the request's line breaks.
std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza);
// The whole skill file, ending with a line feed.
std::string testo();
// Writes the skill file at `percorso` inside `radice` (the user's home when
// absent), atomically; returns where. Throws on a folder or write failure.
std::filesystem::path scrivi(const std::optional<std::filesystem::path>& radice = std::nullopt);

}  // namespace nucleo::SkillClaudeCode
