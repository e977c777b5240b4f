#include "Velanto/App/Guscio.hpp"

#include <QQmlContext>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include "Fondamenta/Registro.hpp"
#include "Velanto/App/IconaVassoio.hpp"
#include "Velanto/App/VistaGuscio.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroGuscio("app");
}

Guscio::Guscio(AzioniMenu azioni, QObject* genitore, bool finestraSenzaVassoio)
    : QObject(genitore), azioni_(std::move(azioni)), disponibile_(QSystemTrayIcon::isSystemTrayAvailable()) {
  // Shown in any case: when the panel starts after Velanto (a login), Qt puts the
  // icon in its tray area as soon as there is one.
  vassoio_ = std::make_unique<IconaVassoio>(azioni_);
  vassoio_->mostra();
  if (disponibile_) {
    registroGuscio.notice("app: icona nell'area di stato del desktop");
    return;
  }
  registroGuscio.notice("app: il desktop non ha un'area di stato, Velanto apre la sua finestra");
  if (!finestraSenzaVassoio) return;
  vista_ = std::make_unique<VistaGuscio>(azioni_);
  mostraFinestra(false);
}

Guscio::~Guscio() {
  // The window goes before the view model its bindings read.
  finestra_.rilascia();
}

void Guscio::aggiorna(const ModelloMenu& m) {
  vassoio_->aggiorna(m);
  if (vista_) vista_->aggiorna(m);
}

QQuickWindow* Guscio::finestra() const { return finestra_.finestra(); }

void Guscio::mostraFinestra(bool attiva) {
  if (!vista_) return;
  if (!finestra() && !finestra_.crea(QStringLiteral("qrc:/qt/qml/Velanto/App/GuscioVista.qml"),
                                     {{QStringLiteral("guscio"), QVariant::fromValue<QObject*>(vista_.get())}},
                                     registroGuscio, "app: la finestra di Velanto",
                                     // Velanto's window where there is no tray: closing only hides it.
                                     false))
    return;
  auto* f = finestra();
  // Read by Qt's X11 window at each show: a user time of 0 asks the window
  // manager not to focus the window when it maps.
  f->setProperty("_q_showWithoutActivating", !attiva);
  f->show();
  if (!attiva) return;
  f->raise();
  f->requestActivate();
}

}  // namespace velanto
