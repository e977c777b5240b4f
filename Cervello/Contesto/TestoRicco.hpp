#pragma once
// What the inserter pastes: the plain text, optionally its HTML form, and whether
// Return is pressed after the paste.
#include <optional>
#include <string>

namespace cervello {

struct DaIncollare {
  std::string testo;
  std::optional<std::string> html;
  bool poiInvio = false;
  bool operator==(const DaIncollare&) const = default;
};

}  // namespace cervello
