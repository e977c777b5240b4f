#pragma once
// The dictation key choice; raw values equal the case names.
#include <optional>
#include <string>
#include <string_view>

namespace nucleo {

enum class SceltaTasto { fn, comandoDestro, controlloOpzione };

std::string_view nome(SceltaTasto);
std::optional<SceltaTasto> sceltaTastoDa(std::string_view grezzo);
// The long display text: "Fn (🌐)" everywhere, the others localised.
std::string descrizione(SceltaTasto);

}  // namespace nucleo
