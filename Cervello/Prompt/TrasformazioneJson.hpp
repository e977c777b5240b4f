#pragma once
// One transform as "trasformazioni.json" writes it, for those who keep it alone.
#include <nlohmann/json_fwd.hpp>

#include "Cervello/Prompt/Trasformazioni.hpp"

namespace cervello {

void to_json(nlohmann::json& j, const Trasformazione& t);
// Throws fondamenta::ErroreJson on any other shape.
void from_json(const nlohmann::json& j, Trasformazione& t);

}  // namespace cervello
