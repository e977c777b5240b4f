#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding).
#include <optional>
#include <string>
#include <string_view>

namespace fondamenta {

std::string base64(std::string_view dati);
// None when the text is not padded Base64 of the standard alphabet.
std::optional<std::string> daBase64(std::string_view testo);

}  // namespace fondamenta
