#pragma once
// Removing a team item on the accounts server, shared by the views that list them.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace velanto {

using ChiamataAccount = std::function<fondamenta::Compito<nlohmann::json>(std::string metodo, std::string percorso,
                                                                          std::optional<nlohmann::json> corpo)>;

// Deletes `percorso` on the server (when there is a server to call), then reloads
// the view's list on the main thread while the view lives. A failed deletion is not
// shown: the reload shows the server's list and the trash keeps its copy.
fondamenta::Compito<> togliDalServerERicarica(ChiamataAccount chiamata, std::string percorso,
                                              std::weak_ptr<bool> vivo,
                                              std::function<fondamenta::Compito<>()> ricarica);

}  // namespace velanto
