#pragma once
// The items of a meeting's folder menu, shared by the meetings list and the
// meeting page: [{id, nome, abilitata}], "Nessuna cartella" (empty id) first,
// then the folders in the library's order; where the meeting is now is disabled.
#include <optional>
#include <vector>

#include <QVariantList>

#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Fondamenta/Uuid.hpp"

namespace velanto {

QVariantList vociCartella(const std::vector<cervello::CartellaRiunioni>& cartelle,
                          const std::optional<fondamenta::Uuid>& dove);

}  // namespace velanto
