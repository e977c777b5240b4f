#pragma once
// UTF-8 text as X11's compound text (COMPOUND_TEXT), which older X programs
// read: every character kept, in the character sets the encoding switches
// between, through libX11's own converter, and in the encoding's UTF-8 segments
// where that converter would lose it.
#include <string>
#include <string_view>

namespace piattaforma::appunti_x11 {

// Nothing converts without an X display (none is reachable, or libX11 refused
// the text): the text then comes back in Latin-1, "?" for what it lacks.
std::string inTestoComposto(std::string_view utf8);

}  // namespace piattaforma::appunti_x11
