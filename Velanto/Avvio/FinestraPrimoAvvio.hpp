#pragma once
// The "primo-avvio" window: the first-launch view over its model, the microphone
// picker and the providers' key editors, re-checking the system every second
// while it is shown.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "Velanto/Avvio/VistaPrimoAvvio.hpp"
#include "Velanto/ModuloQml.hpp"

class QQuickWindow;

namespace piattaforma {
class SistemaAudio;
}

namespace velanto {

class SceltaMicrofono;
class VistaChiave;

class FinestraPrimoAvvio : public QObject {
  Q_OBJECT
 public:
  struct Dipendenze {
    Impostazioni& impostazioni;
    piattaforma::Permessi& permessi;
    std::function<bool()> formattazionePronta;
    std::function<void()> verifica;
    std::function<void(const std::string&)> avviaTour;
    std::function<void()> ricaricaChiavi;
    std::shared_ptr<piattaforma::SistemaAudio> sistemaAudio = nullptr;
    std::function<std::optional<VistaPrimoAvvio::StatoVoce>()> voce = nullptr;
    std::function<void()> preparaVoce = nullptr;
  };

  explicit FinestraPrimoAvvio(Dipendenze d, QObject* genitore = nullptr);
  ~FinestraPrimoAvvio() override;

  // Creates the window on first use; later calls bring it to the front. Without
  // `attiva` it maps where it is and leaves the focus where the user was typing
  // (the start does not take it; a menu command does).
  QQuickWindow* mostra(bool attiva = true);
  QQuickWindow* finestra() const;
  void chiudi();
  VistaPrimoAvvio& vista() { return *vista_; }

 protected:
  // A click into a window shown without the focus lets it take the focus.
  bool eventFilter(QObject* oggetto, QEvent* evento) override;

 private:
  Dipendenze d_;
  std::unique_ptr<VistaPrimoAvvio> vista_;
  std::unique_ptr<SceltaMicrofono> microfono_;
  std::vector<std::unique_ptr<VistaChiave>> chiavi_;
  FinestraNelMotore finestra_;
  QTimer controllo_;
};

}  // namespace velanto
