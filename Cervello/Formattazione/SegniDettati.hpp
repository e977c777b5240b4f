#pragma once
// The marks the user dictated in the punctuation mode.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

struct SegniDettati {
  std::vector<std::string> segni;          // each mark text written for a dictated mark, in order
  bool puntoFinale = false;                // the dictation ends with a dictated mark that is not white space
  std::optional<std::string> aCapoFinale;  // the line feeds that end the text

  // The empty value: outside the punctuation mode, and for snippets.
  static const SegniDettati& nessuno();

  bool operator==(const SegniDettati&) const = default;
};

// JSON {"segni","puntoFinale","aCapoFinale"}: the last only when present; every key
// optional when reading.
void to_json(nlohmann::json& j, const SegniDettati& s);
void to_json(nlohmann::ordered_json& j, const SegniDettati& s);
void from_json(const nlohmann::json& j, SegniDettati& s);
void from_json(const nlohmann::ordered_json& j, SegniDettati& s);

}  // namespace cervello

template <>
struct std::hash<cervello::SegniDettati> {
  std::size_t operator()(const cervello::SegniDettati& s) const noexcept;
};
