#pragma once
// How many keys the user has pressed since a correction watch began, and when the last one.
#include <cstdint>
#include <optional>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

struct Battute {
  std::int64_t conteggio = 0;
  std::optional<fondamenta::Istante> ultima;  // continuous clock; none before the first key
  bool operator==(const Battute&) const = default;
};

}  // namespace nucleo
