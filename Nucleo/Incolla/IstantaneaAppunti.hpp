#pragma once
// What the user had on the clipboard, kept to be put back after a paste.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nucleo {

struct IstantaneaAppunti {
  struct Elemento {
    // (type name, raw data), in the item's own order.
    std::vector<std::pair<std::string, std::string>> tipi;
    bool operator==(const Elemento&) const = default;
  };
  std::vector<Elemento> elementi;
  std::int64_t byte = 0;
  // No type was left out for being promised, too large or unanswered.
  bool completa = true;

  bool vuota() const { return elementi.empty(); }
  bool operator==(const IstantaneaAppunti&) const = default;
};

}  // namespace nucleo
