#pragma once
// The candidates of a Gemini answer as both readers (formatting and long jobs)
// see them: every candidate decoded and type-checked, thought parts left out.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::Gemini {

inline constexpr std::string_view kFornitore = "Gemini";

struct Candidato {
  std::optional<std::string> fine;  // finishReason
  std::string testo;                // the texts of the parts that are not thoughts, joined
};

// The candidates in order (empty when absent). A `content` without "parts" is
// an empty candidate, or a decoding error when `partiRichieste`. Throws
// fondamenta::ErroreJson for members of the wrong type.
std::vector<Candidato> leggiCandidati(const nlohmann::json& risposta, bool partiRichieste);

}  // namespace cervello::Gemini
