#include "Fondamenta/Testo/Utf8.hpp"
#include "Nucleo/Account/CustodeToken.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace nucleo {

std::optional<std::string> PortachiaviAccount::leggi() {
  try {
    // Never asks to unlock: a locked keyring reads as signed out until it opens.
    auto t = piattaforma::portachiavi().leggi(servizio_, account_, false);
    if (!t || !fondamenta::testo::eUtf8Valido(*t)) return std::nullopt;
    return t;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void PortachiaviAccount::scrivi(const std::optional<std::string>& token) {
  auto& p = piattaforma::portachiavi();
  try {
    p.cancella(servizio_, account_);
  } catch (const std::exception&) {
  }
  if (!token) return;
  try {
    p.salva(servizio_, account_, *token);
  } catch (const std::exception&) {
  }
}

}  // namespace nucleo
