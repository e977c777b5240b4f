#pragma once
// The coding assistant's chat field as the integration reads it, the test that
// it is the assistant's empty message input, and the skill command pasted there.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/LunghezzaPrompt.hpp"

namespace nucleo::ClaudeCode {

// The skill command as the settings show it; every pasted command starts with it and a blank.
inline constexpr std::string_view comandoSkill = "/velanto-prompt";

struct Campo {
  std::optional<std::string> bundleID;
  std::optional<std::string> titoloFinestra;
  std::optional<std::string> ruolo;
  std::optional<std::string> descrizione;
  std::optional<std::string> titolo;
  std::vector<std::string> indirizzi;
  std::optional<std::string> testoPrima;
  std::optional<std::string> testoDopo;
  std::optional<int> caratteri;
  bool operator==(const Campo&) const = default;
};

// True for the assistant's empty message input in a code editor, or for a
// terminal window that runs the assistant (not a plain shell).
bool campoDiClaudeCode(const Campo& campo);

// The skill command: the prefix, the length word, a blank and the request's
// words joined by single blanks.
std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza);

}  // namespace nucleo::ClaudeCode
