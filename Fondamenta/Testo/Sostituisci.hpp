#pragma once
// Plain replacement of a fixed piece of text, byte for byte.
#include <string>
#include <string_view>

namespace fondamenta::testo {

// Every occurrence of `da` replaced by `a`, left to right; what was put in is
// not searched again.
void sostituisciTutti(std::string& testo, std::string_view da, std::string_view a);

}  // namespace fondamenta::testo
