#pragma once
// An in-memory keychain for unit tests: items can be marked locked, a failure
// can be scripted for every call, and saves can first ask the user (as a keyring
// without a default collection asks for the new keyring's password), who may
// cancel.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace piattaforma {

class PortachiaviMemoria : public Portachiavi {
 public:
  void salva(const std::string& servizio, const std::string& account, const std::string& segreto) override;
  bool cancella(const std::string& servizio, const std::string& account) override;
  std::optional<std::string> leggi(const std::string& servizio, const std::string& account, bool interattivo) override;
  bool esiste(const std::string& servizio, const std::string& account) override;

  // Locked items exist but give their secret only to an interactive read.
  void blocca(const std::string& servizio, const std::string& account);
  // Every later call throws this error (nullopt: calls work again).
  void guasta(std::optional<ErroreSegreto> e);
  // Every later save is preceded by a window of the keyring that the user
  // answers, or cancels (the save then fails with kAnnullata).
  void chiedePrimaDiSalvare(bool si, bool annullata = false);
  std::size_t quanti() const;
  std::size_t letture() const;

 private:
  void verifica() const;
  mutable std::mutex m_;
  std::map<std::pair<std::string, std::string>, std::string> voci_;
  std::set<std::pair<std::string, std::string>> bloccate_;
  std::optional<ErroreSegreto> guasto_;
  bool chiede_ = false;
  bool annullata_ = false;
  std::size_t letture_ = 0;
};

}  // namespace piattaforma
