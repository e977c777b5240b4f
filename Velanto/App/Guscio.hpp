#pragma once
// Where Velanto shows itself: its icon and menu in the desktop's tray area, or,
// on a desktop without one, a small window with the same status and commands.
// Closing that window does not quit; "Esci da Velanto" does.
#include <QObject>

#include <memory>

#include "Velanto/App/ModelloMenu.hpp"

class QQmlApplicationEngine;
class QQuickWindow;

namespace velanto {

class IconaVassoio;
class VistaGuscio;

class Guscio : public QObject {
  Q_OBJECT
 public:
  // Chooses the tray or the window once, and shows it.
  explicit Guscio(AzioniMenu azioni, QObject* genitore = nullptr);
  ~Guscio() override;

  void aggiorna(const ModelloMenu& m);

  // The desktop has a tray area: the icon is used, no window.
  bool vassoioDisponibile() const { return vassoio_ != nullptr; }
  // Brings the window back (for instance when Velanto is launched again); does
  // nothing while the tray is used.
  void mostraFinestra();

  IconaVassoio* vassoio() const { return vassoio_.get(); }
  QQuickWindow* finestra() const;

 private:
  AzioniMenu azioni_;
  std::unique_ptr<IconaVassoio> vassoio_;
  std::unique_ptr<VistaGuscio> vista_;
  std::unique_ptr<QQmlApplicationEngine> motore_;
};

}  // namespace velanto
