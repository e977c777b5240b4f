#pragma once
// The composition root: builds, once per launch, the core engines dictation runs
// on (key source, recorder, readers, inserter, pill, the speech engine with its
// fallback and the speech service, the retry engines, the orchestrator's timings)
// and decides which speech engine transcribes. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>

#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "Nucleo/Pezzi/SorgenteTap.hpp"
#include "Nucleo/Storico/Riprova.hpp"

class QQmlEngine;

namespace nucleo {
class AccountApp;
class AlberoAX;
class Contesto;
class PillolaOnda;
}  // namespace nucleo
namespace piattaforma {
class Accessibilita;
class Finestre;
class Lavagna;
class SistemaAudio;
class TastieraSintetica;
}  // namespace piattaforma

namespace piattaforma {
class Riconoscitore;
}

namespace velanto {

struct Componenti {
  std::shared_ptr<nucleo::SorgenteTap> tasto;
  std::shared_ptr<nucleo::Registratore> registratore;
  std::shared_ptr<nucleo::CatturaContesto> contesto;
  std::shared_ptr<nucleo::LettoreSelezione> selezione;
  std::shared_ptr<nucleo::InseritoreAppunti> inseritore;
  std::shared_ptr<nucleo::Pillola> pillola;
  std::shared_ptr<nucleo::MotoreTrascrizione> trascrizione;
  std::shared_ptr<nucleo::PreparazioneVoce> preparazioneVoce;
  std::shared_ptr<nucleo::ServizioVoce> servizioVoce;  // none without the shipped service
  nucleo::VoceDelMac voce;
  nucleo::MotoriRiprova motoriRiprova;
  nucleo::Orchestratore::Regolazioni regolazioni;

  // What the app state reaches beyond the protocols on this platform: the
  // accessibility snapshot (field readers, arrival check), the woken trees, the
  // selection reader and the clipboard.
  std::shared_ptr<nucleo::Contesto> accessibilita;
  std::shared_ptr<nucleo::AlberoAX> albero;
  std::shared_ptr<nucleo::Selezione> lettoreSelezione;
  std::shared_ptr<piattaforma::Lavagna> lavagna;
  std::shared_ptr<piattaforma::Finestre> finestre;
  std::shared_ptr<piattaforma::SistemaAudio> sistemaAudio;  // the microphones' list
  // The account on the product's server; none (tests) leaves it out.
  std::shared_ptr<nucleo::AccountApp> account;

  struct Opzioni {
    // Where the speech service program and its install script ship; none: beside
    // the executable.
    std::optional<std::filesystem::path> risorseVoce;
    // The speech service's working folder; none: $XDG_DATA_HOME/Velanto/voce.
    std::optional<std::filesystem::path> cartellaVoce;
    // Whether the system recogniser may stand in; none: when its model is installed.
    std::optional<bool> riservaDiSistema;
  };

  // Never fails: problems are logged and degrade the engine choice.
  static Componenti crea(QQmlEngine& motore, Opzioni opzioni = {});

  // The speech engine and its preparation for the two conditions that choose
  // them (public for the tests).
  struct SceltaMotore {
    std::shared_ptr<nucleo::MotoreTrascrizione> trascrizione;
    std::shared_ptr<nucleo::PreparazioneVoce> preparazione;
    nucleo::MotoriRiprova riprova;
  };
  // `riconoscitore`: the system's unless a test gives its own.
  static SceltaMotore scegliMotore(const std::shared_ptr<nucleo::ServizioVoce>& servizio, bool riservaConsentita,
                                   std::shared_ptr<piattaforma::Riconoscitore> riconoscitore = nullptr);

  // The shipped service's folder, beside the executable: ../Servizi in the build
  // tree, ../libexec/velanto once installed.
  static std::filesystem::path cartellaRisorseVoce();
};

}  // namespace velanto
