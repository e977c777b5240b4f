#pragma once
// The savable states of the live analysis keep every float as its 32-bit bit
// pattern, so that a restored state repeats the same decisions exactly.
#include <bit>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace cervello::statoInBit {

inline std::vector<std::uint32_t> bit(const std::vector<float>& v) {
  std::vector<std::uint32_t> u;
  u.reserve(v.size());
  for (float x : v) u.push_back(std::bit_cast<std::uint32_t>(x));
  return u;
}

// A JSON array of unsigned 32-bit integers; anything else throws `Errore`.
template <class Errore>
std::vector<std::uint32_t> lista(const nlohmann::json& j) {
  if (!j.is_array()) throw Errore();
  std::vector<std::uint32_t> u;
  for (const auto& x : j) {
    if (!x.is_number_unsigned() || x.get<std::uint64_t>() > UINT32_MAX) throw Errore();
    u.push_back(static_cast<std::uint32_t>(x.get<std::uint64_t>()));
  }
  return u;
}

}  // namespace cervello::statoInBit
