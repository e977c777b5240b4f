#pragma once
// How the delivery of a dictation ended. The raw values are stored with every
// history entry, so they are a persisted format.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace nucleo {

enum class EsitoIncolla { incollato, soloCopiato, nonIncollato };

std::string_view nome(EsitoIncolla);
// Nothing for any other raw value.
std::optional<EsitoIncolla> esitoIncollaDa(std::string_view grezzo);

void to_json(nlohmann::json&, EsitoIncolla);
// Throws fondamenta::Errore for an unknown raw value.
void from_json(const nlohmann::json&, EsitoIncolla&);

}  // namespace nucleo
