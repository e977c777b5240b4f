#pragma once
// The one check of every provider reply: a success gives the body, anything else
// a formatter error carrying a short, cleaned excerpt of what the server said.
#include <optional>
#include <string>

namespace cervello::RispostaHTTP {

inline constexpr std::size_t kEstratto429 = 4000;
inline constexpr std::size_t kEstratto = 300;

// The body for 200…299; otherwise throws ErroreFormattatore: `limite` for 429
// (with the Retry-After text when given), `http` for every other status.
std::string verifica(int stato, const std::optional<std::string>& riprovaFra, std::string corpo);

// The leading `limite` bytes of a body as one cleaned line.
std::string estratto(std::string_view corpo, std::size_t limite);

}  // namespace cervello::RispostaHTTP
