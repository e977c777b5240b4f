#pragma once
// The dictation key source the orchestrator runs on: it turns the key thread's
// actions into the orchestrator's events (hold, tap and double tap are decided on
// the key thread), keeps the key's options and health for the application, and
// lets the pill's buttons end hands-free mode or cancel. Lives on the main executor.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "Nucleo/Orchestratore/SorgenteTasto.hpp"
#include "Nucleo/Tasto/Tasto.hpp"

namespace nucleo {

class SorgenteTap : public SorgenteTasto, public std::enable_shared_from_this<SorgenteTap> {
 public:
  // The timings of an orchestrator wired to this source: its own tap logic stays
  // off, since the key thread already tells taps from holds.
  static Orchestratore::Regolazioni regolazioniOrchestratore();

  // The tap is created but its thread does not start until `impostaScelta`.
  static std::shared_ptr<SorgenteTap> crea(OpzioniTasto opzioni, Tasto::Regolazioni regolazioni = {});
  ~SorgenteTap() override;

  fondamenta::Flusso<EventoTasto> eventi() override;
  bool impostaScelta(SceltaTasto scelta) override;
  void ferma() override;
  bool tapVivo() const override;
  void segnalaElaborazione(bool) override {}
  void azzera() override;

  void impostaModi(TastiModo modi);
  const TastiModo& modi() const { return opzioni_.modi; }
  void impostaBloccaSelettoreEmoji(bool blocca);
  bool bloccaSelettoreEmoji() const { return opzioni_.bloccaSelettoreEmoji; }
  const OpzioniTasto& opzioni() const { return opzioni_; }
  const SaluteTasto& salute() const { return salute_; }

  // The pill's stop and cancel buttons.
  void terminaManiLibere();
  void annulla();

  // Rebuilds the mode letters' key codes from the layout in force.
  void aggiornaCodici();
  // Mode letter -> key code in the layout in force (US position as fallback).
  static std::map<std::string, std::uint16_t> codiciDelLayout(const TastiModo& modi, SceltaTasto scelta);

  // One signal of the key thread (public for the tests).
  void ricevi(const SegnaleTasto& segnale);

 private:
  SorgenteTap(OpzioniTasto opzioni, Tasto::Regolazioni regolazioni);
  void consegna(EventoTasto e);

  std::optional<fondamenta::Flusso<EventoTasto>> eventi_;
  fondamenta::Uscita<EventoTasto> uscita_;
  OpzioniTasto opzioni_;
  std::unique_ptr<Tasto> tap_;
  bool maniLibere_ = false;
  fondamenta::Maniglia<> lettura_;
  SaluteTasto salute_;
};

}  // namespace nucleo
