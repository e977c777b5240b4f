/*
 * Reads the JSON bodies of the server's replies into values. The readers for successful replies
 * throw on a wrong shape, while the error reader turns any trouble into an empty result, so that a
 * broken error body cannot hide the status it came with.
 */
#include "Nucleo/Account/RisposteAccount.hpp"

#include "Fondamenta/Json.hpp"

namespace nucleo::RisposteAccount {

using fondamenta::Json;

nlohmann::json dati(std::string_view corpo) {
  auto busta = Json::analizza(corpo);
  if (!busta.is_object() || !busta.contains("data")) throw fondamenta::ErroreJson("Manca il campo «data».");
  return std::move(busta["data"]);
}

Token token(std::string_view corpo, bool conRefresh) {
  const auto d = Json::campo<nlohmann::json>(Json::analizza(corpo), "data");
  Token t;
  t.accesso = Json::campo<std::string>(d, "accesso");
  if (conRefresh) t.refresh = Json::campo<std::string>(d, "refresh");
  t.scadeTraSecondi = Json::campo<double>(d, "scadeTraSecondi");
  return t;
}

Errore errore(std::string_view corpo) {
  try {
    auto j = Json::analizza(corpo);
    if (!j.is_object()) return {};
    auto e = Json::opzionale<nlohmann::json>(j, "error");
    if (!e || !e->is_object()) return {};
    auto c = Json::opzionale<std::string>(*e, "codice");
    auto m = Json::opzionale<std::string>(*e, "messaggio");
    // Both members are returned together: if reading either of them throws, the result carries
    // neither.
    return {std::move(c), std::move(m)};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace nucleo::RisposteAccount
