#pragma once
// Glossary casing: every whole-word occurrence of a glossary term, in any case
// and with any white space between its words, written as the glossary writes it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Regole {

struct IndiceTermini {
  std::vector<std::string> termini;                        // as given; the cache key
  std::unordered_map<std::string, std::string> perChiave;  // lower case, single spaces -> first term
  std::optional<fondamenta::testo::Schema> espressione;    // guarded alternation, case-insensitive
};

std::string applicaGlossario(std::string_view testo, const std::vector<VoceGlossario>& glossario);

// From the one-slot cache when the list is the same (byte for byte, in order).
std::shared_ptr<const IndiceTermini> indiceTermini(const std::vector<std::string>& termini);
IndiceTermini creaIndiceTermini(const std::vector<std::string>& termini);

}  // namespace cervello::Regole
