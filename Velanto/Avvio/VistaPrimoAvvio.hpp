#pragma once
// The first-launch window's model: its numbered steps (microphone, dictation key
// and paste, formatting keys), each ticked when its need is met, with what the
// user can do on this desktop, the warning line and the "Fatto" action. The
// globe-key step has no counterpart here and is not shown.
#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/ElencoRighe.hpp"

namespace piattaforma {
class Permessi;
}

namespace velanto {

class Impostazioni;

class VistaPrimoAvvio : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* passi READ passi CONSTANT)
  Q_PROPERTY(bool microfonoConcesso READ microfonoConcesso NOTIFY cambiata)
  Q_PROPERTY(bool tastoConcesso READ tastoConcesso NOTIFY cambiata)
  Q_PROPERTY(QString rimedioMicrofono READ rimedioMicrofono NOTIFY cambiata)
  Q_PROPERTY(QString rimedioTasto READ rimedioTasto NOTIFY cambiata)
  Q_PROPERTY(QString avvisoAccessibilita READ avvisoAccessibilita NOTIFY cambiata)
  Q_PROPERTY(QString avviso READ avviso NOTIFY cambiata)
  Q_PROPERTY(QString spiegazioneModi READ spiegazioneModi NOTIFY cambiata)

 public:
  static inline const fondamenta::Chiave<bool> kTourVisto{"tourVisto", false};

  // The speech service's state for its row: ready or not, and its status line.
  struct StatoVoce {
    bool pronta = false;
    std::string riga;
    std::string lingue;  // "Qui la dettatura trascrive solo l'inglese" while it holds
    std::string errore;  // why its last preparation failed, or empty
  };

  struct Dipendenze {
    Impostazioni& impostazioni;
    piattaforma::Permessi& permessi;
    std::function<bool()> formattazionePronta;  // a formatter with a key exists
    std::function<void()> verifica;             // the dictation key's check, every second while shown
    std::function<void(const std::string& tasto)> avviaTour;
    std::function<void()> chiudi;  // closes the window
    // None, or an empty answer: no speech service of its own, no row.
    std::function<std::optional<StatoVoce>()> voce = nullptr;
    std::function<void()> preparaVoce = nullptr;
  };

  explicit VistaPrimoAvvio(Dipendenze d, QObject* genitore = nullptr);

  // Rows {numero, titolo, fatto, spiegazione, tipo, riga}, one per step and kept
  // by its tipo, which names the row's actions: a change of the system changes
  // the rows it touches, and the others (their pickers too) stay as they are.
  ElencoRighe* passi() { return &passi_; }
  bool microfonoConcesso() const;
  bool tastoConcesso() const;
  QString rimedioMicrofono() const;
  QString rimedioTasto() const;
  QString avvisoAccessibilita() const;
  QString avviso() const;
  // What the two mode keys do, with the user's own keys.
  QString spiegazioneModi() const;

  // "Fatto": records the first launch, closes, and the first time only starts the tour.
  Q_INVOKABLE void concludi();
  // One check of the system (the window's timer); the rows change only with it.
  Q_INVOKABLE void ricontrolla();
  // The keys or the speech service changed: the rows are read again.
  Q_INVOKABLE void ricarica() { emit cambiata(); }
  Q_INVOKABLE void preparaVoce() {
    if (d_.preparaVoce) d_.preparaVoce();
  }

 signals:
  void cambiata();

 private:
  std::vector<ElencoRighe::Riga> righePassi() const;

  Dipendenze d_;
  ElencoRighe passi_;
  std::vector<fondamenta::Sottoscrizione> osservazioni_;
};

}  // namespace velanto
