/*
 * Keeps secrets in a map keyed by service and account, and locked pairs in a separate set, so a
 * mark can exist before its item and outlasts an overwrite. The mutex m_ guards all of this state,
 * and the scripted failure is checked before the items are touched.
 */
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"

namespace piattaforma {

// The caller must hold m_. A copy is thrown, so guasto_ stays set for the next call.
void PortachiaviMemoria::verifica() const {
  if (guasto_) throw *guasto_;
}

void PortachiaviMemoria::salva(const std::string& servizio, const std::string& account, const std::string& segreto) {
  bool chiede, annullata;
  {
    // The flags are copied and the lock released before the announcements, because their callback
    // may call back into this keychain and m_ is not recursive.
    std::lock_guard l(m_);
    chiede = chiede_;
    annullata = annullata_;
  }
  if (chiede) {
    annunciaRichiesta(true);
    annunciaRichiesta(false);
    if (annullata) throw ErroreSegreto(ErroreSegreto::kAnnullata, "richiesta del portachiavi annullata");
  }
  std::lock_guard l(m_);
  verifica();
  voci_[{servizio, account}] = segreto;
}

bool PortachiaviMemoria::cancella(const std::string& servizio, const std::string& account) {
  std::lock_guard l(m_);
  verifica();
  bloccate_.erase({servizio, account});
  return voci_.erase({servizio, account}) > 0;
}

std::optional<std::string> PortachiaviMemoria::leggi(const std::string& servizio, const std::string& account,
                                                     bool interattivo) {
  std::lock_guard l(m_);
  // Counted before verifica, so failing reads are included.
  ++letture_;
  verifica();
  auto it = voci_.find({servizio, account});
  if (it == voci_.end()) return std::nullopt;
  if (bloccate_.count({servizio, account}) && !interattivo) return std::nullopt;
  return it->second;
}

bool PortachiaviMemoria::esiste(const std::string& servizio, const std::string& account) {
  std::lock_guard l(m_);
  verifica();
  return voci_.count({servizio, account}) > 0;
}

void PortachiaviMemoria::blocca(const std::string& servizio, const std::string& account) {
  std::lock_guard l(m_);
  bloccate_.insert({servizio, account});
}

void PortachiaviMemoria::chiedePrimaDiSalvare(bool si, bool annullata) {
  std::lock_guard l(m_);
  chiede_ = si;
  annullata_ = annullata;
}

void PortachiaviMemoria::guasta(std::optional<ErroreSegreto> e) {
  std::lock_guard l(m_);
  guasto_ = std::move(e);
}

std::size_t PortachiaviMemoria::quanti() const {
  std::lock_guard l(m_);
  return voci_.size();
}

std::size_t PortachiaviMemoria::letture() const {
  std::lock_guard l(m_);
  return letture_;
}

}  // namespace piattaforma
