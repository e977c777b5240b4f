#pragma once
// Open at login as the settings show and drive it: the entry's state and the
// text of the last failure. Nothing of its own is stored; the entry is the state.
#include <filesystem>
#include <optional>
#include <string>

#include "Fondamenta/Osservabile.hpp"
#include "Piattaforma/Avvio/Avvio.hpp"

namespace velanto {

class AvvioAllAccesso : public fondamenta::OggettoOsservabile {
 public:
  using Stato = piattaforma::Avvio::Stato;

  explicit AvvioAllAccesso(std::filesystem::path voce = piattaforma::Avvio::voce(),
                           std::filesystem::path programma = piattaforma::Avvio::programma());

  Stato stato() const { return stato_.valore(); }
  const std::optional<std::string>& errore() const { return errore_.valore(); }
  // The switch reads on for an active entry and one awaiting approval.
  bool acceso() const { return stato() == Stato::attivo || stato() == Stato::richiedeApprovazione; }

  // Clears the last error, writes or removes the entry, keeps the failure's
  // text, and reads the state again in any case. Never throws.
  void imposta(bool attivo);
  // Reads the state again (a change made outside the application).
  void aggiorna();

 private:
  std::filesystem::path voce_;
  std::filesystem::path programma_;
  fondamenta::Osservabile<Stato> stato_;
  fondamenta::Osservabile<std::optional<std::string>> errore_;
  std::vector<fondamenta::Sottoscrizione> sottoscrizioni_;
};

std::string nome(AvvioAllAccesso::Stato s);

}  // namespace velanto
