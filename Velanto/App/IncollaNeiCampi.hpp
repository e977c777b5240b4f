#pragma once
// The paste shortcut and the middle click in the application's own text fields,
// served from the clipboard's own thread: the toolkit would read another
// program's clipboard or selection on the window's thread, and a silent owner
// would hold every window for seconds. Each field takes what it can show at
// once and says why not beyond; a long text goes into a multi-line field by
// pieces, so that no window waits on it.
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"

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

  // The most a paste takes in a multi-line field drawn only where it shows (the
  // quick note's editor, see TestoInVista): far beyond any text typed.
  static constexpr std::size_t kMassimo = std::size_t{32} << 20;
  // In any other multi-line field: the toolkit draws its whole text at every
  // frame, some tens of milliseconds per megabyte.
  static constexpr std::size_t kMassimoArea = std::size_t{1} << 20;

  // What a field takes: bytes of UTF-8 in a multi-line field; in a single-line
  // one characters, its own maximum length (`massimo`) less what it keeps.
  struct Limite {
    std::size_t massimo = 0;
    std::size_t spazio = 0;
    bool caratteri = false;
    bool operator==(const Limite&) const = default;
  };
  // The limit of `campo` now, for a paste that takes the selection's place or
  // not; none for what is not a writable text field.
  static std::optional<Limite> limiteDi(const QObject* campo, bool alPostoDellaScelta);
  // What the user is told when a copy is beyond `limite` and nothing was pasted.
  static std::string troppoLungo(Limite limite);

  // Told, on the main thread, with what to say, when the copy was beyond what
  // the field takes and nothing was pasted.
  void quandoTroppoLungo(std::function<void(const std::string& detto)> f) { troppoLungo_ = std::move(f); }

  // What the user copied in the application's own fields is held by the
  // toolkit, in this program, and would end with it: on the main thread, it
  // goes onto the clipboard as a copy of the user's, to be handed on with what
  // the program owns (to a clipboard manager, else to a keeper).
  // The toolkit then owns nothing: as it ends it would ask the clipboard
  // manager to save the clipboard again, ours by then, over our own hand-over.
  static fondamenta::Compito<> affidaCopiaDeiCampi(piattaforma::Lavagna& lavagna);

 private:
  // The clipboard's text, or with `punto` the primary selection's at that position.
  void incolla(QObject* campo, std::optional<int> punto);

  std::weak_ptr<piattaforma::Lavagna> lavagna_;
  std::function<void(const std::string&)> troppoLungo_;
  // The last paste begun: the next goes in after it, never inside it.
  fondamenta::Maniglia<> ultimo_;
};

}  // namespace velanto
