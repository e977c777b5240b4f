#pragma once
#include <string_view>

namespace sonetrakit {

// "▁" (U+2581): a vocabulary piece that begins with it starts a word.
inline constexpr std::string_view ctcWordMarker = "\xE2\x96\x81";

}  // namespace sonetrakit
