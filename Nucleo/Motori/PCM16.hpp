#pragma once
// The one conversion between 16 kHz single-precision samples and 16-bit
// little-endian PCM bytes (no header), used by the speech service protocol and by
// every file and archive that stores audio that way.
#include <string>
#include <string_view>
#include <vector>

namespace nucleo {

// Each sample × 32768, rounded half away from zero, clamped to −32768…32767; NaN and
// infinities become 0. Two bytes per sample.
std::string campioniInPCM16(const std::vector<float>& campioni);
// Each signed 16-bit value × 2^−15; an odd last byte is ignored.
std::vector<float> pcm16InCampioni(std::string_view byte);

}  // namespace nucleo
