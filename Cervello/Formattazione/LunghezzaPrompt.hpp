/*
 * Declares a three-value setting with its value list, text names and JSON conversions, the same
 * shape as the sibling enums.
 */
#pragma once
// The length asked for when a dictation becomes a prompt for another assistant.
#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

// Only a declaration: a type without its own specialisation compiles here but fails at link time.
template <class E>
std::optional<E> da(std::string_view nome);

enum class LunghezzaPrompt { adatta, compatto, esteso };

// Kept by hand: a new enumerator needs an entry and a larger size.
inline constexpr std::array<LunghezzaPrompt, 3> tutteLunghezzePrompt{LunghezzaPrompt::adatta, LunghezzaPrompt::compatto,
                                                                     LunghezzaPrompt::esteso};

std::string_view nome(LunghezzaPrompt l);
template <>
std::optional<LunghezzaPrompt> da<LunghezzaPrompt>(std::string_view nome);

void to_json(nlohmann::json& j, LunghezzaPrompt l);
void to_json(nlohmann::ordered_json& j, LunghezzaPrompt l);
void from_json(const nlohmann::json& j, LunghezzaPrompt& l);
void from_json(const nlohmann::ordered_json& j, LunghezzaPrompt& l);

}  // namespace cervello
