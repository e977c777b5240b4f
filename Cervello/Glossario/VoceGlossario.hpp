#pragma once
// One glossary entry: a term as it must be written, the forms heard for it,
// where it came from, and whether it is named in every prompt.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

struct VoceGlossario {
  std::string termine;
  std::vector<std::string> varianti;
  std::string categoria;
  std::string fonte;
  bool nelPrompt = false;
  std::optional<std::vector<std::string>> variantiConMaiuscola;

  // The `fonte` of entries made from learnt corrections.
  static constexpr const char* appreso = "appreso";

  // Strings compare canonically (NFC), lists element by element; an absent
  // variantiConMaiuscola differs from an empty one.
  bool operator==(const VoceGlossario& o) const;
};

// JSON: the first five keys required, "variantiConMaiuscola" optional (null reads
// as absent) and left out when absent.
void to_json(nlohmann::json& j, const VoceGlossario& v);
void to_json(nlohmann::ordered_json& j, const VoceGlossario& v);
void from_json(const nlohmann::json& j, VoceGlossario& v);
void from_json(const nlohmann::ordered_json& j, VoceGlossario& v);

}  // namespace cervello

template <>
struct std::hash<cervello::VoceGlossario> {
  std::size_t operator()(const cervello::VoceGlossario& v) const noexcept;
};
