#pragma once
// The floating pill behind the orchestrator's `Pillola`: each state becomes a phase
// of the model, shown in a panel at the bottom centre of the chosen screen, sized
// for the phase, taking clicks only where the phase has something to click, faded
// in and out, and put back to rest after timed messages. Delayed work notes
// `generazione` and runs only when it is unchanged. Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/Orchestratore/Pillola.hpp"
#include "Nucleo/PannelloPillola/ModelloPillola.hpp"
#include "Nucleo/PannelloPillola/PannelloPillola.hpp"
#include "Nucleo/PannelloPillola/PosizionePillola.hpp"

namespace nucleo {

class PillolaOnda : public Pillola, public std::enable_shared_from_this<PillolaOnda> {
 public:
  // Makes the panel on first use; it receives the driver weakly (hover goes to alPassaggio).
  using CreaPannello = std::function<std::unique_ptr<PannelloPillola>(std::weak_ptr<PillolaOnda>)>;

  static constexpr fondamenta::Durata kRitardoAscolto = std::chrono::milliseconds(120);
  static constexpr fondamenta::Durata kDurataMessaggio = std::chrono::seconds(3);
  static constexpr fondamenta::Durata kDurataDaToccare = std::chrono::seconds(8);
  static constexpr fondamenta::Durata kComparsa = std::chrono::milliseconds(120);
  static constexpr fondamenta::Durata kDissolvenza = std::chrono::milliseconds(180);
  static constexpr double kAltezzaPannello = 54;

  static std::shared_ptr<PillolaOnda> crea(std::shared_ptr<LivelliOnda> livelli, std::shared_ptr<const Desktop> desktop,
                                           CreaPannello creaPannello);

  // Pillola. The level source is not used: the pill draws from its own ring.
  void mostra(const StatoPillola& stato, std::shared_ptr<FonteLivelli> livelli) override;
  void nascondi() override;

  bool aRiposo() const { return aRiposo_; }
  void impostaARiposo(bool valore);

  bool firma() const { return modello_.firma.valore(); }
  void impostaFirma(bool valore) { modello_.firma.imposta(valore); }

  const FasePillola& fase() const { return modello_.fase.valore(); }
  ModelloPillola& modello() { return modello_; }
  const std::shared_ptr<LivelliOnda>& livelli() const { return livelli_; }
  const std::optional<Schermo>& schermo() const { return schermo_; }
  std::int64_t generazione() const { return generazione_; }

  // The mouse entered (true) or left (false) the panel.
  void alPassaggio(bool sopra);
  // The screens changed (added, removed, resized).
  void schermiCambiati();

  // Width of the panel for a phase.
  double larghezza(FasePillola::Caso caso) const;
  // Whether the panel lets clicks through in a phase.
  static bool trasparenteAiClic(FasePillola::Caso caso);

 private:
  PillolaOnda(std::shared_ptr<LivelliOnda> livelli, std::shared_ptr<const Desktop> desktop, CreaPannello creaPannello);

  PannelloPillola& pannello();
  void mostraFase(FasePillola fase, bool riscegli);
  void mostraPer(FasePillola fase, fondamenta::Durata durata);
  void mostraAscolto(fondamenta::Durata ritardo);
  void dissolvi();
  void disponi();
  bool nascostaOARiposo() const;
  // Runs `azione` after `attesa` on the main executor, if the driver is alive and `generazione` unchanged.
  void dopo(fondamenta::Durata attesa, std::function<void(PillolaOnda&)> azione);

  std::shared_ptr<LivelliOnda> livelli_;
  std::shared_ptr<const Desktop> desktop_;
  CreaPannello creaPannello_;
  ModelloPillola modello_;
  std::unique_ptr<PannelloPillola> pannello_;
  bool aRiposo_ = false;
  std::int64_t generazione_ = 0;
  std::optional<Schermo> schermo_;
};

}  // namespace nucleo
