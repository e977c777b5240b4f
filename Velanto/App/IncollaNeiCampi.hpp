#pragma once
// The paste shortcut and the middle click in the application's own text fields,
// served from the clipboard's own thread: the toolkit would read another
// program's clipboard or selection on the window's thread, and a silent owner
// would hold every window for seconds.
#include <QObject>

#include <cstddef>
#include <functional>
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

  // The most a paste in the application's own fields takes: far beyond any text
  // typed, well within what an editor takes at once (11 MB take seconds).
  static constexpr std::size_t kMassimo = std::size_t{32} << 20;
  // Told, on the main thread, when the clipboard's text was beyond kMassimo and
  // nothing was pasted.
  void quandoTroppoLungo(std::function<void(std::size_t massimo)> f) { troppoLungo_ = std::move(f); }

  // What the user copied in the application's own fields is held by the
  // toolkit, in this program, and would end with it: on the main thread, it
  // goes onto the clipboard as a copy of the user's, to be handed on with what
  // the program owns (to a clipboard manager, else to a keeper).
  static void affidaCopiaDeiCampi(piattaforma::Lavagna& lavagna);

 private:
  // The clipboard's text, or with `punto` the primary selection's at that position.
  void incolla(QObject* campo, std::optional<int> punto);

  std::weak_ptr<piattaforma::Lavagna> lavagna_;
  std::function<void(std::size_t)> troppoLungo_;
};

}  // namespace velanto
