#pragma once
// What the user had on the clipboard, kept to be put back after a paste.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nucleo {

struct IstantaneaAppunti {
  struct Elemento {
    // (type name, raw data), in the item's own order.
    std::vector<std::pair<std::string, std::string>> tipi;
    // (type name, kept type): names under which the item offered the data of a
    // kept type again (one text under several names), read once, put back under each.
    std::vector<std::pair<std::string, std::string>> ripetuti;
    bool operator==(const Elemento&) const = default;
  };
  std::vector<Elemento> elementi;
  std::int64_t byte = 0;
  // No type was left out for being promised, too large or unanswered.
  bool completa = true;
  // Types were left out for being larger than anything kept can be: `tetto`
  // bytes, the limit of who kept the rest (the program or a keeper).
  bool troppoGrande = false;
  std::size_t tetto = 0;
  // Types were left out for their owner not giving them (silent, gone mid-transfer).
  bool nonDati = false;
  // A keeper of the platform's holds the items (`elementi` is empty then): its
  // number, to have them put back (Lavagna::custodisci).
  std::optional<std::uint64_t> custodia;

  bool vuota() const { return elementi.empty() && !custodia; }
  bool operator==(const IstantaneaAppunti&) const = default;
};

}  // namespace nucleo
