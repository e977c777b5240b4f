#pragma once
// One personal report template as "riassunti/modelli.json" keeps it, for those who keep it alone.
#include <nlohmann/json_fwd.hpp>

#include "Cervello/Riunioni/ModelloPersonale.hpp"

namespace cervello {

void to_json(nlohmann::json& j, const ModelloPersonale& m);
// Throws on any other shape.
void from_json(const nlohmann::json& j, ModelloPersonale& m);

}  // namespace cervello
