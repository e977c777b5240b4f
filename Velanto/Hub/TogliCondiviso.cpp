#include "Velanto/Hub/TogliCondiviso.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace velanto {

fondamenta::Compito<> togliDalServerERicarica(ChiamataAccount chiamata, std::string percorso,
                                              std::weak_ptr<bool> vivo,
                                              std::function<fondamenta::Compito<>()> ricarica) {
  try {
    if (chiamata) {
      auto c = chiamata("DELETE", percorso, std::nullopt);
      co_await std::move(c);
    }
  } catch (...) {
    // Not shown: the reload shows the server's list, the trash keeps its copy.
  }
  co_await fondamenta::passaA(fondamenta::principale());
  if (auto l = vivo.lock(); !l || !*l) co_return;
  auto c = ricarica();
  co_await std::move(c);
}

}  // namespace velanto
