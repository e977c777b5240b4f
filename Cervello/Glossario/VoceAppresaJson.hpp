#pragma once
// One learnt correction as "appreso.json" writes it, for those who keep it alone.
#include <nlohmann/json_fwd.hpp>

#include "Cervello/Glossario/GlossarioAppreso.hpp"

namespace cervello {

void to_json(nlohmann::json& j, const GlossarioAppreso::Voce& v);
// Throws ErroreDecodifica on any other shape.
void from_json(const nlohmann::json& j, GlossarioAppreso::Voce& v);

}  // namespace cervello
