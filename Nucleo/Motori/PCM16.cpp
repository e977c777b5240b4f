/*
 * Turns samples into bytes and back with explicit shifts, so the result does not depend on the
 * machine's byte order.
 */
#include "Nucleo/Motori/PCM16.hpp"

#include <cmath>
#include <cstdint>

namespace nucleo {

std::string campioniInPCM16(const std::vector<float>& campioni) {
  std::string fuori(campioni.size() * 2, '\0');
  for (std::size_t i = 0; i < campioni.size(); ++i) {
    float s = campioni[i];
    std::int32_t v = 0;
    if (std::isfinite(s)) {
      float scalato = std::round(s * 32768.0f);  // half away from zero
      // 1.0 scales to 32768 and is held at 32767, while −1.0 fits exactly as −32768. The bounds
      // are tested on the float because converting an out-of-range one to an integer is undefined.
      v = scalato >= 32767.0f ? 32767 : scalato < -32768.0f ? -32768 : static_cast<std::int32_t>(scalato);
    }
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    fuori[2 * i] = static_cast<char>(u & 0xff);
    fuori[2 * i + 1] = static_cast<char>(u >> 8);
  }
  return fuori;
}

std::vector<float> pcm16InCampioni(std::string_view byte) {
  std::vector<float> fuori(byte.size() / 2);
  for (std::size_t i = 0; i < fuori.size(); ++i) {
    // Without the unsigned step a low byte such as 0xFE would sign-extend and overwrite the high
    // byte.
    auto u = static_cast<std::uint16_t>(static_cast<unsigned char>(byte[2 * i]) |
                                        (static_cast<unsigned char>(byte[2 * i + 1]) << 8));
    fuori[i] = static_cast<float>(static_cast<std::int16_t>(u)) * (1.0f / 32768.0f);
  }
  return fuori;
}

}  // namespace nucleo
