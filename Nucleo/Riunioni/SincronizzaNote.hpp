#pragma once
// A finished meeting kept on the product's server as a note: the body built from
// the meeting record and the four note requests, each through the account
// service so that it carries the account's authorisation. Stateless: what to
// keep of an answer, and when to send, is the controller's.
#include <memory>
#include <optional>
#include <string>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

class ServizioAccount;

namespace SincronizzaNote {

// The server's record of an uploaded note.
struct Caricata {
  std::string id;
  std::optional<std::string> link;
  std::string condivisione;  // "team" or "privata"
  bool operator==(const Caricata&) const = default;
};

// The JSON body of an upload; fails only when a number cannot be written.
std::string corpo(const cervello::Riunione& r);

// POST /v1/note with the whole meeting.
fondamenta::Compito<Caricata> carica(cervello::Riunione r, std::shared_ptr<ServizioAccount> account);
// PATCH /v1/note/<id> with the sharing.
fondamenta::Compito<void> condividi(std::string id, cervello::Riunione::Condivisione condivisione,
                                    std::shared_ptr<ServizioAccount> account);
// The note's public link on (its address) or off (none).
fondamenta::Compito<std::optional<std::string>> link(std::string id, bool acceso,
                                                     std::shared_ptr<ServizioAccount> account);
// DELETE /v1/note/<id>.
fondamenta::Compito<void> elimina(std::string id, std::shared_ptr<ServizioAccount> account);

}  // namespace SincronizzaNote
}  // namespace nucleo
