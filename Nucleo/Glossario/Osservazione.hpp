#pragma once
// Applications whose text is never read or watched.
#include <string>
#include <unordered_set>

namespace nucleo::Osservazione {

// Bundle identifiers and process names; membership is an exact comparison.
const std::unordered_set<std::string>& appEscluse();

}  // namespace nucleo::Osservazione
