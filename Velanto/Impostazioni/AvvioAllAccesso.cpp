/*
 * Mirrors the login entry's state in an observable and offers it, with the last error, as named
 * fields that announce their changes. A change goes through imposta, which acts on the entry and
 * then reads it back, so the state shown comes from the entry and not from the request.
 */
#include "Velanto/Impostazioni/AvvioAllAccesso.hpp"

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Registro.hpp"

namespace velanto {

std::string nome(AvvioAllAccesso::Stato s) {
  switch (s) {
    case AvvioAllAccesso::Stato::nonRegistrato: return "nonRegistrato";
    case AvvioAllAccesso::Stato::attivo: return "attivo";
    case AvvioAllAccesso::Stato::richiedeApprovazione: return "richiedeApprovazione";
    case AvvioAllAccesso::Stato::nonTrovato: return "nonTrovato";
  }
  return "nonRegistrato";
}

AvvioAllAccesso::AvvioAllAccesso(std::filesystem::path voce, std::filesystem::path programma)
    : voce_(std::move(voce)), programma_(std::move(programma)), stato_(piattaforma::Avvio::stato(voce_, programma_)) {
  registraCampo({"stato", [this] { return nlohmann::json(nome(stato())); }, {}});
  registraCampo({"acceso", [this] { return nlohmann::json(acceso()); },
                 [this](const nlohmann::json& j) { imposta(j.get<bool>()); }});
  registraCampo({"errore", [this] { return errore() ? nlohmann::json(*errore()) : nlohmann::json(nullptr); }, {}});
  // acceso is computed from stato, so one change has to announce both names.
  sottoscrizioni_.push_back(stato_.osserva([this](const Stato&) {
    notificaCambio("stato");
    notificaCambio("acceso");
  }));
  sottoscrizioni_.push_back(errore_.osserva([this](const auto&) { notificaCambio("errore"); }));
}

void AvvioAllAccesso::imposta(bool attivo) {
  // Cleared before the attempt, so an older failure does not stay beside a later success.
  errore_.imposta(std::nullopt);
  try {
    if (attivo) piattaforma::Avvio::registra(voce_, programma_);
    else piattaforma::Avvio::rimuovi(voce_);
  } catch (const fondamenta::Errore& e) {
    errore_.imposta(e.descrizione());
    fondamenta::Registro("app").errore("avvio all'accesso: {}", fondamenta::privato(e.descrizione()));
  } catch (const std::exception& e) {
    errore_.imposta(std::string(e.what()));
  }
  // Runs after a failure too: if registra throws, the switch returns to what the entry says.
  aggiorna();
}

void AvvioAllAccesso::aggiorna() { stato_.imposta(piattaforma::Avvio::stato(voce_, programma_)); }

}  // namespace velanto
