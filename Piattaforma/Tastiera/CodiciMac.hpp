#pragma once
// The key codes the core reasons in are the positions of the Apple extended
// keyboard (A is 0, Space 49, Escape 53): the key logic and its tables stay in
// those terms. This fixed table maps them to and from Linux evdev codes; an X
// key code is the evdev code plus 8. Keys without a position in the table get a
// code of their own above 0x100, so distinct keys stay distinct.
#include <cstdint>
#include <optional>

namespace piattaforma {

inline constexpr std::uint16_t kCodiceFuoriTabella = 0x100;

// The evdev code of a position, when the table has it.
std::optional<std::uint16_t> evdevDaMac(std::uint16_t codiceMac);
// The position of an evdev code; codes outside the table become 0x100 + evdev.
std::uint16_t macDaEvdev(std::uint16_t evdev);

inline std::optional<std::uint8_t> codiceXDaMac(std::uint16_t codiceMac) {
  auto e = evdevDaMac(codiceMac);
  if (!e || *e + 8 > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*e + 8);
}
inline std::uint16_t macDaCodiceX(std::uint8_t codiceX) {
  return codiceX < 8 ? static_cast<std::uint16_t>(kCodiceFuoriTabella + codiceX) : macDaEvdev(codiceX - 8);
}

}  // namespace piattaforma
