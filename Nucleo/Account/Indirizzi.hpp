#pragma once
// The small pieces of URL handling the account needs: a path appended to a
// base address, query values encoded and read back, a callback's scheme and host.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nucleo::Indirizzi {

// `base` without its query and fragment, then exactly one "/" and `percorso`
// (its leading slashes dropped).
std::string conPercorso(std::string_view base, std::string_view percorso);
// Percent-encoding of a query value: only RFC 3986's unreserved characters stay.
std::string codifica(std::string_view valore);
// The query items in order; an item without "=" has no value. Percent escapes
// are decoded; "+" stays as it is.
std::vector<std::pair<std::string, std::optional<std::string>>> elementiQuery(std::string_view url);
// The scheme as written ("velanto"); nothing when the text has none.
std::optional<std::string> schema(std::string_view url);
// The host in its percent-encoded form; nothing when the URL has no authority.
std::optional<std::string> host(std::string_view url);

}  // namespace nucleo::Indirizzi
