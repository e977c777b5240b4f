#include "Fondamenta/DettoAlCambio.hpp"

namespace fondamenta {

bool DettoAlCambio::nuovo(std::string_view chiave, std::string_view messaggio) {
  std::lock_guard l(m_);
  auto it = detti_.find(chiave);
  if (it == detti_.end()) {
    detti_.emplace(std::string(chiave), std::string(messaggio));
    return true;
  }
  if (it->second == messaggio) return false;
  it->second = std::string(messaggio);
  return true;
}

void DettoAlCambio::finito(std::string_view chiave) {
  std::lock_guard l(m_);
  if (auto it = detti_.find(chiave); it != detti_.end()) detti_.erase(it);
}

}  // namespace fondamenta
