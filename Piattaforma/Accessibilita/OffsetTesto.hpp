#pragma once
// Offsets counted in code points (what AT-SPI counts) turned into UTF-16 units
// (what the context logic counts) and back, over the text they refer to.
#include <cstdint>
#include <string_view>

namespace piattaforma::offset {

// UTF-16 units of the first `punti` code points of the text (clamped to its end).
std::int64_t unitaDaPunti(std::string_view utf8, std::int64_t punti);
// Code points that make up the first `unita` UTF-16 units; an offset that falls
// inside a surrogate pair counts the whole character when `perEccesso` is true
// and leaves it out otherwise. Clamped to the text.
std::int64_t puntiDaUnita(std::string_view utf8, std::int64_t unita, bool perEccesso);
// Byte offset of the first `punti` code points (clamped).
std::size_t byteDaPunti(std::string_view utf8, std::int64_t punti);

}  // namespace piattaforma::offset
