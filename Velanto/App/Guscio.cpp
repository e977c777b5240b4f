#include "Velanto/App/Guscio.hpp"

#include <QQmlApplicationEngine>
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
  motore_.reset();
}

void Guscio::aggiorna(const ModelloMenu& m) {
  vassoio_->aggiorna(m);
  if (vista_) vista_->aggiorna(m);
}

QQuickWindow* Guscio::finestra() const {
  if (!motore_ || motore_->rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(motore_->rootObjects().first());
}

void Guscio::mostraFinestra(bool attiva) {
  if (!vista_) return;
  if (!motore_) {
    registraModuloQml();
    motore_ = std::make_unique<QQmlApplicationEngine>();
    preparaMotore(*motore_);
    motore_->rootContext()->setContextProperty("guscio", vista_.get());
    motore_->load(QUrl(QStringLiteral("qrc:/qt/qml/Velanto/App/GuscioVista.qml")));
    if (!finestra()) {
      registroGuscio.errore("app: la finestra di Velanto non si è aperta");
      return;
    }
  }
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
