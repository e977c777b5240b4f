#pragma once
// A 16 kHz mono 16-bit PCM WAV file of the given samples, for tests that hand the
// app or a recogniser a recording.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prova_wav {

inline void scriviWavPcm16(const std::filesystem::path& p, const std::vector<std::int16_t>& x) {
  const auto n = static_cast<std::uint32_t>(x.size());
  std::string b = "RIFF";
  auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  u32(36 + n * 2);
  b += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(16000), u32(32000), u16(2), u16(16);
  b += "data";
  u32(n * 2);
  for (std::int16_t v : x) u16(static_cast<std::uint16_t>(v));
  std::ofstream(p, std::ios::binary) << b;
}

}  // namespace prova_wav
