#pragma once
// The names X programs offer one text under, and the text served under each.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace piattaforma::appunti_x11 {

inline constexpr const char* kTesto = "UTF8_STRING";
inline constexpr const char* kTestoMime = "text/plain;charset=utf-8";
inline constexpr const char* kHTML = "text/html";

// Whether the name says Latin-1 text (STRING), or compound text (COMPOUND_TEXT).
bool latino(std::string_view nome);
bool composto(std::string_view nome);

// The type `tipo` repeats in an item of `tipi`: the text in UTF-8 under its first
// name. Nothing for a type of its own.
std::optional<std::string> testoRipetuto(const std::string& tipo, const std::vector<std::string>& tipi);

// UTF-8 text in Latin-1: a character beyond it, or a byte that is no UTF-8, is "?".
std::string inLatino1(std::string_view s);

}  // namespace piattaforma::appunti_x11
