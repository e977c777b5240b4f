#pragma once
// The shortcuts the menu shows, in every window of the application: Ctrl+, opens
// the settings and Ctrl+Q takes the menu's own way out from whichever window has
// the keyboard, as in any desktop program. The tray's menu only shows them: it is
// no window while closed, and while it is open the same keys reach these, so each
// command runs once. The Control+Alt chords are the whole desktop's, held by
// Scorciatoie, and are not held here again. Main thread.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Velanto/App/MenuVista.hpp"

class QQmlEngine;

namespace velanto {

class ScorciatoieMenu : public QObject {
  Q_OBJECT
 public:
  // `primaDiAgire` runs as a shortcut is pressed, before its command (the tray's
  // menu, if open, closes as it does for a chosen line).
  explicit ScorciatoieMenu(std::function<void()> primaDiAgire = {}, QObject* genitore = nullptr);
  ~ScorciatoieMenu() override;

  // The menu's lines: every command's shortcut is held with that command; the
  // commands follow each rebuild, the keys are held again only when they change.
  void aggiorna(const std::vector<VoceMenu>& voci);
  // The sequences held now, in QKeySequence's portable text.
  QStringList tenute() const;

  // The held shortcut `sequenza` was pressed: its command runs on the next turn
  // of the event loop, as a menu line's does.
  Q_INVOKABLE void agisci(const QString& sequenza);

  // A chord the whole desktop's shortcuts hold (Control with Alt).
  static bool diSistema(const QString& sequenza);

 private:
  struct Tenuta {
    QObject* scorciatoia = nullptr;
    std::function<void()> azione;
  };
  QObject* crea(const QString& sequenza);

  std::function<void()> primaDiAgire_;
  std::shared_ptr<QQmlEngine> motore_;
  std::map<QString, Tenuta> tenute_;
};

}  // namespace velanto
