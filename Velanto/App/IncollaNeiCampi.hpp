#pragma once
// The paste shortcut and the middle click in the application's own text fields,
// served from the clipboard's own thread: the toolkit would read another
// program's clipboard or selection on the window's thread, and a silent owner
// would hold every window for seconds.
#include <QObject>

#include <memory>
#include <optional>

namespace piattaforma {
class Lavagna;
}

namespace velanto {

class IncollaNeiCampi : public QObject {
 public:
  // Installed on the application, for all its windows; and the toolkit's own
  // clipboard stops telling every field of each new owner (each would ask it
  // what it holds, on the window's thread).
  IncollaNeiCampi(QObject* applicazione, std::weak_ptr<piattaforma::Lavagna> lavagna);

  bool eventFilter(QObject* oggetto, QEvent* evento) override;

 private:
  // The clipboard's text, or with `punto` the primary selection's at that position.
  void incolla(QObject* campo, std::optional<int> punto);

  std::weak_ptr<piattaforma::Lavagna> lavagna_;
};

}  // namespace velanto
