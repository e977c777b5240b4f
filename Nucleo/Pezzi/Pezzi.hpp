#pragma once
// The production adapters behind the orchestrator's protocols: thin layers over
// the microphone, the accessibility snapshot, the selection readers, the paste
// machinery and the speech service's installation. Built once by the application's
// composition root and kept for the whole run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/Orchestratore/CatturaContesto.hpp"
#include "Nucleo/Orchestratore/Inseritore.hpp"
#include "Nucleo/Orchestratore/LettoreSelezione.hpp"
#include "Nucleo/Orchestratore/PreparazioneVoce.hpp"
#include "Nucleo/Orchestratore/Registratore.hpp"
#include "Nucleo/Selezione/Selezione.hpp"

namespace piattaforma {
class Finestre;
class Lavagna;
class TastieraSintetica;
}

namespace nucleo {

// The ring of levels seen as the pill's level source.
class LivelliDellOnda : public FonteLivelli {
 public:
  explicit LivelliDellOnda(std::shared_ptr<LivelliOnda> onda) : onda_(std::move(onda)) {}
  std::vector<float> ultimi(int n) const override;

 private:
  std::shared_ptr<LivelliOnda> onda_;
};

class RegistratoreAUHAL : public Registratore {
 public:
  class Errore : public fondamenta::Errore {
   public:
    enum class Caso { muto };
    static Errore muto() { return Errore(Caso::muto); }
    Caso caso() const { return caso_; }
    bool operator==(const Errore& o) const { return caso_ == o.caso_; }

   private:
    explicit Errore(Caso c);
    Caso caso_;
  };

  RegistratoreAUHAL(std::shared_ptr<MicrofonoAUHAL> microfono, std::shared_ptr<LivelliOnda> onda);

  fondamenta::Compito<void> prepara(OpzioniRegistrazione opzioni) override;
  fondamenta::Compito<std::shared_ptr<FlussoAudio>> avvia() override;
  fondamenta::Compito<std::vector<float>> ferma() override;
  fondamenta::Compito<void> annulla() override;
  std::shared_ptr<FonteLivelli> livelli() const override { return livelli_; }

  const std::shared_ptr<MicrofonoAUHAL>& microfono() const { return microfono_; }

 private:
  std::shared_ptr<MicrofonoAUHAL> microfono_;
  std::shared_ptr<LivelliOnda> onda_;
  std::shared_ptr<FonteLivelli> livelli_;
};

class ContestoAX : public CatturaContesto {
 public:
  static constexpr fondamenta::Durata tetto = std::chrono::milliseconds(300);
  explicit ContestoAX(std::shared_ptr<Contesto> contesto) : contesto_(std::move(contesto)) {}
  fondamenta::Compito<cervello::ContestoDettatura> cattura() override;
  fondamenta::Compito<FotoContesto> fotografa() override;

 private:
  std::shared_ptr<Contesto> contesto_;
};

class SelezioneAX : public LettoreSelezione {
 public:
  SelezioneAX(std::shared_ptr<Contesto> contesto, std::shared_ptr<Selezione> selezione)
      : contesto_(std::move(contesto)), selezione_(std::move(selezione)) {}
  fondamenta::Compito<PuntoSelezione> punto() override;
  // A text over 20 000 characters comes back as troppoLunga.
  fondamenta::Compito<LetturaSelezione> leggi(std::optional<std::string> bundleID, std::optional<int> lunghezzaAttesa,
                                              bool rigaComeNiente) override;

 private:
  std::shared_ptr<Contesto> contesto_;
  std::shared_ptr<Selezione> selezione_;
};

class InseritoreAppunti : public Inseritore {
 public:
  static constexpr fondamenta::Durata pausaInvio = std::chrono::milliseconds(80);
  // `contesto`: what the application in front needs of accessibility while the
  // paste's shortcut goes to it (Contesto::pausaPerScorciatoia), asked before each
  // paste and held until the paste is over.
  InseritoreAppunti(std::shared_ptr<Incolla> incolla, std::shared_ptr<piattaforma::Lavagna> lavagna,
                    std::shared_ptr<Contesto> contesto = nullptr)
      : incolla_(std::move(incolla)), lavagna_(std::move(lavagna)), contesto_(std::move(contesto)) {}
  // As the application composes it: the paste on the X display, the clipboard's
  // keys sent by `tastiera` to the window `finestre` names as the front one.
  static std::shared_ptr<InseritoreAppunti> perX11(std::shared_ptr<piattaforma::Lavagna> lavagna,
                                                   std::shared_ptr<piattaforma::TastieraSintetica> tastiera,
                                                   std::shared_ptr<piattaforma::Finestre> finestre,
                                                   std::shared_ptr<Contesto> contesto, TempiIncolla tempi = {},
                                                   std::shared_ptr<piattaforma::Lavagna> primaria = nullptr);
  // soloCopiato exactly when the target did not read the clipboard.
  fondamenta::Compito<EsitoIncolla> incolla(cervello::DaIncollare contenuto) override;
  void copia(std::string testo) override;
  // A copy the user asks for (a note's whole text): an ordinary copy, theirs,
  // with none of the marks a dictation's text carries for clipboard managers.
  void copiaDellUtente(std::string testo);

  const std::shared_ptr<Incolla>& motore() const { return incolla_; }

 private:
  // The paste under way ended, then `scrivi` on the clipboard's thread.
  void sugliAppunti(std::function<void(piattaforma::Lavagna&)> scrivi, const char* nome);

  std::shared_ptr<Incolla> incolla_;
  std::shared_ptr<piattaforma::Lavagna> lavagna_;
  std::shared_ptr<Contesto> contesto_;
};

// The local speech service: ready when installed and not outdated; preparing
// installs it when needed, then starts it.
class PreparazioneMLX : public PreparazioneVoce {
 public:
  explicit PreparazioneMLX(std::shared_ptr<ServizioVoce> servizio) : servizio_(std::move(servizio)) {}
  fondamenta::Compito<bool> pronta() override;
  fondamenta::Compito<void> prepara(std::function<void(AvanzamentoVoce)> avanzamento) override;

  // Whether the installation is there and up to date (the marker's version >= 1).
  static bool aggiornata(const ServizioVoce& servizio);

 private:
  std::shared_ptr<ServizioVoce> servizio_;
};

// Needed steps in order (the first failure stops everything), then optional
// ones whose failures are only logged.
class PreparazioniVoce : public PreparazioneVoce {
 public:
  PreparazioniVoce(std::vector<std::shared_ptr<PreparazioneVoce>> necessarie,
                   std::vector<std::shared_ptr<PreparazioneVoce>> facoltative)
      : necessarie_(std::move(necessarie)), facoltative_(std::move(facoltative)) {}
  fondamenta::Compito<bool> pronta() override;
  fondamenta::Compito<void> prepara(std::function<void(AvanzamentoVoce)> avanzamento) override;

  const std::vector<std::shared_ptr<PreparazioneVoce>>& necessarie() const { return necessarie_; }
  const std::vector<std::shared_ptr<PreparazioneVoce>>& facoltative() const { return facoltative_; }

 private:
  std::vector<std::shared_ptr<PreparazioneVoce>> necessarie_;
  std::vector<std::shared_ptr<PreparazioneVoce>> facoltative_;
};

}  // namespace nucleo
