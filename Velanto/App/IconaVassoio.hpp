#pragma once
// Velanto's icon in the desktop's tray area, with its menu drawn from the model.
// The menu is rebuilt only when the model changes.
#include <QIcon>
#include <QObject>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Velanto/App/ModelloMenu.hpp"
#include "Velanto/App/MenuVista.hpp"
#include "Velanto/App/ScorciatoieMenu.hpp"

class QMenu;
class QSystemTrayIcon;

namespace velanto {

// The symbol drawn as a square icon in one colour, at the usual tray sizes. The
// system's symbols do not exist here: each is a glyph of the icon font, in a ring
// or cut out of a disc where the symbol has one.
// `punto`: with the dot that says an update is ready.
QIcon iconaSimbolo(std::string_view simbolo, const QColor& colore, bool punto = false);

// Fills the menu with the lines: text lines disabled, toggles and picker entries
// with a check mark, submenus nested, shortcuts shown after a tab. Titles are
// shown literally ("&" is not a mnemonic). A chosen line's command runs on the
// next turn of the event loop.
void riempiMenu(QMenu& menu, const std::vector<VoceMenu>& voci);

class IconaVassoio : public QObject {
  Q_OBJECT
 public:
  explicit IconaVassoio(AzioniMenu azioni, QObject* genitore = nullptr);
  ~IconaVassoio() override;

  void aggiorna(const ModelloMenu& m);
  void mostra();

  QSystemTrayIcon& icona() const { return *icona_; }
  QMenu& menu() const { return *menu_; }
  // The menu's shortcuts, held in every window of the application.
  const ScorciatoieMenu& scorciatoie() const { return *scorciatoie_; }
  const AspettoIcona& aspetto() const { return aspetto_; }

 private:
  AzioniMenu azioni_;
  std::optional<ModelloMenu> modello_;
  AspettoIcona aspetto_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icona_;
  std::unique_ptr<ScorciatoieMenu> scorciatoie_;
};

}  // namespace velanto
