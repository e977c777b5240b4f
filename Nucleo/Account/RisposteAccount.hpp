#pragma once
// The readers of the product API server's replies, apart from the transport so
// that they can be fuzzed alone: the "data" envelope, the token exchanges and
// the error body. Each reads through Json::analizza (bounded depth and size).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace nucleo::RisposteAccount {

// The "data" member of {"data": …} (null stays null); any other text throws
// fondamenta::ErroreJson.
nlohmann::json dati(std::string_view corpo);

struct Token {
  std::string accesso;
  std::optional<std::string> refresh;  // read only when asked for
  double scadeTraSecondi = 0;
};
// {"data": {"accesso", "refresh" (with `conRefresh`), "scadeTraSecondi"}}; a
// missing or mistyped member throws fondamenta::ErroreJson naming it.
Token token(std::string_view corpo, bool conRefresh);

struct Errore {
  std::optional<std::string> codice;
  std::optional<std::string> messaggio;
};
// {"error": {"codice", "messaggio"}}, both optional; an unreadable body or
// member reads as neither. Never throws.
Errore errore(std::string_view corpo);

}  // namespace nucleo::RisposteAccount
