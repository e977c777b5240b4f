#pragma once
// The mode of one dictation: ordinary, a request for a prompt, or every
// punctuation mark spoken.
#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

template <class E>
std::optional<E> da(std::string_view nome);

enum class ModoDettatura { normale, prompt, punteggiatura };

inline constexpr std::array<ModoDettatura, 3> tuttiModiDettatura{ModoDettatura::normale, ModoDettatura::prompt,
                                                                 ModoDettatura::punteggiatura};

std::string_view nome(ModoDettatura m);
template <>
std::optional<ModoDettatura> da<ModoDettatura>(std::string_view nome);

void to_json(nlohmann::json& j, ModoDettatura m);
void to_json(nlohmann::ordered_json& j, ModoDettatura m);
void from_json(const nlohmann::json& j, ModoDettatura& m);
void from_json(const nlohmann::ordered_json& j, ModoDettatura& m);

}  // namespace cervello
