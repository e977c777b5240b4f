#pragma once
// One history entry as a JSON value (the trash keeps deleted dictations so):
// every field under its own name, dates ISO 8601, optionals omitted when absent.
#include <nlohmann/json_fwd.hpp>

#include "Nucleo/Storico/VoceStorico.hpp"

namespace nucleo {

void to_json(nlohmann::json& j, const VoceStorico& v);
// Throws fondamenta::ErroreJson on any other shape.
void from_json(const nlohmann::json& j, VoceStorico& v);

}  // namespace nucleo
