#pragma once
// Where Velanto shows itself: its icon and menu in the desktop's tray area, or,
// on a desktop without one, a small window with the same status and commands.
// Closing that window does not quit; "Esci da Velanto" does.
#include <QObject>

#include <memory>

#include "Velanto/App/ModelloMenu.hpp"
#include "Velanto/ModuloQml.hpp"

class QQuickWindow;

namespace velanto {

class IconaVassoio;
class VistaGuscio;

class Guscio : public QObject {
  Q_OBJECT
 public:
  // Shows the icon, and the window too when the desktop has no tray area now,
  // unless `finestraSenzaVassoio` is false (another window takes its place).
  explicit Guscio(AzioniMenu azioni, QObject* genitore = nullptr, bool finestraSenzaVassoio = true);
  ~Guscio() override;

  void aggiorna(const ModelloMenu& m);

  // The desktop had a tray area at start: the icon is used, no window.
  bool vassoioDisponibile() const { return disponibile_; }
  // Brings the window back (for instance when Velanto is launched again); does
  // nothing while the tray is used. `attiva` false maps it without taking the
  // keyboard focus from the application the user is typing in (the start).
  void mostraFinestra(bool attiva = true);

  IconaVassoio& vassoio() const { return *vassoio_; }
  // The window, once opened.
  QQuickWindow* finestra() const;

 private:
  AzioniMenu azioni_;
  bool disponibile_;
  std::unique_ptr<IconaVassoio> vassoio_;
  std::unique_ptr<VistaGuscio> vista_;
  FinestraNelMotore finestra_;
};

}  // namespace velanto
