#pragma once
// The product server as the hub's pages see it: one authorised call that gives
// the reply envelope's "data" member (null included) or throws, and whether a
// user is signed in, with the notice of its change.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class AccountApp;
}

namespace velanto {

struct ServerHub {
  std::function<fondamenta::Compito<nlohmann::json>(std::string metodo, std::string percorso,
                                                    std::optional<nlohmann::json> corpo)>
      chiama;
  std::function<bool()> collegato;
  std::function<std::optional<std::string>()> nome;  // the profile's first name, once known
  std::function<void()> accedi;                      // starts the browser sign-in
  std::function<std::string()> errore;               // why the last sign-in failed, else empty
  // Announces account changes (any field); none: the state is read only when asked.
  fondamenta::OggettoOsservabile* annunci = nullptr;

  // The signed-in account's service.
  static ServerHub di(const std::shared_ptr<nucleo::AccountApp>& account);
};

}  // namespace velanto
