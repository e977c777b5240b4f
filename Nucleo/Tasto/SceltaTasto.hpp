#pragma once
// The dictation key choice; raw values equal the case names. The stored values
// are those of the original design; on a PC keyboard each is served by the key in
// the same place: `fn` by the right Control alone, `comandoDestro` by the right
// Alt (Alt Gr) alone, `controlloOpzione` by Control and Alt held together.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace nucleo {

enum class SceltaTasto { fn, comandoDestro, controlloOpzione };

// Menu order.
inline constexpr std::array<SceltaTasto, 3> elencoScelteTasto{SceltaTasto::fn, SceltaTasto::comandoDestro,
                                                              SceltaTasto::controlloOpzione};

std::string_view nome(SceltaTasto);
std::optional<SceltaTasto> sceltaTastoDa(std::string_view grezzo);
// The short label naming the physical key: "Ctrl destro", "Alt Gr", "Ctrl+Alt".
std::string etichetta(SceltaTasto);
// The long display text: the key and how it is held.
std::string descrizione(SceltaTasto);

void to_json(nlohmann::json&, SceltaTasto);
// Throws fondamenta::Errore for an unknown raw value.
void from_json(const nlohmann::json&, SceltaTasto&);

}  // namespace nucleo
