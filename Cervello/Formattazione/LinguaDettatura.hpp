#pragma once
// The dictation language.
#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

template <class E>
std::optional<E> da(std::string_view nome);

enum class LinguaDettatura { it, en };

inline constexpr std::array<LinguaDettatura, 2> tutteLingueDettatura{LinguaDettatura::it, LinguaDettatura::en};

// "it", "en".
std::string_view nome(LinguaDettatura l);
// "it_IT", "en_US": the locale the speech engines use.
std::string_view locale(LinguaDettatura l);
template <>
std::optional<LinguaDettatura> da<LinguaDettatura>(std::string_view nome);

// JSON: the raw text; any other text is a decoding error.
void to_json(nlohmann::json& j, LinguaDettatura l);
void to_json(nlohmann::ordered_json& j, LinguaDettatura l);
void from_json(const nlohmann::json& j, LinguaDettatura& l);
void from_json(const nlohmann::ordered_json& j, LinguaDettatura& l);

}  // namespace cervello
