#pragma once
// The application's side of first start, permissions, what's new and updates:
// owns the permission model and the self-update (which the app state starts),
// opens the "primo-avvio" and "novita" windows, decides at launch what is due,
// and adds its lines and commands to the tray menu.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"
#include "Piattaforma/Permessi/Permessi.hpp"
#include "Velanto/App/ModelloMenu.hpp"
#include "Velanto/Avvio/VistaPrimoAvvio.hpp"

namespace piattaforma {
class SistemaAudio;
}

namespace velanto {

class FinestraNovita;
class FinestraPrimoAvvio;
class Impostazioni;

class AvvioApp : public QObject {
  Q_OBJECT
 public:
  static inline const fondamenta::Chiave<std::string> kVersioneVista{"versioneVista", ""};
  // Read only: false turns off the offer to install a copy found outside ~/.local.
  static inline const fondamenta::Chiave<bool> kInstallaInCasa{"installaInCasa", true};

  struct Dipendenze {
    Impostazioni& impostazioni;
    std::shared_ptr<piattaforma::SistemaAudio> sistemaAudio;
    std::function<bool()> formattazionePronta;
    std::function<void()> ricaricaChiavi;
    std::function<void()> verificaTasto;
    std::function<void()> termina;   // ends the application
    std::function<void()> cambiato;  // the menu's lines changed
    std::function<void(const std::string& tasto)> avviaTour;
    // The app state's own reasons for the first-launch window (the speech service to install).
    std::function<bool()> serveIlPrimoAvvio = nullptr;
    std::function<std::optional<VistaPrimoAvvio::StatoVoce>()> voce = nullptr;
    std::function<void()> preparaVoce = nullptr;
    std::function<void(const std::string&)> avvisa = nullptr;  // a notice in the pill
    // The velanto: address this launch was given, handed to a copy that takes over.
    std::optional<std::string> indirizzo = std::nullopt;
    // The install check, when the launch has run it already.
    std::optional<nucleo::PostoInstallazione::Decisione> decisioneInstallazione = std::nullopt;
    // Tests: the readings of the desktop and the update's world.
    std::optional<piattaforma::Permessi::Sonde> sonde;
    std::optional<nucleo::Aggiornamenti::Contesto> contestoAggiornamenti;
  };

  explicit AvvioApp(Dipendenze d, QObject* genitore = nullptr);
  ~AvvioApp() override;

  // The running version.
  static std::string versioneApp();
  // The context of the real self-update of this process.
  static nucleo::Aggiornamenti::Contesto contestoReale();

  piattaforma::Permessi& permessi() { return *permessi_; }
  const std::shared_ptr<nucleo::Aggiornamenti>& aggiornamenti() const { return aggiornamenti_; }

  // The install check at launch, run before anything else starts: where this
  // copy lies and what is offered for it. A newer copy installed for the user
  // that can run takes this one's place: it is relaunched with `indirizzo` once
  // this process has ended, and `lascia` is then true (this copy only quits).
  struct Installazione {
    nucleo::PostoInstallazione::Decisione decisione;
    bool lascia = false;
  };
  static Installazione installazioneAllAvvio(const fondamenta::Difetti& difetti, nucleo::Aggiornamenti::Contesto contesto,
                                             const std::optional<std::string>& indirizzo);
  // The launch's install check (the one given, or run here once): true when this
  // copy gives way, and then it has asked to quit.
  bool controllaInstallazione();
  // At launch, after the install check (run here when it has not run yet):
  // opens "primo-avvio" when due and notes whether news are due.
  void allAvvio();
  bool primoAvvioNecessario() const;
  bool novitaDaDire() const { return novitaDaDire_; }
  // The end of a dictation: the news, once, when due. The notice's text, and
  // whether it offers the notes (a tap opens the window); none when nothing is due.
  struct AvvisoNovita {
    std::string testo;
    bool conNote = false;
  };
  std::optional<AvvisoNovita> diciNovita();

  void apriPrimoAvvio(bool attiva = true);
  // The app state changed: the open first-launch window reads its rows again.
  void statoCambiato();
  void apriNovita();
  FinestraPrimoAvvio* finestraPrimoAvvio() const { return primoAvvio_.get(); }
  FinestraNovita* finestraNovita() const { return novita_.get(); }

  // Where this copy lies and what is offered for it (decided at launch).
  const nucleo::PostoInstallazione::Decisione& decisioneInstallazione() const { return decisione_; }
  // Copies this copy into ~/.local with its command and desktop entry, then
  // relaunches from there; the error text, or none.
  std::optional<std::string> installaInCasa();

  void completa(ModelloMenu& m) const;
  void completa(AzioniMenu& a);

 private:
  Dipendenze d_;
  std::unique_ptr<piattaforma::Permessi> permessi_;
  std::shared_ptr<nucleo::Aggiornamenti> aggiornamenti_;
  std::unique_ptr<FinestraPrimoAvvio> primoAvvio_;
  std::unique_ptr<FinestraNovita> novita_;
  std::vector<fondamenta::Sottoscrizione> osservazioni_;
  bool novitaDaDire_ = false;
  std::optional<Installazione> installazione_;
  nucleo::Aggiornamenti::Contesto contesto_;
  nucleo::PostoInstallazione::Decisione decisione_;
};

}  // namespace velanto
