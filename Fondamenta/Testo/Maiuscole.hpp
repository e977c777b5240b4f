#pragma once
// Full Unicode case mapping, root locale (never the process locale: no
// Turkish dotless i under tr_TR). ß -> SS; final sigma applies.
#include <string>
#include <string_view>

namespace fondamenta::testo {

std::string maiuscolo(std::string_view testo);
std::string minuscolo(std::string_view testo);

// The first character mapped in full (its length may change), the rest kept.
// Not title case: "ǆa" -> "Ǆa", "ßa" -> "SSa".
std::string primaMaiuscola(std::string_view testo);
std::string primaMinuscola(std::string_view testo);

}  // namespace fondamenta::testo
