#pragma once
// The coding assistant's chat field as the integration reads it.
#include <optional>
#include <string>
#include <vector>

namespace nucleo::ClaudeCode {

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

}  // namespace nucleo::ClaudeCode
