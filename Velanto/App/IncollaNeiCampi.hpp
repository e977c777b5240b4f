#pragma once
// The paste shortcut and the middle click in the application's own text fields,
// served from the clipboard's own thread: the toolkit would read another
// program's clipboard or selection on the window's thread, and a silent owner
// would hold every window for seconds. Each field takes, in all, what it lays
// out and draws without holding its window, by every road (a paste, a
// dictation, keys, the input method; the toolkit's fields take no drop), and
// says why not beyond, at its caret. A dictation a field refuses is not received there: the paste's
// receipt says so, and the text stays on the clipboard. What the user types
// into the field while a paste is on its way waits for it, so that each comes
// as it was made, one undo step each.
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/RegistroRaffica.hpp"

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

  // The most a multi-line field drawn only where it shows (the quick note's
  // editor, see TestoInVista) holds after a paste. The toolkit lays a text out
  // anew, whole, at an undo or a redo of its paste and at each key in one of its
  // lines, about 0.4 ms a kilobyte: 64 KB take some 30 ms, room for a slower
  // machine within the 100 ms a window may wait.
  static constexpr std::size_t kMassimo = std::size_t{64} << 10;
  // In any other multi-line field, whose whole text the toolkit also draws at
  // every frame: twice as dear.
  static constexpr std::size_t kMassimoArea = std::size_t{32} << 10;

  // What a field takes: bytes of UTF-8 in a multi-line field, its bound
  // (`massimo`) less what it keeps; in a single-line one characters, its own
  // maximum length less what it keeps.
  struct Limite {
    std::size_t massimo = 0;
    std::size_t spazio = 0;
    bool caratteri = false;
    bool operator==(const Limite&) const = default;
  };
  // The limit of `campo` now, for a paste that takes the selection's place or
  // not; none for what is not a writable text field. A multi-line field whose
  // text is already beyond its bound has no room.
  static std::optional<Limite> limiteDi(const QObject* campo, bool alPostoDellaScelta);
  // What the user is told when a copy is beyond what the field takes in all
  // and nothing was pasted;
  static std::string troppoLungo(Limite limite);
  // ...when it is within that but beyond what is left (`limite.spazio`).
  static std::string nonEntra(Limite limite);
  // ...when a dictation is beyond what is left (`limite.spazio`).
  static std::string dettaturaTroppoLunga(Limite limite);
  // ...when a key or the input method would write past the bound.
  static std::string pieno(Limite limite);
  // Whether `testo` in the place of the selection keeps `campo` within its
  // bound, or at least makes it no longer.
  static bool entra(const QObject* campo, const QString& testo);

  // Told, on the main thread, with what to say, when the copy was beyond what
  // the field takes and nothing was pasted (the field's window says it too, by
  // the field, until the next key or click there).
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
  // A paste into `campo` is over (in, refused or given up): once none is left,
  // what the user did in it meanwhile goes to it, in order.
  void arrivato(const QObject* campo);
  // Says `detto` in the window of `campo`, at its caret, over nothing else the
  // user may click.
  void mostraNelCampo(QObject* campo, const std::string& detto);
  // A key or the input method that would take `oggetto` past its bound:
  // refused and said; whether it was.
  bool oltreIlLimite(QObject* oggetto, QEvent* evento);

  std::weak_ptr<piattaforma::Lavagna> lavagna_;
  std::function<void(const std::string&)> troppoLungo_;
  // The last paste begun: the next goes in after it, never inside it.
  fondamenta::Maniglia<> ultimo_;
  // A field pastes are on their way into, and what the user did in it since.
  struct InArrivo {
    const QObject* chiave = nullptr;
    QPointer<QObject> campo;
    int incolla = 0;  // pastes under way
    // The user turned to something else (a click, the window closed): what
    // they typed went in, and what they type goes in at once.
    bool lasciato = false;
    std::vector<std::unique_ptr<QEvent>> tenuti;
  };
  InArrivo* inArrivo(const QObject* campo);
  // Gives the field `eventi` in order; a paste one of them begins holds the
  // rest, as it holds what is typed.
  void riproduci(QPointer<QObject> campo, std::vector<std::unique_ptr<QEvent>> eventi);
  // The fields of this window stop holding what the user types.
  void lasciaAndare(const QObject* finestra);
  std::vector<InArrivo> inArrivo_;
  bool riproducendo_ = false;
  // What each window says of a paste it did not take, by its window.
  std::map<const QObject*, QPointer<QObject>> avvisi_;
  // The keys a full field refuses, logged once a burst for each thing said.
  std::map<std::string, fondamenta::RegistroRaffica> nonScritti_;
};

}  // namespace velanto
