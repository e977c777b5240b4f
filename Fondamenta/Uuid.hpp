#pragma once
// Random (version 4) UUIDs. Text is always written upper-case and read in either case.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fondamenta {

class Uuid {
 public:
  Uuid() = default;  // all zeros
  explicit Uuid(const std::array<std::uint8_t, 16>& byte) : byte_(byte) {}

  static Uuid casuale();
  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in any case; anything else is nullopt.
  static std::optional<Uuid> da(std::string_view testo);

  std::string testo() const;
  const std::array<std::uint8_t, 16>& byte() const { return byte_; }

  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<std::uint8_t, 16> byte_{};
};

// JSON: the upper-case text; reading anything else throws fondamenta::Errore.
void to_json(nlohmann::json&, const Uuid&);
void from_json(const nlohmann::json&, Uuid&);

}  // namespace fondamenta

template <>
struct std::hash<fondamenta::Uuid> {
  std::size_t operator()(const fondamenta::Uuid& u) const noexcept;
};
